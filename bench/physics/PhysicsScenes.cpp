/*
 * Builds the named test scenes into a Scene and drives them. Build replaces the scene's world with
 * a fresh one under gravity, clears the body list, then hands off to a builder. The builder adds
 * static ground or walls and the dynamic bodies, recording each dynamic body in creation order.
 * Step advances that world by one fixed step, and PrintPositions writes the recorded bodies. Build
 * must have returned true before Step is called, because an unknown name leaves the world null.
 */
#include "bench/physics/PhysicsScenes.h"

#include "physics/collision/shapes/phCircleShape.h"
#include "physics/collision/shapes/phPolygonShape.h"

namespace phscenes {

namespace {

// hx and hy are half-extents. The body def keeps its default type, unlike AddDynamic.
phBody* AddStaticBox(phWorld* world, float x, float y, float hx, float hy)
{
    phBodyDef def;
    def.position.Set(x, y);
    phBody* body = world->CreateBody(&def);
    phPolygonShape box;
    box.SetAsBox(hx, hy);
    phFixtureDef fixture;
    fixture.shape = &box;
    fixture.friction = kFriction;
    body->CreateFixture(&fixture);
    return body;
}

// A density of 1 gives each body a mass from its shape's area.
phBody* AddDynamic(phWorld* world, float x, float y, const phShape& shape)
{
    phBodyDef def;
    def.type = ph_dynamicBody;
    def.position.Set(x, y);
    phBody* body = world->CreateBody(&def);
    phFixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 1.0f;
    fixture.friction = kFriction;
    body->CreateFixture(&fixture);
    return body;
}

void BuildPyramid(Scene* scene, int rows)
{
    phWorld* world = scene->world.get();
    // With 20 rows the ground's half-width is 0.5 * 1.1 * 20 + 10 = 21. Centred at y = -1 with
    // half-height 1, its top is y = 0, where the bottom row's centres at 0.5 rest.
    AddStaticBox(world, 0.0f, -1.0f, 0.5f * kBoxSpacing * static_cast<float>(rows) + 10.0f, 1.0f);

    phPolygonShape box;
    box.SetAsBox(0.5f * kBoxSize, 0.5f * kBoxSize);
    // Row i holds rows - i boxes, so 20 rows make 210 boxes and 40 rows make 820.
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < rows - i; ++j) {
            float x, y;
            PyramidBoxCenter(rows, i, j, &x, &y);
            scene->bodies.push_back(AddDynamic(world, x, y, box));
        }
    }
    // The last box pushed is row rows - 1, the single box of the top row.
    scene->topBox = scene->bodies.back();
    scene->topStartY = scene->topBox->GetPosition().y;
}

void BuildRain(Scene* scene)
{
    phWorld* world = scene->world.get();
    float halfWidth = 0.5f * kRainBoxWidth;
    // The floor's half-width is 22, which spans the 40-wide inside plus both 2-wide walls.
    AddStaticBox(world, 0.0f, -1.0f, halfWidth + 2.0f, 1.0f);
    // Each wall is centred at plus or minus 21 with half-width 1, so its inner face is at plus or
    // minus 20. It rises from 0 to 60.
    AddStaticBox(world, -halfWidth - 1.0f, 0.5f * kRainWallHeight, 1.0f, 0.5f * kRainWallHeight);
    AddStaticBox(world, halfWidth + 1.0f, 0.5f * kRainWallHeight, 1.0f, 0.5f * kRainWallHeight);

    phCircleShape circle;
    circle.m_radius = kRainRadius;
    // 1000 circles in rows of 25 make 40 rows, with centres from y = 2 up to 2 + 39 * 1.2 = 48.8.
    for (int k = 0; k < kRainCount; ++k) {
        float x, y;
        RainCircleCenter(k, &x, &y);
        scene->bodies.push_back(AddDynamic(world, x, y, circle));
    }
}

} // namespace

std::vector<std::string> SceneNames()
{
    return {"pyramid20", "pyramid40", "rain"};
}

bool Build(const std::string& name, Scene* scene, bool allowSleeping)
{
    // Replacing the unique_ptr deletes any earlier world. The body pointers from that world are
    // cleared next for this reason.
    scene->world = std::make_unique<phWorld>(phVec2(0.0f, kGravity));
    scene->world->SetAllowSleeping(allowSleeping);
    scene->bodies.clear();
    scene->topBox = nullptr;
    if (name == "pyramid20") {
        BuildPyramid(scene, 20);
    } else if (name == "pyramid40") {
        BuildPyramid(scene, 40);
    } else if (name == "rain") {
        BuildRain(scene);
    } else {
        scene->world.reset();
        return false;
    }
    return true;
}

void Step(Scene* scene)
{
    scene->world->Step(kTimeStep, kVelocityIterations, kPositionIterations);
}

void PrintPositions(std::FILE* out, const Scene& scene, int step)
{
    for (size_t i = 0; i < scene.bodies.size(); ++i) {
        const phBody* body = scene.bodies[i];
        // Nine significant digits are enough to print a float exactly, so two runs' outputs can be
        // compared as text.
        std::fprintf(out, "%d %zu %.9g %.9g %.9g\n", step, i, body->GetPosition().x, body->GetPosition().y,
                     body->GetAngle());
    }
}

} // namespace phscenes
