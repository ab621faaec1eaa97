#pragma once
// spine::SkeletonRenderer: a scene-graph node that shows a skeleton of the
// kit. It owns one spSkeleton built on the data it was created with (and
// holds a reference to that data) and draws, in the skeleton's drawing
// order, the region attachment of every slot from its bone's current world
// transform, in the node's space. It never poses the skeleton or updates
// its world transforms itself: its owner does, before the frame is drawn.
//
// Colour: each region is tinted by its slot's colour and by the node's
// displayed colour and opacity. Page images are loaded through the
// director's texture cache the first time a region of theirs is drawn (a
// missing one is logged once and its regions are skipped). Regions of one
// page that follow each other in drawing order are drawn in one command.
// Blend: the node's blend function once one has been set, else the one that
// suits each page (premultiplied or not).
//
// Reference counted like every node; create() answers it autoreleased.
// Main thread only.

#include "engine/core/BlendFunc.h"
#include "engine/render/QuadVertex.h"
#include "engine/scene/BlendProtocol.h"
#include "engine/scene/Node.h"
#include "host/skeleton/spSkeleton.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace e2d {
class Texture2D;
class TrianglesCommand;
} // namespace e2d

namespace spine {

class SkeletonRenderer : public e2d::Node, public e2d::BlendProtocol {
public:
    // Autoreleased; null for null data.
    static SkeletonRenderer* createWithData(spSkeletonData* data);

    ~SkeletonRenderer() override;

    spSkeleton* getSkeleton() const { return _skeleton.get(); }

    void draw(e2d::Renderer* renderer, const e2d::Mat4& transform, uint32_t flags) override;

    void setBlendFunc(const e2d::BlendFunc& blendFunc) override;
    const e2d::BlendFunc& getBlendFunc() const override { return _blendFunc; }

protected:
    SkeletonRenderer();
    // The skeleton in its setup pose with its world transforms computed.
    bool initWithData(spSkeletonData* data);

private:
    // The page's texture (loaded once and retained); null when it cannot be loaded.
    e2d::Texture2D* pageTexture(const std::string& image);

    std::unique_ptr<spSkeleton> _skeleton;
    e2d::BlendFunc _blendFunc = e2d::BlendFunc::ALPHA_PREMULTIPLIED;
    bool _blendFuncSet = false;
    std::unordered_map<std::string, e2d::Texture2D*> _pageTextures;
    // The last frame's geometry: the commands point into it until it is rendered.
    std::vector<e2d::QuadVertex> _vertices;
    std::vector<uint16_t> _indices;
    std::vector<std::unique_ptr<e2d::TrianglesCommand>> _commands;
};

} // namespace spine
