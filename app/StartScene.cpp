/*
 * Draws the start scene only by clearing, with no geometry. Each draw queues a custom render
 * command, and when the renderer runs it, paint clears the whole view to a time-derived colour. It
 * then clears a scissored square whose position sweeps from left to right. update adds up the
 * elapsed seconds that paint reads, so the picture changes only while the scene's update is
 * scheduled.
 */
#include "app/StartScene.h"

#include "engine/platform/GLView.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"

#include <GLES2/gl2.h>

#include <cmath>

namespace {

// One sweep of the box across the window.
constexpr float kSweepSeconds = 4.0f;
// How fast the background's hue drifts (radians per second).
constexpr float kHueSpeed = 0.7f;

} // namespace

StartScene* StartScene::create()
{
    return e2d::initAndAutorelease(new StartScene());
}

bool StartScene::init()
{
    if (!Scene::init()) {
        return false;
    }
    scheduleUpdate();
    return true;
}

void StartScene::update(float delta)
{
    Scene::update(delta);
    _elapsed += delta;
}

void StartScene::draw(e2d::Renderer* renderer, const e2d::Mat4& transform, uint32_t flags)
{
    _command.init(_globalZOrder, transform, flags);
    // The command is a member, so it lives as long as the scene the lambda points at.
    _command.func = [this] { paint(); };
    renderer->addCommand(&_command);
}

void StartScene::paint()
{
    // A dim background that drifts through the hues.
    const float phase = _elapsed * kHueSpeed;
    // Each channel swings 0.1 around its base, with phases about a third of a turn apart.
    glClearColor(0.15f + 0.1f * std::sin(phase), 0.15f + 0.1f * std::sin(phase + 2.1f),
                 0.25f + 0.1f * std::sin(phase + 4.2f), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    e2d::Director* director = e2d::Director::getInstance();
    e2d::GLView* view = director->getOpenGLView();
    // Without a GL view only the background is cleared.
    if (!view) {
        return;
    }
    const e2d::Size win = director->getWinSize();
    const float side = win.height / 4;
    // For example, at 6 s, fmod(1.5, 1) is 0.5; in a 1024×768 window, side is 192 and x is 416.
    const float x = std::fmod(_elapsed / kSweepSeconds, 1.0f) * (win.width - side);
    const float y = (win.height - side) / 2;
    glEnable(GL_SCISSOR_TEST);
    view->setScissorInPoints(x, y, side, side);
    glClearColor(1.0f, 0.8f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}
