#pragma once
// Writes RGBA8 pixels (rows from the top down) as a PNG file, replacing the
// file only once the whole image is written, or, given the descriptor of the
// file opened before the game confined itself (openScreenshotFile), through
// it. False, with a log line naming the file, when encoding or writing fails.

#include <cstdint>
#include <string>
#include <vector>

bool writeScreenshot(const std::string& path, const std::vector<uint8_t>& rgba, int width, int height, int fd = -1);

// Opens the screenshot file `path` for writing, made (empty) when missing,
// its content left for writeScreenshot: the game's sandbox then needs to
// allow nothing in its folder. Its descriptor, or -1 with a log line when it
// cannot be opened or is no regular file.
int openScreenshotFile(const std::string& path);
