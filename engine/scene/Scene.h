#pragma once
// Scene: the root node that the director runs. It ignores its anchor point
// for its position, anchors at its centre and takes the window size as its
// content size. create() answers an autoreleased scene. Main thread only.

#include "engine/scene/Node.h"

namespace e2d {

class Scene : public Node {
public:
    // Autoreleased; null when init fails.
    static Scene* create();

    ~Scene() override;

    // "<Scene | tag = %d>".
    std::string getDescription() const override;
    // Content size = the director's window size.
    bool init() override;

protected:
    Scene();
};

} // namespace e2d
