/*
 * Answers whether a texture has premultiplied alpha; null counts as not.
 */
#include "engine/scene/TextureProtocol.h"

#include "engine/render/Texture2D.h"

namespace e2d {

bool TextureProtocol::isPremultiplied(const Texture2D* texture)
{
    return texture && texture->hasPremultipliedAlpha();
}

} // namespace e2d
