#pragma once
// SdkTestBed: what every SDK test bed starts from: the maker's servers on
// the loopback address, a bundle folder, a caches folder and user defaults
// in the test's temporary folder, HTTP through the real transport with a
// 5 s ceiling, a fresh main loop bound to the test's thread, and every log
// line kept. Fixtures run their own set-up after SetUp (wrapped in
// ASSERT_NO_FATAL_FAILURE) and their own tear-down around drain() and
// TearDown.
//
// Test beds that speak to the servers over HTTPS start them through
// startTrustedServers() (a certificate made for the test that the SDK's HTTP
// transport trusts, the SDK pointed at them) and put the SDK's hooks into the
// platform back with restoreSdkHooks() (transport, time-outs, URL hooks,
// clock, server addresses). Main thread.

#include "host/device/URLOpener.h"
#include "host/http/HttpClient.h"
#include "host/runtime/DispatchQueue.h"
#include "host/runtime/MainLoop.h"
#include "host/runtime/Paths.h"
#include "host/runtime/UserDefaults.h"
#include "host/runtime/WallClock.h"
#include "sdk/core/SdkServers.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MakerServers.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace e2d::test {

// Starts `servers` over HTTPS with a certificate written into `folder` (a
// path ending with '/'); false when that fails.
inline bool startTrustedServers(MakerServers& servers, const std::string& folder)
{
    const std::string certificate = folder + "cert.pem";
    const std::string key = folder + "key.pem";
    if (!writeSelfSignedCertificate(certificate, key, "IP:127.0.0.1") || !servers.startTls(certificate, key)) {
        return false;
    }
    auto transport = std::make_shared<host::http::CurlTransport>();
    transport->setCaFile(certificate);
    host::http::setTransport(transport);
    host::http::setMaximumTimeout(5);
    sdk::servers::setOpenServer(servers.openBase());
    sdk::servers::setAdEventServer(servers.adEventBase());
    return true;
}

// The host's folders in `temp` (a bundle folder, which it answers, and a
// caches folder), empty user defaults and a fresh main loop bound to the
// calling thread; "" when the bundle folder cannot be made.
inline std::string prepareSdkHost(TempDir& temp)
{
    std::string resources = temp.file("bundle/");
    if (mkdir(resources.c_str(), 0700) != 0) {
        return "";
    }
    host::paths::setResourcePath(resources);
    host::paths::setCachesDirectory(temp.file("caches/"));
    host::UserDefaults::resetStandard();
    host::MainLoop::main().reset();
    host::MainLoop::main().bindToCurrentThread();
    return resources;
}

// Runs the pool's work to its end, then the URL-loading queue's (where
// replies are read), then the main loop's, `rounds` times over.
inline void settleSdkWork(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        host::globalQueue().waitUntilIdle(10);
        host::urlLoadingQueue().waitUntilIdle(10);
        host::MainLoop::main().runPending();
    }
}

// Moves the main loop's virtual clock on by `seconds`, then lets the work it
// started finish (settleSdkWork).
inline void advanceSdkClock(double seconds, int rounds)
{
    host::MainLoop::main().advance(seconds);
    settleSdkWork(rounds);
}

inline void restoreSdkHooks()
{
    host::urls::setOpenHandler(nullptr);
    host::urls::reset();
    host::http::setTransport(nullptr);
    host::http::setMaximumTimeout(0);
    host::wallclock::unpin();
    sdk::servers::setOpenServer("");
    sdk::servers::setAdEventServer("");
}

class SdkTestBed : public ::testing::Test {
protected:
    // `settleRounds`: how many times settle() runs the pool's work and then
    // the main loop's. `overTls`: the servers speak HTTPS with a certificate
    // the SDK trusts (startTrustedServers), and TearDown puts every hook back
    // (restoreSdkHooks).
    explicit SdkTestBed(int settleRounds = 3, bool overTls = false)
        : _settleRounds(settleRounds), _overTls(overTls)
    {
    }

    void SetUp() override
    {
        if (_overTls) {
            ASSERT_TRUE(startTrustedServers(servers, temp.path()));
        } else {
            ASSERT_TRUE(servers.start());
            host::http::setTransport(nullptr);
            host::http::setMaximumTimeout(5);
        }
        resources = prepareSdkHost(temp);
        ASSERT_FALSE(resources.empty()) << "no bundle folder in " << temp.path();
    }

    // The main loop reset and the HTTP ceiling lifted (over TLS, every hook put back).
    void TearDown() override
    {
        host::MainLoop::main().reset();
        if (_overTls) {
            restoreSdkHooks();
        } else {
            host::http::setMaximumTimeout(0);
        }
    }

    // Lets work still running on the pool finish, then runs what it posted.
    void drain() { settleSdkWork(1); }
    // Drives the main loop, without moving its clock, until `done` or 10 s of real time.
    bool drive(const std::function<bool()>& done) { return host::MainLoop::main().runUntil(done, 10); }
    // Runs the pool's work to its end, then the main loop's, a few times over.
    void settle() { settleSdkWork(_settleRounds); }
    // Moves the main loop's virtual clock on, then settles the work it started.
    void advance(double seconds) { advanceSdkClock(seconds, _settleRounds); }

    std::vector<std::string> logs() { return logCapture.lines(); }
    bool logged(const std::string& text) { return logCapture.contains(text); }

    TempDir temp;
    MakerServers servers;
    std::string resources;
    LogCapture logCapture;

private:
    int _settleRounds;
    bool _overTls;
};

} // namespace e2d::test
