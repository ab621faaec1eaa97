#pragma once
// SHA-256 (FIPS 180-4), our own small routine, for names that nobody may
// choose a second input for (a game's own folders, named after its root).
// The TLS library stays libcurl's alone: whoever starts it first decides
// how it ends with the process. Stateless; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace e2d {

std::array<uint8_t, 32> sha256(const void* data, size_t length);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& bytes);

} // namespace e2d
