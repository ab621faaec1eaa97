#pragma once
// The addresses of the maker's servers, as settings: the open server
// (configuration, events, payment orders) and the ad-event server (house-ad
// lists and events), each a scheme and host with no trailing slash. Empty
// until set: requests then fail as if the network were down. The account
// service's address is read from the account bundle's "account.json".
// Any thread.

#include <string>

namespace sdk {
namespace servers {

std::string openServer();
void setOpenServer(const std::string& baseUrl);
std::string adEventServer();
void setAdEventServer(const std::string& baseUrl);

// True for an https address, without a word.
bool isSecure(const std::string& baseUrl);
// isSecure, with one warning line per plain address. Callers decide what a
// plain address means for them.
bool checkSecure(const std::string& baseUrl, const char* what);

} // namespace servers
} // namespace sdk
