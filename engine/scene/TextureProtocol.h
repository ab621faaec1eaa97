#pragma once
// TextureProtocol: the texture interface of the nodes that draw one texture
// (sprites, batch and atlas nodes), on top of their blend function. Carried
// as a second base after Node.

#include "engine/scene/BlendProtocol.h"

namespace e2d {

class Texture2D;

class TextureProtocol : public BlendProtocol {
public:
    // Not retained by the caller; the node holds its own reference.
    virtual Texture2D* getTexture() const = 0;
    virtual void setTexture(Texture2D* texture) = 0;
};

} // namespace e2d
