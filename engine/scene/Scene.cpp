/*
 * Builds the root node, its default camera and a projection-change listener in the constructor,
 * then draws the whole tree once per visible camera in render. The default camera is both a child
 * and separately retained. That lets removeAllChildrenWithCleanup put it back, and the destructor
 * releases it. Each pass sets the visiting camera, swaps in its projection matrix, visits the tree
 * and flushes the renderer.
 */
#include "engine/scene/Scene.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/core/StringUtils.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Director.h"

namespace e2d {

Scene::Scene()
{
    _ignoreAnchorPointForPosition = true;
    setAnchorPoint(Vec2(0.5f, 0.5f));

    _defaultCamera = Camera::create();
    // Retained before addChild so the scene keeps its own reference even after the camera leaves
    // the tree.
    E2D_SAFE_RETAIN(_defaultCamera);
    addChild(_defaultCamera);

    _event = _eventDispatcher->addCustomEventListener(Director::EVENT_PROJECTION_CHANGED,
                                                      [this](EventCustom* event) { onProjectionChanged(event); });
    // Retained so the destructor can still remove and release the listener.
    _event->retain();
}

Scene::~Scene()
{
    _eventDispatcher->removeEventListener(_event);
    E2D_SAFE_RELEASE(_event);
    E2D_SAFE_RELEASE(_defaultCamera);
}

Scene* Scene::create()
{
    return initAndAutorelease(new Scene());
}

std::string Scene::getDescription() const
{
    return StringUtils::format("<Scene | tag = %d>", _tag);
}

bool Scene::init()
{
    setContentSize(_director->getWinSize());
    return true;
}

void Scene::removeAllChildrenWithCleanup(bool cleanup)
{
    Node::removeAllChildrenWithCleanup(cleanup);
    if (_defaultCamera) {
        // Re-added because the base call detached it; the pointer is still valid through the
        // scene's own retain.
        addChild(_defaultCamera);
    }
}

void Scene::onProjectionChanged(EventCustom* event)
{
    if (_defaultCamera) {
        _defaultCamera->initDefault();
    }
}

void Scene::render(Renderer* renderer)
{
    // Read once; every camera pass visits under the same scene transform.
    const Mat4& transform = getNodeToParentTransform();

    // One pass: the camera's view-projection on the projection stack, the
    // scene visited under it, the queue drawn.
    auto drawPass = [&](const Camera* camera) {
        // Set before visit so nodes that test against the visiting camera see this one.
        Camera::setVisitingCamera(camera);
        // The push and the pop bracket each pass, so the projection is restored after every
        // camera.
        _director->pushMatrix(MatrixStackType::PROJECTION);
        _director->loadMatrix(MatrixStackType::PROJECTION, camera->getViewProjectionMatrix());
        visit(renderer, transform, 0);
        // Flushed per camera so each pass's queue draws under its own projection.
        renderer->render();
        _director->popMatrix(MatrixStackType::PROJECTION);
    };

    // The default camera's pass is drawn last, on top of the others.
    const Camera* defaultCamera = nullptr;
    // By index: a pass may add or remove cameras.
    for (size_t i = 0; i < _cameras.size(); ++i) {
        const Camera* camera = _cameras[i];
        if (!camera->isVisible()) {
            continue;
        }
        // Only the last visible camera with the default flag is kept; an earlier one gets no pass
        // at all.
        if (camera->getCameraFlag() == Camera::DEFAULT_FLAG) {
            defaultCamera = camera;
            continue;
        }
        drawPass(camera);
    }
    if (defaultCamera) {
        drawPass(defaultCamera);
    }
    // Cleared so code running after render sees no visiting camera.
    Camera::setVisitingCamera(nullptr);
}

} // namespace e2d
