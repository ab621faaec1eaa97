#pragma once
// Camera: a node that supplies the view-projection matrix under which a
// scene is drawn. Every scene makes a default camera that reproduces the
// director's projection (re-initialised whenever the projection changes);
// further cameras added to a scene draw it again, before the default
// camera's pass. A node is drawn in a camera's pass when its camera mask
// shares a bit with the camera's flag. A camera joins its scene's camera list
// when it enters a running tree inside that scene and leaves it on exit.
// create() answers an autoreleased camera. Main thread only.

#include "engine/core/Mat4.h"
#include "engine/core/Vec3.h"
#include "engine/scene/Node.h"

namespace e2d {

class Scene;

// A plane: points p with normal · p + distance = 0.
struct Plane {
    Vec3 normal = Vec3(0, 0, 1);
    float distance = 0.0f;
};

// Six clipping planes (left, right, bottom, top, near, far) and whether the
// near and far planes clip.
struct Frustum {
    Plane planes[6];
    bool clipZ = true;
};

class Camera : public Node {
public:
    // The flag of a scene's default camera.
    static constexpr unsigned short DEFAULT_FLAG = 1;

    // Autoreleased; initialised from the director's projection.
    static Camera* create();
    // The camera whose pass Scene::render is drawing, or null outside a pass.
    static const Camera* getVisitingCamera() { return s_visitingCamera; }
    static void setVisitingCamera(const Camera* camera) { s_visitingCamera = camera; }

    ~Camera() override;

    // Sets the projection from the director's window size and projection:
    // a 60° perspective with the eye at (w/2, h/2, zEye) looking at the
    // window's centre (3D), or an orthographic box over the window at the
    // origin (2D). A custom projection changes nothing. Answers true.
    bool initDefault();

    // Turns the camera (its 3D rotation, degrees) to look at `target`; the
    // position stays.
    virtual void lookAt(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));

    // The inverse of the camera's node-to-world transform (recomputed when
    // the camera moved).
    const Mat4& getViewMatrix() const;
    // projection · view, recomputed when either changed.
    const Mat4& getViewProjectionMatrix() const;
    const Mat4& getProjectionMatrix() const { return _projection; }
    // Distance in front of the camera of the transform's origin.
    float getDepthInView(const Mat4& transform) const;

    unsigned short getCameraFlag() const { return _cameraFlag; }
    void setCameraFlag(unsigned short flag) { _cameraFlag = flag; }
    // Moves the camera to another scene's camera list (null: to none).
    void setScene(Scene* scene);

    float getFOV() const { return _fieldOfView; }
    float getNearPlane() const { return _nearPlane; }
    float getFarPlane() const { return _farPlane; }
    float getZoomX() const { return _zoom[0]; }
    float getZoomY() const { return _zoom[1]; }
    float getAspectRatio() const { return _aspectRatio; }
    const Frustum& getFrustum() const { return _frustum; }
    bool isFrustumDirty() const { return _frustumDirty; }

    void onEnter() override;
    void onExit() override;

protected:
    Camera();

    Scene* _scene = nullptr; // not retained
    Mat4 _projection;
    mutable Mat4 _view;
    mutable Mat4 _viewInv;
    mutable Mat4 _viewProjection;
    float _fieldOfView = 0.0f;
    float _zoom[2] = {0.0f, 0.0f};
    float _aspectRatio = 0.0f;
    float _nearPlane = 0.0f;
    float _farPlane = 0.0f;
    mutable bool _viewProjectionDirty = true;
    unsigned short _cameraFlag = DEFAULT_FLAG;
    Frustum _frustum;
    mutable bool _frustumDirty = true;

    static const Camera* s_visitingCamera;
};

} // namespace e2d
