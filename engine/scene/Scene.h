#pragma once
// Scene: the root node that the director runs. It ignores its anchor point
// for its position, anchors at its centre and takes the window size as its
// content size. It renders itself once per visible camera: the extra cameras
// first, in registration order, then its default camera, which it creates
// and re-initialises whenever the director's projection changes.
// create() answers an autoreleased scene. Main thread only.

#include "engine/render/SceneLight.h"
#include "engine/scene/Node.h"

#include <vector>

namespace e2d {

class Camera;
class EventCustom;
class EventListenerCustom;
class Renderer;

class Scene : public Node {
public:
    // Autoreleased; null when init fails.
    static Scene* create();

    ~Scene() override;

    // "<Scene | tag = %d>".
    std::string getDescription() const override;
    // Content size = the director's window size.
    bool init() override;

    // Visits the scene under each visible camera and renders the queue after
    // each pass; the default camera's pass comes last.
    virtual void render(Renderer* renderer);

    // The cameras registered with the scene, in registration order (not owned).
    const std::vector<Camera*>& getCameras() const { return _cameras; }
    // The camera the scene made; a child of the scene, which also keeps a
    // reference of its own, so the pointer stays good when the camera is
    // taken out of the tree.
    Camera* getDefaultCamera() const { return _defaultCamera; }
    // The lights the mesh commands read; the scene itself never changes them.
    std::vector<SceneLight>& getLights() { return _lights; }
    const std::vector<SceneLight>& getLights() const { return _lights; }

    // Removes every child but the default camera, which stays (a scene
    // without it would draw nothing).
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // Re-initialises the default camera from the director's projection.
    void onProjectionChanged(EventCustom* event);

protected:
    friend class Camera;

    Scene();

    std::vector<Camera*> _cameras;
    Camera* _defaultCamera = nullptr; // retained
    EventListenerCustom* _event = nullptr; // retained
    std::vector<SceneLight> _lights;
};

} // namespace e2d
