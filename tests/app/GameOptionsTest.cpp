// The game's command line (app/GameOptions.h): which ports of the machine's
// loopback the game is told about, from --reach-loopback and from its
// servers' URLs as libcurl reads them.

#include "app/GameOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only openServer is set in each case, so its URL alone decides the answer: the port it names, or
// the scheme's default (80 for http, 443 for https) when it names none.
TEST(GameOptionsTest, TheLoopbackPortsAreThoseOfLoopbackURLsAndReachLoopback)
{
    const struct {
        const char* name;
        const char* url;
        // What loopbackPorts must answer; empty when the host is not the loopback, including a
        // name that only starts with a loopback address.
        std::vector<int> ports;
    } cases[] = {
        {"an address of 127.0.0.0/8 with its port", "http://127.0.0.1:8080/open", {8080}},
        {"another address of the loopback", "http://127.1.2.3:81", {81}},
        {"localhost, the scheme's port", "http://localhost/open", {80}},
        {"localhost in capitals, https", "https://LOCALHOST/", {443}},
        {"IPv6's loopback", "http://[::1]:9000/", {9000}},
        {"with a user", "http://user@127.0.0.1:7/", {7}},
        {"a name that is not the loopback's", "http://127.0.0.1.example.com:5/", {}},
        {"another machine", "http://example.com:8080/", {}},
        {"a private address", "http://10.0.0.1:80/", {}},
        {"no URL at all", "not a url", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameOptions options;
        options.openServer = c.url;
        EXPECT_EQ(loopbackPorts(options), c.ports);
    }
    // Both servers and --reach-loopback, each port once, ascending.
    GameOptions options;
    // Both servers name port 9000 and reachLoopback holds 5432 twice, yet the expected answer
    // lists each port once, sorted: 80, 5432, 9000.
    options.openServer = "http://127.0.0.1:9000/";
    options.adEventServer = "http://localhost:9000/ads";
    options.reachLoopback = {5432, 80, 5432};
    EXPECT_EQ(loopbackPorts(options), (std::vector<int>{80, 5432, 9000}));
}

TEST(GameOptionsTest, ReachLoopbackAndShareNetworkAreRead)
{
    // argc is 6, so the trailing nullptr is not counted; --reach-loopback is given twice and its
    // values are kept in command-line order.
    const char* argv[] = {"game", "--reach-loopback", "6000", "--share-network", "--reach-loopback", "1", nullptr};
    GameOptions options;
    std::string error;
    ASSERT_TRUE(parseGameOptions(6, const_cast<char**>(argv), &options, &error)) << error;
    EXPECT_EQ(options.reachLoopback, (std::vector<int>{6000, 1}));
    EXPECT_TRUE(options.shareNetwork);
}

// --refusal-fd takes a descriptor above the standard ones.
TEST(GameOptionsTest, RefusalFdTakesADescriptorAboveTheStandardOnes)
{
    const struct {
        const char* value;
        // A value of -1 means parseGameOptions must return false and leave refusalFd at -1.
        int fd; // -1: refused
    } cases[] = {{"3", 3}, {"1023", 1023}, {"2", -1}, {"0", -1}, {"-4", -1}, {"4x", -1}, {"2147483648", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const char* argv[] = {"game", "--refusal-fd", c.value, nullptr};
        GameOptions options;
        std::string error;
        // The parse must succeed exactly for the cases that expect a descriptor.
        EXPECT_EQ(parseGameOptions(3, const_cast<char**>(argv), &options, &error), c.fd >= 0) << error;
        EXPECT_EQ(options.refusalFd, c.fd);
    }
}

} // namespace
