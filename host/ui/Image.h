#pragma once
// Image: a decoded picture for the view tree: its size in points, the file or
// bytes it came from (for whoever draws it), and the cap insets and resizing
// mode of a stretchable copy. Images are immutable and shared.
// Loading decodes through the engine's image reader (PNG, JPEG, TIFF, WebP,
// ...) to learn the size and to refuse what is not an image. Any thread.

#include "host/ui/Geometry.h"

#include <memory>
#include <string>

namespace host {
namespace ui {

enum class ImageResizingMode { Tile, Stretch };

class Image {
public:
    // Null when the file is missing or not an image.
    static std::shared_ptr<Image> imageWithContentsOfFile(const std::string& path);
    // Null when the bytes are not an image.
    static std::shared_ptr<Image> imageWithData(const std::string& bytes);
    // A copy with cap insets and a resizing mode.
    std::shared_ptr<Image> resizableImage(const EdgeInsets& capInsets,
                                          ImageResizingMode mode = ImageResizingMode::Tile) const;

    Size size() const { return _size; }
    // The file it was read from ("" for images made from bytes).
    const std::string& path() const { return _path; }
    // The encoded bytes (read from the file, or given).
    const std::string& data() const { return *_data; }
    const EdgeInsets& capInsets() const { return _capInsets; }
    ImageResizingMode resizingMode() const { return _mode; }
    bool isResizable() const { return _resizable; }

private:
    Size _size;
    std::string _path;
    std::shared_ptr<const std::string> _data;
    EdgeInsets _capInsets;
    ImageResizingMode _mode = ImageResizingMode::Tile;
    bool _resizable = false;
};

} // namespace ui
} // namespace host
