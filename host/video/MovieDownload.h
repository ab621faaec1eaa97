#pragma once
// downloadMovie: fetches a movie from an http or https URL into memory for
// the decoding thread, through libcurl with the engine's transfer options
// (certificate and host checks, only http and https, redirects followed).
// The movie may hold at most kMostMovieBytes; a transfer that stalls (less
// than a byte a second for ten seconds), answers an HTTP error or is
// cancelled fails with the reason in words. Any thread; each call uses its
// own handle.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace video {

constexpr size_t kMostMovieBytes = 128u << 20;

// False (with `why`) when the whole movie could not be had.
bool downloadMovie(const std::string& url, std::vector<uint8_t>* bytes, std::string* why,
                   const std::atomic<bool>* cancel);

} // namespace video
} // namespace host
