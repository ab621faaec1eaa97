/*
 * Device's static services: the accelerometer's switch and rate go to the shared
 * AccelerometerDispatcher, and text bitmaps come from drawSystemFontText within a side bound that
 * the GPU's maximum texture size can lower.
 */
#include "engine/platform/Device.h"

#include "engine/core/Configuration.h"
#include "engine/platform/AccelerometerDispatcher.h"
#include "engine/platform/FontDefinition.h"
#include "engine/platform/linux/SystemFontText.h"

#include <algorithm>

namespace e2d {

void Device::setAccelerometerEnabled(bool isEnabled)
{
    AccelerometerDispatcher::getInstance()->setAccelerometerEnabled(isEnabled);
}

void Device::setAccelerometerInterval(float interval)
{
    AccelerometerDispatcher::getInstance()->setAccelerometerInterval(interval);
}

Data Device::getTextureDataForText(const char* text, const FontDefinition& textDefinition, int alignment,
                                   int& width, int& height, bool& hasPremultipliedAlpha)
{
    // A bitmap becomes a texture: no side may exceed what the GPU takes
    // (known once the GPU facts are gathered).
    int maxSide = kMaxTextBitmapSide;
    // Example: a maximum of 4096 lowers the bound from 32767 to 4096; zero or a negative answer
    // leaves 32767.
    const int maxTextureSize = Configuration::getInstance()->getMaxTextureSize();
    if (maxTextureSize > 0) {
        maxSide = std::min(maxSide, maxTextureSize);
    }
    Data data = drawSystemFontText(text, textDefinition, alignment, maxSide, width, height);
    // hasPremultipliedAlpha is written only on success, so a failed draw leaves the caller's
    // value.
    if (!data.isNull()) {
        hasPremultipliedAlpha = true;
    }
    return data;
}

} // namespace e2d
