#pragma once
// DirectorCanvas: draws scene-graph nodes into the current GL context the way
// the director's frame does it (visit into a renderer, render), with the
// director's matrix stacks set for a width x height window: an orthographic
// projection with the origin at the bottom left and an identity model-view.
// Needs a current GL context and the director; it makes a renderer of its
// own and, when it goes, drops the GL program caches built on the context.

#include "engine/render/Renderer.h"

#include <memory>

namespace e2d {
class Node;
}

namespace e2d::test {

class DirectorCanvas {
public:
    DirectorCanvas(int width, int height);
    ~DirectorCanvas();
    DirectorCanvas(const DirectorCanvas&) = delete;
    DirectorCanvas& operator=(const DirectorCanvas&) = delete;

    // Clears colour and depth to transparent black.
    void clear();
    // Visits `root` (as the root of a tree) and renders the queued commands.
    void draw(Node* root);

    Renderer& renderer() { return *_renderer; }

private:
    std::unique_ptr<Renderer> _renderer;
};

} // namespace e2d::test
