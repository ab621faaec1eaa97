#pragma once
// TextureProtocol: the texture interface of the nodes that draw one texture
// (sprites, batch and atlas nodes), on top of their blend function. Carried
// as a second base after Node.

#include "engine/scene/BlendProtocol.h"

namespace e2d {

class Texture2D;

class TextureProtocol : public BlendProtocol {
public:
    // Whether a texture's colours are premultiplied by alpha: such textures
    // blend with BlendFunc::ALPHA_PREMULTIPLIED and opacity-modify-RGB on,
    // others (and no texture) with ALPHA_NON_PREMULTIPLIED and it off.
    static bool isPremultiplied(const Texture2D* texture);
    static const BlendFunc& blendFuncFor(bool premultiplied)
    {
        return premultiplied ? BlendFunc::ALPHA_PREMULTIPLIED : BlendFunc::ALPHA_NON_PREMULTIPLIED;
    }

    // Not retained by the caller; the node holds its own reference.
    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

} // namespace e2d
