/*
 * Supplies a shared fixture for the physics tests: WorldTest owns a phWorld, and its helpers
 * create bodies from defs, attach one fixture each, and step the world with fixed iteration
 * counts. RecordingListener counts every contact callback, keeps the latest post-solve impulses,
 * and lets a test decide each BeginContact through onBegin.
 */
#pragma once
// A small world fixture for the dynamics tests: a world with gravity, helpers
// to add boxes and circles, and a listener that records every callback.

#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phEdgeShape.h"
#include "physics/collision/shapes/phPolygonShape.h"
#include "physics/dynamics/contacts/phContact.h"
#include "physics/dynamics/phWorld.h"
#include "physics/dynamics/phWorldCallbacks.h"
#include "tests/physics/PhysicsTestSupport.h"

#include <functional>
#include <memory>

namespace phtest {

constexpr float kStep = 1.0f / 60.0f;

struct RecordingListener : phContactListener {
    bool BeginContact(phContact* contact) override
    {
        ++begins;
        // When onBegin is not set, every contact is accepted.
        return onBegin ? onBegin(contact) : true;
    }
    void EndContact(phContact*) override { ++ends; }
    void PreSolve(phContact*, const phManifold*) override { ++preSolves; }
    void PostSolve(phContact*, const phContactImpulse* impulse) override
    {
        ++postSolves;
        // Only the latest impulse is kept, overwritten on every PostSolve.
        lastImpulse = *impulse;
    }

    std::function<bool(phContact*)> onBegin;
    int begins = 0, ends = 0, preSolves = 0, postSolves = 0;
    phContactImpulse lastImpulse{};
};

class WorldTest : public ::testing::Test {
protected:
    // The default gravity is (0, −10), and subclasses pass zero gravity for tests where it would
    // get in the way.
    explicit WorldTest(phVec2 gravity = phVec2(0.0f, -10.0f)) : world(std::make_unique<phWorld>(gravity)) {}

    phBody* AddBody(phBodyType type, phVec2 position, float angle = 0.0f)
    {
        phBodyDef def;
        def.type = type;
        def.position = position;
        def.angle = angle;
        return world->CreateBody(&def);
    }

    // The defaults are density 1, friction 0.6, restitution 0 and sensor off.
    phFixture* AddShape(phBody* body, const phShape& shape, float density = 1.0f, float friction = 0.6f,
                        float restitution = 0.0f, bool sensor = false)
    {
        phFixtureDef def;
        def.shape = &shape;
        def.density = density;
        def.friction = friction;
        def.restitution = restitution;
        def.isSensor = sensor ? 1 : 0;
        return body->CreateFixture(&def);
    }

    phBody* AddBox(phBodyType type, phVec2 position, float hx, float hy, float density = 1.0f)
    {
        phBody* body = AddBody(type, position);
        phPolygonShape box;
        box.SetAsBox(hx, hy);
        AddShape(body, box, density);
        return body;
    }

    phBody* AddCircle(phBodyType type, phVec2 position, float radius, float density = 1.0f)
    {
        phBody* body = AddBody(type, position);
        phCircleShape circle;
        circle.m_radius = radius;
        AddShape(body, circle, density);
        return body;
    }

    // A static ground whose top is at y = 0.
    phBody* AddGround(float halfWidth = 20.0f) { return AddBox(ph_staticBody, phVec2(0, -1), halfWidth, 1.0f); }

    void Step(int count = 1, float dt = kStep)
    {
        for (int i = 0; i < count; ++i) {
            // Every step uses the same iteration counts, 8 and 3.
            world->Step(dt, 8, 3);
        }
    }

    // Tests may replace this world, and the bodies from the old world go with it.
    std::unique_ptr<phWorld> world;
};

} // namespace phtest
