#pragma once
// Writes RGBA8 pixels (rows from the top down) to a PNG file, for looking at
// what a rendering test saw. Returns false when the file cannot be written.

#include <cstdint>
#include <string>
#include <vector>

namespace e2d::test {

bool writePng(const std::string& path, const uint8_t* rgba, int width, int height);

// Reads a PNG file into RGBA8 pixels; false when it cannot.
bool readPng(const std::string& path, std::vector<uint8_t>& rgba, int& width, int& height);

} // namespace e2d::test
