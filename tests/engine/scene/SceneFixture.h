#pragma once
// The fixture of the scene-graph tests: a fresh director per test, a helper
// that makes a scene the running one, and a ref listener that records the
// engine hook's node calls.

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Ref.h"
#include "engine/scene/Action.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d {
namespace test {

// An action that lasts 100 s: it keeps running through any test (autoreleased).
class Forever : public ActionInterval {
public:
    static Forever* create()
    {
        auto* action = new Forever();
        action->initWithDuration(100.0f);
        action->autorelease();
        return action;
    }
};

inline void drainPool()
{
    PoolManager::getInstance()->getCurrentPool()->clear();
}

class SceneFixture : public ::testing::Test {
protected:
    SceneFixture() : director(Director::getInstance()) {}
    // Before the test's own members go: dying nodes may still write to them.
    void TearDown() override
    {
        drainPool();
        Director::destroyInstance();
        drainPool();
    }

    // A new scene made the running one, entered like the director's switch does.
    Scene* runScene()
    {
        Scene* scene = Scene::create();
        director->runWithScene(scene);
        director->setNextScene();
        return scene;
    }

    // A node with a name (autoreleased).
    static Node* named(const std::string& name)
    {
        Node* node = Node::create();
        node->setName(name);
        return node;
    }

    Director* director;
};

// Records the engine hook's node calls as "enter:name", "exit:name",
// "update:name"; installed for its lifetime. The scenes' default cameras
// enter and exit with them but are not what these tests watch.
struct HookRecorder : RefListener {
    HookRecorder() { s_refListener = this; }
    ~HookRecorder() { s_refListener = nullptr; }
    void onRefDestroy(Ref*) override {}
    void onNodeEnter(Node* node) override { record("enter:", node); }
    void onNodeExit(Node* node) override { record("exit:", node); }
    void onNodeUpdate(Node* node, float) override { record("update:", node); }
    void record(const char* what, Node* node)
    {
        if (!dynamic_cast<Camera*>(node)) {
            calls.push_back(what + node->getName());
        }
    }
    std::vector<std::string> calls;
};

} // namespace test
} // namespace e2d
