// checkMovieMemory's program (movie-check): one program makes every check,
// each in a process of its own; a program that has ended, between checks
// or with a check waiting on it, is started again and the check is
// answered; a check over its processor time ends its process and leaves
// the program to answer the next; whatever a stranger says on the socket
// (requests with budgets and times of their own, answers, stops) changes
// no answer, and its request is kept to the program's budget; past four
// waiting, the one that waited longest is refused, and so is a request
// whose name is too long, while the test's own check is answered; a
// stopped program lets a cancelled check go at once and is ended by the
// next, and so is one stopped before it said it was ready; the
// program runs at the main thread's priority, not at that of a lower
// thread that asks for a check; and once ended, what its checks held
// counts among the test's children.

#include "host/video/MovieDecoder.h"
#include "host/video/MovieFile.h"
#include "host/video/MovieMemoryCheck.h"
#include "tests/support/ColourClips.h"
#include "host/runtime/ChildProcess.h"
#include "tests/support/HostileMovies.h"
#include "tests/support/MovieCheckPrograms.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace e2d::test {
namespace {

using host::video::checkMovieMemory;
using host::video::MemoryCheck;
using host::video::MovieLimits;

// A guard against a hang, not a measure of speed.
constexpr double kHangSeconds = 120;

// The one program running; 0 (and a failure) when there is not one.
pid_t theProgram()
{
    const std::set<pid_t> programs = movieCheckPrograms();
    EXPECT_EQ(programs.size(), 1u);
    return programs.size() == 1 ? *programs.begin() : 0;
}

class MovieMemoryCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::video::endMovieChecks(); // each test starts with none running
        ColourClip clip;
        clip.colours = {Rgba{255, 0, 0, 255}, Rgba{0, 255, 0, 255}};
        ASSERT_TRUE(writeColourClip(dir.file("clip.mp4"), clip));
        movie = open(dir.file("clip.mp4").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(movie, 0);
    }
    void TearDown() override
    {
        if (movie >= 0) {
            close(movie);
        }
    }

    // The clip's check with the player's limits; its reason when it fails.
    MemoryCheck check(std::string* why = nullptr, double seconds = MovieLimits().openSeconds) const
    {
        std::string reason;
        const MemoryCheck answer = checkMovieMemory(movie, MovieLimits().maxReadingBytes, seconds, nullptr, &reason);
        if (why) {
            *why = reason;
        }
        return answer;
    }

    // Writes `bytes` into the test's folder as `name` and opens it; -1 when it cannot.
    int openMovie(const std::string& name, const std::string& bytes) const
    {
        return dir.write(name, bytes) ? open(dir.file(name).c_str(), O_RDONLY | O_CLOEXEC) : -1;
    }
    // A movie whose reading takes some tenths of a second of processor
    // time and little memory: the clip with a track of 3,000 samples
    // played over by 400 edits.
    std::string slowToRead() const
    {
        std::ifstream in(dir.file("clip.mp4"), std::ios::binary);
        ClaimingTrack edited;
        edited.samples = 3000;
        edited.edits = 400;
        return withClaimingTrack(std::string(std::istreambuf_iterator<char>(in), {}), edited);
    }
    TempDir dir;
    int movie = -1;
};

TEST_F(MovieMemoryCheckTest, OneProgramMakesEveryCheckAndOneThatHasEndedIsStartedAgain)
{
    std::string why;
    ASSERT_EQ(check(&why), MemoryCheck::Fits) << why;
    const pid_t first = theProgram();
    ASSERT_GT(first, 0);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(check(&why), MemoryCheck::Fits) << why;
    }
    EXPECT_EQ(movieCheckPrograms(), std::set<pid_t>{first}) << "the same program made every check";

    // Killed between checks: the next check starts another.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_EQ(check(&why), MemoryCheck::Fits) << why;
    const pid_t second = theProgram();
    EXPECT_NE(second, first);
    EXPECT_GT(second, 0);

    // Killed with a check waiting on it (held stopped until then): the
    // check starts another and is answered.
    ASSERT_EQ(kill(second, SIGSTOP), 0);
    std::future<MemoryCheck> waiting = std::async(std::launch::async, [this] { return check(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
        << "answered by a stopped program";
    ASSERT_EQ(kill(second, SIGKILL), 0);
    EXPECT_EQ(waiting.get(), MemoryCheck::Fits);
    const pid_t third = theProgram();
    EXPECT_NE(third, second);
    EXPECT_GT(third, 0);
}

TEST_F(MovieMemoryCheckTest, ACheckOverItsTimeEndsAndTheProgramAnswersTheNext)
{
    // A movie whose reading takes its process some tenths of a second of
    // processor time, and a fortieth of that for it.
    std::string why;
    const int slow = openMovie("slow.mp4", slowToRead());
    ASSERT_GE(slow, 0);
    EXPECT_EQ(checkMovieMemory(slow, MovieLimits().maxReadingBytes, 0.01, nullptr, &why), MemoryCheck::OverTime)
        << why;
    close(slow);
    const pid_t program = theProgram();
    EXPECT_EQ(check(&why), MemoryCheck::Fits) << why;
    EXPECT_EQ(movieCheckPrograms(), std::set<pid_t>{program}) << "the program was kept";
}

// The process that made a check which fit makes the next (it has at hand
// what a process fresh from a fork would pay for page by page), each check
// kept to its own budget and time however many came before it in that
// process: a movie past its time, and one whose reading holds too much,
// are refused there as in a fresh process, whose end they are; the next
// check is made by another.
TEST_F(MovieMemoryCheckTest, AProcessMakesCheckAfterCheckEachWithinItsOwnBudgetAndTime)
{
    const int slow = openMovie("slow.mp4", slowToRead());
    ASSERT_GE(slow, 0);
    std::ifstream in(dir.file("clip.mp4"), std::ios::binary);
    const int hostile = openMovie("hostile.mp4", withClaimingTrack(std::string(std::istreambuf_iterator<char>(in), {}),
                                                                   ClaimingTrack()));
    ASSERT_GE(hostile, 0);
    struct Case {
        const char* what;
        int fd;
        double seconds;
        MemoryCheck answer;
    } cases[] = {
        {"the clip", movie, 5, MemoryCheck::Fits},
        {"the clip again", movie, 5, MemoryCheck::Fits},
        {"a movie past its time", slow, 0.01, MemoryCheck::OverTime},
        {"the clip after it", movie, 5, MemoryCheck::Fits},
        {"the clip once more", movie, 5, MemoryCheck::Fits},
        {"a movie past its budget", hostile, 5, MemoryCheck::Exceeds},
        {"the clip after that", movie, 5, MemoryCheck::Fits},
    };
    // The process that waits for the next check once one has been
    // answered, other than `not` (looked for as it comes, never waited
    // for by the clock alone); 0 when none comes.
    auto waitingReader = [](pid_t not_) {
        const auto hang = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangSeconds);
        while (std::chrono::steady_clock::now() < hang) {
            std::set<pid_t> readers;
            for (const pid_t program : movieCheckPrograms()) {
                for (const host::process::ChildProcessEntry& child : host::process::childrenOf(program)) {
                    if (child.name == "movie-reader" && child.state != 'Z' && child.state != 'X' &&
                        child.pid != not_) {
                        readers.insert(child.pid);
                    }
                }
            }
            if (readers.size() == 1) {
                return *readers.begin();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return pid_t(0);
    };
    pid_t before = 0; // the process that waited for the check
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        const MemoryCheck answer = checkMovieMemory(c.fd, MovieLimits().maxReadingBytes, c.seconds, nullptr, &why);
        EXPECT_TRUE(answer == c.answer || (c.answer == MemoryCheck::Exceeds && endedAtTheDataLimit(why)))
            << static_cast<int>(answer) << " " << why;
        const pid_t after = waitingReader(c.answer == MemoryCheck::Fits ? 0 : before);
        ASSERT_GT(after, 0) << "no process waits for the next check";
        if (before > 0) {
            EXPECT_EQ(after == before, c.answer == MemoryCheck::Fits) << "the process that made it waits again";
        }
        before = after;
    }
    close(slow);
    close(hostile);
}

TEST_F(MovieMemoryCheckTest, OnlyTheAnswersToItsOwnRequestCountAndAStrangersRequestIsKeptToTheBudget)
{
    std::string why;
    ASSERT_EQ(check(&why), MemoryCheck::Fits) << why; // the program runs
    const int socket = movieCheckSocket();
    ASSERT_GE(socket, 0);
    std::ifstream in(dir.file("clip.mp4"), std::ios::binary);
    const std::string clip{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const int slow = openMovie("slow.mp4", slowToRead());
    const int claiming = openMovie("claims.mp4", withClaimingTrack(clip, 10'000'000));
    ASSERT_GE(slow, 0);
    ASSERT_GE(claiming, 0);
    // What a stranger may say on the socket: a request of its own, with a
    // budget and a time of its own (its check runs, kept to the program's),
    // one that cannot be made, a stop, and answers naming no request of ours.
    struct Stray {
        const char* name;
        std::string words;
        int fd;
    } strays[] = {
        {"a check of a slow movie asking for 2 GB and a minute", "check 0000000000000001 2147483648 60", slow},
        {"a check of a claiming movie asking for 2 GB", "check 0000000000000002 2147483648 5", claiming},
        {"a check without a movie", "check 0000000000000003 1000 1", -1},
        {"a stop of no one's check", "stop 0123456789abcdef", -1},
        {"an answer", "fits 0123456789abcdef 1", -1},
    };
    for (const Stray& stray : strays) {
        SCOPED_TRACE(stray.name);
        ASSERT_TRUE(host::video::sendCheckMessage(socket, stray.words, stray.fd));
    }
    // The checks of the test's own, after them: each has its own answer.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(check(&why), MemoryCheck::Fits) << why;
        const MemoryCheck verdict =
            checkMovieMemory(claiming, MovieLimits().maxReadingBytes, MovieLimits().openSeconds, nullptr, &why);
        EXPECT_TRUE(verdict == MemoryCheck::Exceeds || (verdict == MemoryCheck::Failed && endedAtTheDataLimit(why)))
            << why;
    }
    close(slow);
    close(claiming);
    // The claiming movie's check holds 240 MB or more once past its budget.
    host::video::endMovieChecks();
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 200L * 1024) << "kilobytes at the most in a check";
}

TEST_F(MovieMemoryCheckTest, AStoppedProgramIsEndedAndTheNextCheckStartsAnother)
{
    std::string why;
    ASSERT_EQ(check(&why), MemoryCheck::Fits) << why;
    const pid_t stopped = theProgram();
    ASSERT_GT(stopped, 0);
    ASSERT_EQ(kill(stopped, SIGSTOP), 0);
    // A check cancelled while it waits on the stopped program is left at
    // once, with the program kept; the next finds it silent and ends it.
    std::atomic<bool> cancel{false};
    std::future<MemoryCheck> cancelled = std::async(std::launch::async, [&] {
        std::string reason;
        return checkMovieMemory(movie, MovieLimits().maxReadingBytes, 5, &cancel, &reason);
    });
    cancel = true;
    ASSERT_EQ(cancelled.wait_for(std::chrono::duration<double>(kHangSeconds)), std::future_status::ready);
    EXPECT_EQ(cancelled.get(), MemoryCheck::Cancelled);
    EXPECT_EQ(check(&why), MemoryCheck::Failed);
    EXPECT_EQ(why, "the memory check of it did not answer");
    EXPECT_TRUE(movieCheckPrograms().empty()) << "the stopped program was ended";
    EXPECT_EQ(check(&why), MemoryCheck::Fits) << why;
    EXPECT_NE(theProgram(), stopped);
}

TEST_F(MovieMemoryCheckTest, PastFourWaitingTheOldestIsRefusedAndTheTestsOwnCheckIsAnswered)
{
    std::string why;
    ASSERT_EQ(check(&why), MemoryCheck::Fits) << why; // the program runs
    const int socket = movieCheckSocket();
    ASSERT_GE(socket, 0);
    // The check is answered before its process has ended: the program is
    // idle again once it says so.
    bool ended = false;
    const auto idle = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangSeconds);
    while (!ended && std::chrono::steady_clock::now() < idle) {
        char message[128] = {};
        const ssize_t got = recv(socket, message, sizeof message - 1, MSG_DONTWAIT);
        ended = got > 0 && std::strncmp(message, "ended ", 6) == 0;
        if (got <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_TRUE(ended) << "the program never said the check's process had ended";
    // A stranger's slow check runs, five more wait (the first of them is
    // pushed out by the fifth), and one with a name of seventeen
    // characters is refused at once.
    std::vector<int> slow;
    for (int i = 0; i < 6; ++i) {
        slow.push_back(openMovie("slow" + std::to_string(i) + ".mp4", slowToRead()));
        ASSERT_GE(slow.back(), 0);
        char words[64];
        std::snprintf(words, sizeof words, "check %016x 67108864 5", i + 1);
        ASSERT_TRUE(host::video::sendCheckMessage(socket, words, slow.back()));
    }
    ASSERT_TRUE(host::video::sendCheckMessage(socket, "check 00000000000000000 67108864 5", slow.back()));
    // The program's answers to the strangers, as they come.
    std::set<std::string> refused;
    const auto hang = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangSeconds);
    while (refused.size() < 2 && std::chrono::steady_clock::now() < hang) {
        char message[128] = {};
        const ssize_t got = recv(socket, message, sizeof message - 1, MSG_DONTWAIT);
        if (got <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (std::strncmp(message, "refused ", 8) == 0) {
            refused.insert(message + 8);
        }
    }
    EXPECT_EQ(refused, (std::set<std::string>{"0000000000000002", "00000000000000000"}));
    // The test's own check comes after them all, pushes out the next
    // oldest, and is answered.
    EXPECT_EQ(check(&why), MemoryCheck::Fits) << why;
    for (const int fd : slow) {
        close(fd);
    }
}

TEST_F(MovieMemoryCheckTest, AProgramStoppedBeforeItIsReadyIsEndedAndTheNextCheckStartsAnother)
{
    // The program is stopped as soon as it is there: before it has loaded
    // the libraries and said it is ready (or, on a machine quicker than
    // this test, just after).
    host::video::startMovieChecks();
    std::set<pid_t> programs;
    const auto hang = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangSeconds);
    while ((programs = movieCheckPrograms()).empty() && std::chrono::steady_clock::now() < hang) {
        std::this_thread::yield();
    }
    ASSERT_EQ(programs.size(), 1u);
    const pid_t stopped = *programs.begin();
    ASSERT_EQ(kill(stopped, SIGSTOP), 0);
    std::string why;
    EXPECT_EQ(check(&why), MemoryCheck::Failed);
    EXPECT_TRUE(why == "the memory check did not start" || why == "the memory check of it did not answer") << why;
    EXPECT_TRUE(movieCheckPrograms().empty()) << "the stopped program was ended";
    EXPECT_EQ(check(&why), MemoryCheck::Fits) << why;
    EXPECT_NE(theProgram(), stopped);
}

TEST_F(MovieMemoryCheckTest, TheProgramRunsAtTheMainThreadsPriority)
{
    const int mainNiceness = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    ASSERT_LT(mainNiceness, 10) << "the test runs at a low priority already";
    // Started as a decoder is made, on this thread, for the check its
    // thread (of a lower priority) makes.
    {
        host::video::MovieDecoder decoder(dir.file("clip.mp4"), false);
        ASSERT_TRUE(decoder.waitUntilIdle(kHangSeconds));
        ASSERT_EQ(decoder.status(), host::video::MovieDecoder::Status::Ready) << decoder.failure();
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(theProgram())), mainNiceness);
    host::video::endMovieChecks();

    // Asked for by a thread of a lower priority: the program is started by
    // the thread that starts them all, at the main thread's priority.
    int threadNiceness = 0;
    MemoryCheck answer = MemoryCheck::Failed;
    std::thread([&] {
        const id_t self = static_cast<id_t>(syscall(SYS_gettid));
        setpriority(PRIO_PROCESS, self, 10);
        threadNiceness = getpriority(PRIO_PROCESS, self);
        answer = check();
    }).join();
    ASSERT_EQ(answer, MemoryCheck::Fits);
    EXPECT_EQ(threadNiceness, 10);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(theProgram())), mainNiceness);
}

TEST_F(MovieMemoryCheckTest, WhatTheChecksHeldCountsAmongTheChildrenOnceTheProgramHasEnded)
{
    std::string why;
    ASSERT_EQ(check(&why), MemoryCheck::Fits) << why;
    const pid_t program = theProgram();
    std::ifstream status("/proc/" + std::to_string(program) + "/status");
    long highWater = 0; // kilobytes
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            highWater = std::stol(line.substr(6));
        }
    }
    ASSERT_GT(highWater, 0);
    host::video::endMovieChecks();
    EXPECT_TRUE(movieCheckPrograms().empty());
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_GE(children.ru_maxrss, highWater);
}

} // namespace
} // namespace e2d::test
