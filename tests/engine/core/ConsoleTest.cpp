/*
 * Exercises the debug console in three ways: log lines forwarded to it, its name-ordered table of
 * built-in commands and the replacement of one, and Console::sendFormatted writing to a socket.
 * Forwarding goes through a file-scope pointer because the forwarder is a plain function pointer
 * that cannot capture state. The test must unhook that forwarder before the console goes out of
 * scope. sendFormatted is driven over a Unix socket pair, with a reader thread collecting
 * everything that arrives until the write end closes.
 */
#include "engine/core/Console.h"
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace e2d {
namespace {

// Set only while the forwarding test runs; forwardToConsole dereferences it without a check.
Console* s_console = nullptr;

void forwardToConsole(const char* line)
{
    s_console->log(line);
}

// What the director does while it exists: every logged line reaches its
// console, which keeps it only while debug forwarding is on.
TEST(Console, KeepsLoggedLinesOnlyWhileForwarding)
{
    Console console("/tmp/writable/");
    s_console = &console;
    setLogForwarder(&forwardToConsole);
    testing::internal::CaptureStdout();

    log("before %d", 1);
    // Forwarding is off by default, so the line logged above is not kept.
    EXPECT_TRUE(console.takePendingDebugMessages().empty());

    console.setForwardDebugMessages(true);
    std::vector<std::thread> threads;
    // Four threads of 50 lines each produce the 200 lines checked below, all logged concurrently.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                log("thread %d line %d", t, i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::vector<std::string> kept = console.takePendingDebugMessages();
    console.setForwardDebugMessages(false);
    // Logged after forwarding is switched off, so it must not appear in the next take.
    log("after");

    // The forwarder is removed before the pointer is cleared and the console destroyed, so no
    // later log reaches a dead console.
    setLogForwarder(nullptr);
    testing::internal::GetCapturedStdout();
    s_console = nullptr;

    ASSERT_EQ(kept.size(), 200u);
    for (const std::string& line : kept) {
        EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
        EXPECT_EQ(line.back(), '\n');
    }
    // Taking the pending lines empties them, and "after" was never kept.
    EXPECT_TRUE(console.takePendingDebugMessages().empty());
}

TEST(Console, CommandTableHoldsTheFifteenCommandsOrderedByName)
{
    Console console("/data/");
    EXPECT_EQ(console.getWritablePath(), "/data/");
    EXPECT_FALSE(console.isForwardingDebugMessages());

    std::vector<std::string> names;
    // getCommands iterates in name order, which the sorted list below relies on.
    for (const auto& [name, command] : console.getCommands()) {
        names.push_back(name);
        EXPECT_EQ(command.name, name);
        EXPECT_TRUE(command.callback) << name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"allocator", "config", "debugmsg", "director", "exit", "fileutils",
                                               "fps", "help", "projection", "resolution", "scenegraph", "texture",
                                               "touch", "upload", "version"}));

    // A command of the same name replaces the built-in one.
    std::vector<std::string> calls;
    console.addCommand({"version", "print version string ",
                        [&calls](int, const std::string& args) { calls.push_back("mine:" + args); }});
    // The count is still 15 because the new command replaced the existing entry instead of adding
    // one.
    EXPECT_EQ(console.getCommands().size(), 15u);
    console.getCommands().at("version").callback(3, "x");
    EXPECT_EQ(calls, std::vector<std::string>{"mine:x"});
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Reads until read returns 0 at end of file, once the other end is closed, or a negative value
    // on error.
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) {
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

TEST(Console, SendFormattedWritesTheWholeTextCutAtItsBuffer)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const std::string longText(20000, 'z');
    std::string received;
    // Reading on its own thread drains the socket while the sends run; closing fds[0] below ends
    // its loop.
    std::thread reader([&] { received = readAll(fds[1]); });
    EXPECT_TRUE(Console::sendFormatted(fds[0], "Debug message is: %s\n", "off"));
    EXPECT_TRUE(Console::sendFormatted(fds[0], "%s", longText.c_str()));
    ::close(fds[0]);
    reader.join();
    ::close(fds[1]);
    // The second send delivers only the first 16385 of its 20000 characters.
    EXPECT_EQ(received, "Debug message is: off\n" + std::string(16385, 'z'));

    // A client that has gone away: the send fails without killing the process.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::close(fds[1]);
    EXPECT_FALSE(Console::sendFormatted(fds[0], "%s", "nobody"));
    ::close(fds[0]);
}

} // namespace
} // namespace e2d
