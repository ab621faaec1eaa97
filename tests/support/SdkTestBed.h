#pragma once
// SdkTestBed: what every SDK test bed starts from: the maker's servers on
// the loopback address, a bundle folder, a caches folder and user defaults
// in the test's temporary folder, HTTP through the real transport with a
// 5 s ceiling, a fresh main loop bound to the test's thread, and every log
// line kept. Fixtures run their own set-up after SetUp (wrapped in
// ASSERT_NO_FATAL_FAILURE) and their own tear-down around drain() and
// TearDown.

#include "host/http/HttpClient.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/Paths.h"
#include "host/runtime/UserDefaults.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MakerServers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace e2d::test {

class SdkTestBed : public ::testing::Test {
protected:
    // `settleRounds`: how many times settle() runs the pool's work and then the main loop's.
    explicit SdkTestBed(int settleRounds = 3) : _settleRounds(settleRounds) {}

    void SetUp() override
    {
        ASSERT_TRUE(servers.start());
        resources = temp.file("bundle/");
        ASSERT_EQ(mkdir(resources.c_str(), 0700), 0);
        host::paths::setResourcePath(resources);
        host::paths::setCachesDirectory(temp.file("caches/"));
        host::UserDefaults::resetStandard();
        host::http::setTransport(nullptr);
        host::http::setMaximumTimeout(5);
        host::MainLoop::main().reset();
        host::MainLoop::main().bindToCurrentThread();
    }

    // The main loop reset and the HTTP ceiling lifted.
    void TearDown() override
    {
        host::MainLoop::main().reset();
        host::http::setMaximumTimeout(0);
    }

    // Lets work still running on the pool finish, then runs what it posted.
    void drain()
    {
        host::globalQueue().waitUntilIdle(10);
        host::MainLoop::main().runPending();
    }
    // Drives the main loop, without moving its clock, until `done` or 10 s of real time.
    bool drive(const std::function<bool()>& done) { return host::MainLoop::main().runUntil(done, 10); }
    // Runs the pool's work to its end, then the main loop's, a few times over.
    void settle()
    {
        for (int round = 0; round < _settleRounds; ++round) {
            drain();
        }
    }

    std::vector<std::string> logs() { return logCapture.lines(); }
    bool logged(const std::string& text) { return logCapture.contains(text); }

    TempDir temp;
    MakerServers servers;
    std::string resources;
    LogCapture logCapture;

private:
    int _settleRounds;
};

} // namespace e2d::test
