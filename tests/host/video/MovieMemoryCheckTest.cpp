// checkMovieMemory's program (movie-check): one program makes every check,
// each in a process of its own; a program that has ended, between checks
// or with a check waiting on it, is started again and the check is
// answered; a check over its time ends its process and leaves the program
// to answer the next; the program runs at the main thread's priority, not
// at that of a lower thread that starts it (where the system lets it
// raise it); and once ended, what its checks held counts among the test's
// children.

#include "host/video/MovieDecoder.h"
#include "host/video/MovieFile.h"
#include "host/video/MovieMemoryCheck.h"
#include "tests/support/ColourClips.h"
#include "tests/support/MovieCheckPrograms.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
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
    std::string why;
    // No time at all once the reading has started.
    EXPECT_EQ(check(&why, 0), MemoryCheck::OverTime) << why;
    const pid_t program = theProgram();
    EXPECT_EQ(check(&why), MemoryCheck::Fits) << why;
    EXPECT_EQ(movieCheckPrograms(), std::set<pid_t>{program}) << "the program was kept";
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

    // Started by a thread of a lower priority: the program takes the main
    // thread's where the system lets a process raise its priority.
    int threadNiceness = 0;
    bool mayRaise = false;
    MemoryCheck answer = MemoryCheck::Failed;
    std::thread([&] {
        const id_t self = static_cast<id_t>(syscall(SYS_gettid));
        setpriority(PRIO_PROCESS, self, 10);
        threadNiceness = getpriority(PRIO_PROCESS, self);
        answer = check();
        mayRaise = setpriority(PRIO_PROCESS, self, mainNiceness) == 0;
    }).join();
    ASSERT_EQ(answer, MemoryCheck::Fits);
    EXPECT_EQ(threadNiceness, 10);
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(theProgram())), mayRaise ? mainNiceness : 10);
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
