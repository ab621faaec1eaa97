#pragma once
// What the SDK's test beds share: the maker's servers on the loopback address
// over HTTPS, with a certificate made for the test that the SDK's HTTP
// transport trusts and the SDK pointed at them; and, at the end, the SDK's
// hooks into the platform put back (transport, time-outs, URL hooks, clock,
// server addresses). Main thread.

#include "host/device/URLOpener.h"
#include "host/http/HttpClient.h"
#include "host/runtime/WallClock.h"
#include "sdk/core/SdkServers.h"
#include "tests/support/MakerServers.h"
#include "tests/support/SelfSignedCertificate.h"

#include <memory>
#include <string>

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

} // namespace e2d::test
