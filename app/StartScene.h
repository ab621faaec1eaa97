#pragma once
// StartScene: what the executable shows until a game's scripts run: a
// background whose colour drifts slowly and a box sweeping across the window
// once every four seconds, both drawn by clearing (the whole view, then a
// scissored square), so a glance shows that frames and time advance.
// create() answers an autoreleased scene. Main thread only.

#include "engine/render/CustomCommand.h"
#include "engine/scene/Scene.h"

class StartScene : public e2d::Scene {
public:
    static StartScene* create();

    // Schedules the per-frame update.
    bool init() override;
    void update(float delta) override;
    void draw(e2d::Renderer* renderer, const e2d::Mat4& transform, uint32_t flags) override;

private:
    StartScene() = default;
    void paint();

    float _elapsed = 0.0f; // seconds
    e2d::CustomCommand _command;
};
