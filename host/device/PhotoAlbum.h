#pragma once
// PhotoAlbum: the saved-photos album of the stand-ins: a folder "PhotoAlbum"
// in the caches folder, owner-only (0700), where each saved image becomes a
// PNG file of its own (0600), written whole and atomically, named by the
// time and a counter so none replaces another. Nothing is saved into, or
// listed from, a link or a file standing at the folder's name. Any thread.

#include "host/ui/Snapshot.h"

#include <string>
#include <vector>

namespace host {
namespace photos {

// Ends with '/'; made (0700) when missing.
std::string albumDirectory();
// Writes the bitmap as a new PNG in the album; answers its path, or "" (with
// a log line) when it could not be encoded or written.
std::string saveImage(const ui::Bitmap& bitmap);
// The album's files, sorted by name (oldest first).
std::vector<std::string> savedImages();

} // namespace photos
} // namespace host
