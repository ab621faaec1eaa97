#pragma once
// SceneLight: one light of the running scene as the mesh command reads it to
// feed the lit built-in programs. The scene fills its list; nothing in the
// engine itself creates lights. A plain value type.

#include "engine/core/Color.h"
#include "engine/core/Mat4.h"
#include "engine/core/Vec3.h"

#include <cstdint>

namespace e2d {

enum class LightType {
    DIRECTIONAL = 0,
    POINT = 1,
    SPOT = 2,
    AMBIENT = 3,
};

struct SceneLight {
    LightType type = LightType::AMBIENT;
    bool enabled = true;
    // Lights whose flag shares a bit with a mesh command's light mask light it.
    uint32_t lightFlag = 1;
    float intensity = 1.0f;
    Color3B color = Color3B::WHITE;
    // Point and spot lights: the distance at which the light fades out (points).
    float range = 0.0f;
    // Spot lights: cosines of the inner and outer cone angles.
    float innerAngleCos = 1.0f;
    float outerAngleCos = 0.0f;
    // The light node's node-to-world transform.
    Mat4 nodeToWorld;

    // Directional and spot lights: the negated third column of the transform.
    Vec3 getDirectionInWorld() const { return Vec3(-nodeToWorld.m[8], -nodeToWorld.m[9], -nodeToWorld.m[10]); }
    // Point and spot lights: the translation of the transform.
    Vec3 getPositionInWorld() const { return Vec3(nodeToWorld.m[12], nodeToWorld.m[13], nodeToWorld.m[14]); }
};

} // namespace e2d
