#pragma once
// Writes RGBA8 pixels (rows from the top down) as a PNG file, replacing the
// file only once the whole image is written. False, with a log line naming
// the file, when encoding or writing fails.

#include <cstdint>
#include <string>
#include <vector>

bool writeScreenshot(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height);
