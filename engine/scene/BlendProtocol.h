#pragma once
// BlendProtocol: the blend-function interface of the nodes that draw with
// blending (sprites, batch and atlas nodes, colour layers, draw nodes). It is
// carried as a second base after Node.

#include "engine/core/BlendFunc.h"

namespace e2d {

class BlendProtocol {
public:
    virtual ~BlendProtocol() = default;

    virtual void setBlendFunc(const BlendFunc& blendFunc) = 0;
    virtual const BlendFunc& getBlendFunc() const = 0;
};

} // namespace e2d
