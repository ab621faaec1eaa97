/*
 * Converts between the byte and float colour types and defines the nine named colours of each
 * type. Conversions from bytes to floats divide each channel by 255; conversions from floats to
 * bytes go through toByte, which keeps the result inside the byte range.
 */
#include "engine/core/Color.h"

namespace e2d {

namespace {

// Multiplies by 255 and truncates toward zero; channels outside 0 ... 1 (and
// NaN) are held to the byte range instead of overflowing the conversion.
uint8_t toByte(float channel)
{
    float scaled = channel * 255.0f;
    // Written as a negated test so that NaN, which compares false with everything, also goes to 0
    // with the negative values.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    // For example, 0.5 gives 127.5 and truncates to 127, while 1.2 gives 306 and is held at 255.
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

float toFloat(uint8_t channel)
{
    return channel / 255.0f;
}

} // namespace

// All constant-initialised, so usable from other static initialisers.
const Color3B Color3B::WHITE(255, 255, 255);
const Color3B Color3B::YELLOW(255, 255, 0);
const Color3B Color3B::GREEN(0, 255, 0);
const Color3B Color3B::BLUE(0, 0, 255);
const Color3B Color3B::RED(255, 0, 0);
const Color3B Color3B::MAGENTA(255, 0, 255);
const Color3B Color3B::BLACK(0, 0, 0);
const Color3B Color3B::ORANGE(255, 127, 0);
const Color3B Color3B::GRAY(166, 166, 166);

const Color4B Color4B::WHITE(255, 255, 255, 255);
const Color4B Color4B::YELLOW(255, 255, 0, 255);
const Color4B Color4B::GREEN(0, 255, 0, 255);
const Color4B Color4B::BLUE(0, 0, 255, 255);
const Color4B Color4B::RED(255, 0, 0, 255);
const Color4B Color4B::MAGENTA(255, 0, 255, 255);
const Color4B Color4B::BLACK(0, 0, 0, 255);
const Color4B Color4B::ORANGE(255, 127, 0, 255);
const Color4B Color4B::GRAY(166, 166, 166, 255);

const Color4F Color4F::WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const Color4F Color4F::YELLOW(1.0f, 1.0f, 0.0f, 1.0f);
const Color4F Color4F::GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const Color4F Color4F::BLUE(0.0f, 0.0f, 1.0f, 1.0f);
const Color4F Color4F::RED(1.0f, 0.0f, 0.0f, 1.0f);
const Color4F Color4F::MAGENTA(1.0f, 0.0f, 1.0f, 1.0f);
const Color4F Color4F::BLACK(0.0f, 0.0f, 0.0f, 1.0f);
const Color4F Color4F::ORANGE(1.0f, 0.5f, 0.0f, 1.0f);
const Color4F Color4F::GRAY(0.65f, 0.65f, 0.65f, 1.0f);

// The alpha byte is dropped.
Color3B::Color3B(const Color4B& color) : r(color.r), g(color.g), b(color.b) {}

Color3B::Color3B(const Color4F& color) : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b)) {}

Color4B::Color4B(const Color4F& color)
    : r(toByte(color.r)), g(toByte(color.g)), b(toByte(color.b)), a(toByte(color.a))
{
}

// The alpha argument is used as given, not divided by 255, because it is already a float in the 0
// ... 1 range.
Color4F::Color4F(const Color3B& color, float alpha)
    : r(toFloat(color.r)), g(toFloat(color.g)), b(toFloat(color.b)), a(alpha)
{
}

Color4F::Color4F(const Color4B& color)
    : r(toFloat(color.r)), g(toFloat(color.g)), b(toFloat(color.b)), a(toFloat(color.a))
{
}

} // namespace e2d
