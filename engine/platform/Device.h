#pragma once
// Device: the few services the engine asks of the machine itself -- the
// accelerometer (switched on and off, and its rate) and drawing a string with
// the system's fonts into an RGBA bitmap, from which Texture2D::initWithString
// makes text textures. Static operations only. The accelerometer calls may
// come from any thread; text is drawn on the caller's thread (the main thread).

#include "engine/core/Data.h"

namespace e2d {

struct FontDefinition;

class Device {
public:
    // Largest bitmap side the text renderer makes (sides travel as 16-bit values).
    static constexpr int kMaxTextBitmapSide = 32767;

    // Starts or stops the motion sensor's samples (AccelerometerDispatcher).
    static void setAccelerometerEnabled(bool isEnabled);
    // Seconds between samples.
    static void setAccelerometerInterval(float interval);

    // Draws `text` as `textDefinition` says (sizes already in pixels) into a
    // premultiplied RGBA8888 bitmap, rows from the top. `alignment` is the
    // one-byte code: high nibble vertical (1 top, 2 bottom, 3 centre), low
    // nibble horizontal (1 left, 2 right, 3 centre). The bitmap is the box
    // where the box is larger than the text, else the text's measured size,
    // grown by ceil(strokeSize) on every side when stroked. A side above the
    // maximum texture size (or 32767) fails. Answers the bytes and sets width,
    // height and hasPremultipliedAlpha (true); on failure (null text, no usable
    // font, refused size) answers an empty Data and leaves them untouched.
    static Data getTextureDataForText(const char* text, const FontDefinition& textDefinition, int alignment,
                                      int& width, int& height, bool& hasPremultipliedAlpha);
};

} // namespace e2d
