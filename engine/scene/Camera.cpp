/*
 * Keeps a camera node's projection, view and view-projection matrices. initDefault sets the
 * projection from the director, lookAt turns the node, and the view is derived lazily from the
 * node-to-world transform. The cached matrices are mutable so the const getters can refresh them,
 * and dirty flags tie the view to the view-projection product. setScene, called from onEnter and
 * onExit, keeps the camera in at most one scene's camera list.
 */
#include "engine/scene/Camera.h"

#include "engine/core/Quaternion.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace e2d {

namespace {

constexpr float kRadiansToDegrees = 57.29578f;

} // namespace

const Camera* Camera::s_visitingCamera = nullptr;

Camera::Camera() = default;

Camera::~Camera() = default;

Camera* Camera::create()
{
    auto* camera = new Camera();
    camera->initDefault();
    camera->autorelease();
    return camera;
}

bool Camera::initDefault()
{
    const Size size = _director->getWinSize();
    switch (_director->getProjection()) {
    case Director::PROJECTION_3D: {
        const float zEye = _director->getZEye();
        _fieldOfView = Director::kFieldOfView;
        // For a 960 × 640 window this is 1.5. The far plane lies half the window height beyond the
        // eye's distance.
        _aspectRatio = size.width / size.height;
        _nearPlane = Director::kNearPlane3D;
        _farPlane = zEye + size.height / 2;
        Mat4::createPerspective(_fieldOfView, _aspectRatio, _nearPlane, _farPlane, &_projection);
        _viewProjectionDirty = true;
        _frustumDirty = true;
        setPosition3D(Vec3(size.width / 2, size.height / 2, zEye));
        lookAt(Vec3(size.width / 2, size.height / 2, 0), Vec3(0, 1, 0));
        break;
    }
    case Director::PROJECTION_2D:
        _zoom[0] = size.width;
        _zoom[1] = size.height;
        _nearPlane = -Director::kDepth2D;
        _farPlane = Director::kDepth2D;
        Mat4::createOrthographicOffCenter(0, _zoom[0], 0, _zoom[1], _nearPlane, _farPlane, &_projection);
        _viewProjectionDirty = true;
        _frustumDirty = true;
        setPosition3D(Vec3(0, 0, 0));
        setRotation3D(Vec3(0, 0, 0));
        break;
    default:
        break; // custom: the caller sets the camera up
    }
    return true;
}

void Camera::lookAt(const Vec3& target, const Vec3& up)
{
    Vec3 upAxis = up;
    upAxis.normalize();
    // The z axis points from the target to the eye, so the camera looks along its negative z. With
    // the default 3D eye (w/2, h/2, zEye) and target (w/2, h/2, 0), z is (0, 0, 1), x comes out
    // (1, 0, 0) and y (0, 1, 0). That is the identity rotation, so all three angles are 0.
    Vec3 zAxis = getPosition3D() - target;
    zAxis.normalize();
    Vec3 xAxis;
    Vec3::cross(upAxis, zAxis, &xAxis);
    xAxis.normalize();
    Vec3 yAxis;
    // Recomputing y from z and x makes the basis orthogonal even when `up` is not perpendicular to
    // the view direction.
    Vec3::cross(zAxis, xAxis, &yAxis);
    yAxis.normalize();

    Mat4 rotation;
    rotation.m[0] = xAxis.x;
    rotation.m[1] = xAxis.y;
    rotation.m[2] = xAxis.z;
    rotation.m[3] = 0;
    rotation.m[4] = yAxis.x;
    rotation.m[5] = yAxis.y;
    rotation.m[6] = yAxis.z;
    rotation.m[7] = 0;
    rotation.m[8] = zAxis.x;
    rotation.m[9] = zAxis.y;
    rotation.m[10] = zAxis.z;
    rotation.m[11] = 0;
    Quaternion q;
    Quaternion::createFromRotationMatrix(rotation, &q);

    // Euler angles of the quaternion, the z angle negated as the node's
    // rotation expects it.
    const float rotX = std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    // The clamp stops rounding just beyond ±1 from making asin return NaN.
    const float rotY = std::asin(std::clamp(2.0f * (q.w * q.y - q.z * q.x), -1.0f, 1.0f));
    const float rotZ = -std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    setRotation3D(Vec3(rotX * kRadiansToDegrees, rotY * kRadiansToDegrees, rotZ * kRadiansToDegrees));
}

const Mat4& Camera::getViewMatrix() const
{
    const Mat4 viewInv = getNodeToWorldTransform();
    // A bitwise compare: only a changed transform recomputes the inverse and marks the
    // view-projection and frustum stale.
    if (std::memcmp(viewInv.m, _viewInv.m, sizeof(viewInv.m)) != 0) {
        _viewProjectionDirty = true;
        _frustumDirty = true;
        _viewInv = viewInv;
        _view = viewInv.getInversed();
    }
    return _view;
}

const Mat4& Camera::getViewProjectionMatrix() const
{
    // Called for its side effect, which sets the dirty flag when the camera has moved.
    getViewMatrix();
    if (_viewProjectionDirty) {
        _viewProjectionDirty = false;
        Mat4::multiply(_projection, _view, &_viewProjection);
    }
    return _viewProjection;
}

float Camera::getDepthInView(const Mat4& transform) const
{
    const Mat4 camWorldMat = getNodeToWorldTransform();
    const Mat4 viewMat = camWorldMat.getInversed();
    // Only the z row of the view matrix is needed, applied to the transform's translation. The
    // result is negated so that points in front of the camera give a positive depth.
    return -(viewMat.m[2] * transform.m[12] + viewMat.m[6] * transform.m[13] + viewMat.m[10] * transform.m[14] +
             viewMat.m[14]);
}

void Camera::setScene(Scene* scene)
{
    if (_scene == scene) {
        return;
    }
    if (_scene) {
        auto& cameras = _scene->_cameras;
        // The camera leaves the old scene's list first; the find below keeps it from being listed
        // twice.
        cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
        _scene = nullptr;
    }
    if (scene) {
        _scene = scene;
        auto& cameras = scene->_cameras;
        if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) {
            cameras.push_back(this);
        }
    }
}

void Camera::onEnter()
{
    if (!_scene) {
        if (Scene* scene = Node::getScene()) {
            setScene(scene);
        }
    }
    Node::onEnter();
}

void Camera::onExit()
{
    setScene(nullptr);
    Node::onExit();
}

} // namespace e2d
