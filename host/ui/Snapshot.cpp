/*
 * Renders a view tree into an opaque RGBA bitmap in software. snapshotView sizes the bitmap and
 * starts it black or with the backdrop. It then walks the tree with drawView, which carries an
 * origin, a clip rectangle and an accumulated alpha down to the children. A Canvas turns point
 * rectangles into pixel rectangles and blends colours, images and device-rendered text into the
 * bitmap. ImageCache decodes each image once per snapshot. The font name and backdrop source are
 * process-wide settings guarded by one mutex.
 */
#include "host/ui/Snapshot.h"

#include "engine/core/Data.h"
#include "engine/platform/Device.h"
#include "engine/platform/FontDefinition.h"
#include "engine/platform/Image.h"
#include "host/ui/Button.h"
#include "host/ui/ImageView.h"
#include "host/ui/Label.h"
#include "host/ui/TextField.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace host {
namespace ui {

namespace {

std::mutex& settingsMutex()
{
    // These settings objects are heap-allocated and never deleted, so they stay valid even while
    // other statics are destroyed at exit.
    static std::mutex* m = new std::mutex();
    return *m;
}

std::string& fontName()
{
    static std::string* name = new std::string("WenQuanYi Micro Hei");
    return *name;
}

BackdropSource& backdrop()
{
    static BackdropSource* source = new BackdropSource();
    return *source;
}

struct IntRect {
    // Half-open pixel rectangle; an intersection with no overlap comes out empty rather than
    // negative.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // [x0, x1) x [y0, y1)
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    IntRect intersect(const IntRect& o) const
    {
        return IntRect{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
};

// Straight-alpha RGBA pixels of a decoded image.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class Canvas {
public:
    Canvas(Bitmap& bitmap, double scale) : _bitmap(bitmap), _scale(scale) {}

    IntRect toPixels(const Rect& r) const
    {
        // Rounds outward so partly covered pixels are drawn: x from 10.3 to 20.6 at scale 2
        // becomes pixels [20, 42).
        return IntRect{static_cast<int>(std::floor(r.minX() * _scale)), static_cast<int>(std::floor(r.minY() * _scale)),
                       static_cast<int>(std::ceil(r.maxX() * _scale)), static_cast<int>(std::ceil(r.maxY() * _scale))};
    }
    IntRect bounds() const { return IntRect{0, 0, _bitmap.width, _bitmap.height}; }
    double scale() const { return _scale; }

    // Blends one straight-alpha colour over the pixel.
    void blend(int x, int y, float r, float g, float b, float a)
    {
        if (a <= 0) {
            return;
        }
        // No bounds check; callers pass only pixels inside the bitmap, which the clip rectangles
        // ensure.
        uint8_t* p = &_bitmap.rgba[(static_cast<size_t>(y) * _bitmap.width + x) * 4];
        a = std::min(a, 1.0f);
        // Straight "over" blending. Colour 1.0 at alpha 0.5 over 0 gives lround(127.5 + 0) = 128.
        // The destination is then forced opaque, keeping the snapshot opaque.
        p[0] = static_cast<uint8_t>(std::lround(r * 255 * a + p[0] * (1 - a)));
        p[1] = static_cast<uint8_t>(std::lround(g * 255 * a + p[1] * (1 - a)));
        p[2] = static_cast<uint8_t>(std::lround(b * 255 * a + p[2] * (1 - a)));
        p[3] = 255;
    }

    void fill(const IntRect& area, const Color& c, float alpha)
    {
        for (int y = area.y0; y < area.y1; ++y) {
            for (int x = area.x0; x < area.x1; ++x) {
                blend(x, y, c.r, c.g, c.b, c.a * alpha);
            }
        }
    }

    // The image stretched over `area` (nearest pixel), within `clip`.
    void image(const Pixels& image, const IntRect& area, const IntRect& clip, float alpha)
    {
        IntRect visible = area.intersect(clip);
        int w = area.x1 - area.x0;
        int h = area.y1 - area.y0;
        if (visible.empty() || image.width <= 0 || image.height <= 0 || w <= 0 || h <= 0) {
            return;
        }
        for (int y = visible.y0; y < visible.y1; ++y) {
            // Nearest-pixel mapping. For a 10-pixel-high area and a 5-pixel-high image, rows 0 and
            // 1 read source row 0. The min keeps the last row in range.
            int sy = std::min(image.height - 1, (y - area.y0) * image.height / h);
            for (int x = visible.x0; x < visible.x1; ++x) {
                int sx = std::min(image.width - 1, (x - area.x0) * image.width / w);
                const uint8_t* s = &image.rgba[(static_cast<size_t>(sy) * image.width + sx) * 4];
                blend(x, y, s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f * alpha);
            }
        }
    }

    // Text in `color` inside `area` (pixels), aligned, within `clip`.
    void text(const std::string& text, const Font& font, const Color& color, TextAlignment alignment,
              const IntRect& area, const IntRect& clip, float alpha)
    {
        if (text.empty() || area.empty()) {
            return;
        }
        e2d::FontDefinition def;
        def.fontName = systemFontName();
        // The point size is scaled to pixels and kept at least 1, so 17 points at scale 2 renders
        // at 34.
        def.fontSize = std::max(1, static_cast<int>(std::lround(font.size * _scale)));
        def.dimensions = e2d::Size(static_cast<float>(area.x1 - area.x0), static_cast<float>(area.y1 - area.y0));
        // Packs the vertical part of the alignment into the high four bits and the horizontal part
        // into the low four. Left maps to 1, Right to 2, and anything else to 3.
        int horizontal = alignment == TextAlignment::Left ? 1 : alignment == TextAlignment::Right ? 2 : 3;
        int code = (3 << 4) | horizontal; // vertically centred
        int width = 0;
        int height = 0;
        bool premultiplied = true;
        e2d::Data data = e2d::Device::getTextureDataForText(text.c_str(), def, code, width, height, premultiplied);
        if (data.isNull()) {
            return;
        }
        // The rendered bitmap's own width and height place it at the area's top-left. It is then
        // cut to both the clip and the area, so text larger than its view is cropped.
        IntRect placed{area.x0, area.y0, area.x0 + width, area.y0 + height};
        IntRect visible = placed.intersect(clip).intersect(area);
        const uint8_t* bytes = data.getBytes();
        for (int y = visible.y0; y < visible.y1; ++y) {
            for (int x = visible.x0; x < visible.x1; ++x) {
                // The bitmap's coverage (its alpha) tints the text colour.
                float coverage = bytes[(static_cast<size_t>(y - placed.y0) * width + (x - placed.x0)) * 4 + 3] / 255.0f;
                blend(x, y, color.r, color.g, color.b, color.a * coverage * alpha);
            }
        }
    }

private:
    Bitmap& _bitmap;
    double _scale;
};

// Straight-alpha pixels of an image.
Pixels decodePixels(const Image& image)
{
    Pixels pixels;
    auto* decoded = new e2d::Image();
    const std::string& bytes = image.data();
    if (decoded->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<ssize_t>(bytes.size()))) {
        int w = decoded->getWidth();
        int h = decoded->getHeight();
        size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        // The channel count is inferred from the data length. A 4×2 image with 32 bytes has 4
        // channels, with 24 bytes it has 3. Any other count leaves the result empty, which
        // Canvas::image then skips.
        size_t channels = count ? static_cast<size_t>(decoded->getDataLen()) / count : 0;
        if (channels == 3 || channels == 4) {
            pixels.width = w;
            pixels.height = h;
            pixels.rgba.resize(count * 4);
            const unsigned char* src = decoded->getData();
            for (size_t i = 0; i < count; ++i) {
                float a = channels == 4 ? src[i * 4 + 3] / 255.0f : 1.0f;
                for (size_t c = 0; c < 3; ++c) {
                    float v = src[i * channels + c];
                    if (channels == 4 && decoded->hasPremultipliedAlpha() && a > 0) {
                        // Undoes premultiplication so blend can treat every source as straight
                        // alpha: 64 at alpha 0.5 becomes 128, capped at 255.
                        v = std::min(255.0f, v / a);
                    }
                    pixels.rgba[i * 4 + c] = static_cast<uint8_t>(v);
                }
                pixels.rgba[i * 4 + 3] = static_cast<uint8_t>(std::lround(a * 255));
            }
        }
    }
    decoded->release();
    return pixels;
}

// The images of one snapshot, each decoded once (they live while it is drawn).
class ImageCache {
public:
    const Pixels& get(const Image& image)
    {
        // Keyed by the address of the image's data string, so the same Image drawn by several
        // views is decoded only once.
        auto found = _decoded.find(&image.data());
        if (found == _decoded.end()) {
            found = _decoded.emplace(&image.data(), decodePixels(image)).first;
        }
        return found->second;
    }

private:
    std::map<const std::string*, Pixels> _decoded;
};

void drawView(Canvas& canvas, ImageCache& images, const View& view, Point origin, const IntRect& clip,
              float parentAlpha)
{
    // A hidden or nearly transparent view is skipped together with its whole subtree.
    if (view.isHidden() || view.alpha() < 0.01f) {
        return;
    }
    // Alpha multiplies down the tree: a 0.5 child inside a 0.5 parent draws at 0.25.
    float alpha = parentAlpha * view.alpha();
    Rect frame(origin, view.frame().size);
    IntRect area = canvas.toPixels(frame);
    // The view's own background and content are clipped only by its ancestors. Its clipsToBounds
    // narrows the clip just for its subviews.
    IntRect inside = clip;
    if (view.clipsToBounds()) {
        inside = clip.intersect(area);
    }
    canvas.fill(area.intersect(clip), view.backgroundColor(), alpha);

    if (auto* imageView = dynamic_cast<const ImageView*>(&view)) {
        if (imageView->image()) {
            canvas.image(images.get(*imageView->image()), area, clip, alpha);
        }
    } else if (auto* button = dynamic_cast<const Button*>(&view)) {
        if (auto background = button->currentBackgroundImage()) {
            canvas.image(images.get(*background), area, clip, alpha);
        }
        if (auto image = button->currentImage()) {
            canvas.image(images.get(*image), area, clip, alpha);
        }
        canvas.text(button->currentTitle(), button->titleLabel()->font(), button->currentTitleColor(),
                    TextAlignment::Center, area, clip, alpha);
    } else if (auto* label = dynamic_cast<const Label*>(&view)) {
        canvas.text(label->text(), label->font(), label->textColor(), label->textAlignment(), area, clip, alpha);
    } else if (auto* field = dynamic_cast<const TextField*>(&view)) {
        if (field->background()) {
            canvas.image(images.get(*field->background()), area, clip, alpha);
        }
        bool empty = field->text().empty();
        // An empty field shows its placeholder in light gray. Otherwise it shows displayedText,
        // which is bullets for a secure field.
        canvas.text(empty ? field->placeholder() : field->displayedText(), field->font(),
                    empty ? Color::lightGrayColor() : field->textColor(), field->textAlignment(), area, clip, alpha);
    }

    // Subtracting the bounds origin shifts the children of a scrolled view. With bounds.y = 100, a
    // subview framed at y = 150 is drawn at 50.
    Point contentOrigin(origin.x - view.bounds().x(), origin.y - view.bounds().y());
    for (const auto& subview : view.subviews()) {
        Point at(contentOrigin.x + subview->frame().x(), contentOrigin.y + subview->frame().y());
        drawView(canvas, images, *subview, at, inside, alpha);
    }
}

} // namespace

uint32_t Bitmap::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return 0;
    }
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    // The bytes are packed R lowest to A highest. p[3] is widened before the 24-bit shift, because
    // a value of 128 or more shifted as int would overflow.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

std::string systemFontName()
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    return fontName();
}

void setSystemFontName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    fontName() = name;
}

void setSnapshotBackdrop(BackdropSource source)
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    backdrop() = std::move(source);
}

Bitmap snapshotView(const View* view, double scale)
{
    Bitmap bitmap;
    if (!view || scale <= 0) {
        return bitmap;
    }
    // Pixel size is the frame size times the scale, rounded. A frame under half a pixel in either
    // direction yields an empty bitmap.
    bitmap.width = static_cast<int>(std::lround(view->frame().width() * scale));
    bitmap.height = static_cast<int>(std::lround(view->frame().height() * scale));
    if (bitmap.empty()) {
        return Bitmap();
    }
    bitmap.rgba.assign(static_cast<size_t>(bitmap.width) * bitmap.height * 4, 0);
    for (size_t i = 3; i < bitmap.rgba.size(); i += 4) {
        bitmap.rgba[i] = 255; // opaque black
    }
    // The source is copied out under the lock and called after it is released. A source may
    // therefore call the settings functions here without deadlocking on the non-recursive mutex.
    BackdropSource source;
    {
        std::lock_guard<std::mutex> lock(settingsMutex());
        source = backdrop();
    }
    if (source) {
        Bitmap under;
        under.width = bitmap.width;
        under.height = bitmap.height;
        under.rgba = bitmap.rgba;
        // A backdrop is kept only if the source returns true and leaves the size and buffer length
        // unchanged. Otherwise the black start remains.
        if (source(under) && under.width == bitmap.width && under.height == bitmap.height &&
            under.rgba.size() == bitmap.rgba.size()) {
            bitmap.rgba = std::move(under.rgba);
        }
    }
    Canvas canvas(bitmap, scale);
    ImageCache images;
    // Drawing starts at the root's own top-left, ignoring where the root sits in its superview,
    // and clips to the whole bitmap.
    drawView(canvas, images, *view, Point(0, 0), canvas.bounds(), 1.0f);
    return bitmap;
}

} // namespace ui
} // namespace host
