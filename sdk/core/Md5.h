#pragma once
// MD5 (RFC 1321), our own small routine: the account service checks
// passwords as MD5 digests. Not for anything that needs a strong hash.
// Stateless; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sdk {

std::array<uint8_t, 16> md5(const void* data, size_t length);
// The digest as 32 lower-case hexadecimal digits.
std::string md5Hex(const void* data, size_t length);
std::string md5Hex(const std::string& text);

} // namespace sdk
