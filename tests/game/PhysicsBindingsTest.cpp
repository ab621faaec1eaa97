// The physics module as scripts use it: worlds, bodies and shapes in pixels,
// the record declarations against the engine's layouts, contact callbacks
// that disable contacts, sensors, removals asked for inside a callback, and
// wrong arguments, all through the real script host.
#include "tests/game/ScriptHostFixture.h"

#include "game/Physics/phPhysics.h"
#include "physics/collision/phCollision.h"
#include "physics/dynamics/phBody.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace e2d::test {
namespace {

// Helpers every test's script has: T (the record declarations), P (lib2d),
// worlds made by newWorld() (destroyed after the test), a 640 x 40 px static
// ground box whose top is at y = 40, balls of radius 16 px, and stepping.
const char* const kPhysicsPrelude = R"(
ffi = require 'ffi'
T = require 'phPhysicsTypes'
P = lib2d
worlds = {}
function newWorld(gx, gy)
  local world = P.phPhysics_create(gx or 0, gy or -10)
  worlds[#worlds + 1] = world
  return world
end
function addGround(world, fields)
  local body = P.phPhysics_createBody(world, T.bodyDef{ position = { 320, 20 } })
  local shape = P.phBody_addBoxShape(body, T.fixtureDef(fields or { ground = 1 }), 640, 40, 0.5, 0.5, 0, 0)
  return body, shape
end
function addBall(world, x, y, fields)
  local body = P.phPhysics_createBody(world, T.bodyDef{ type = T.dynamicBody, position = { x, y } })
  local shape = P.phBody_addCircleShape(body, T.fixtureDef(fields or { density = 1 }), 16, 0, 0)
  return body, shape
end
function steps(world, count)
  for i = 1, count do P.phPhysics_step(world, 1 / 60, 8, 3) end
end
function y(body) local _, by = P.phBody_getPosition(body); return by end
function lastReport() local r = reported[#reported]; return r and r.expression or 'none' end
)";

// Fixture for every test below: each test starts with the prelude's helpers loaded, and ends with
// its worlds destroyed and the shared pixel scale restored.
class PhysicsBindingsTest : public ScriptHostTest {
protected:
    // The base SetUp runs first, then launch loads kPhysicsPrelude, so every test script can use
    // T, P, newWorld, addGround, addBall, steps, y and lastReport.
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        launch(kPhysicsPrelude);
    }

    // The worlds are destroyed before the base TearDown, while the script that owns them still
    // exists. The scale is reset because it is shared: getPixelsPerMeter is static, and one test
    // changes it to 32 through a world.
    void TearDown() override
    {
        // The worlds table lives in the script state, so it is walked only when state() returns
        // one.
        if (state()) {
            // Only worlds made through newWorld are listed here; a world made directly with
            // P.phPhysics_create is left to the application.
            run("for _, world in ipairs(worlds) do P.phPhysics_destroy(world) end");
        }
        // Resetting to 64 px per metre keeps the pixel-to-metre numbers in other tests valid, such
        // as 56 px equalling 0.875 m.
        phPhysics::setPixelsPerMeter(64.0f);
        ScriptHostTest::TearDown();
    }
};

// Each ffi declaration in phPhysicsTypes must agree with the C++ compiler's sizeof and offsetof;
// otherwise records passed from scripts would be read at the wrong offsets.
TEST_F(PhysicsBindingsTest, RecordDeclarationsMatchTheEngineLayouts)
{
    // One row per checked size or offset, with the number the C++ compiler gives for it.
    struct Field {
        const char* record;
        const char* field; // "" for the record's size
        size_t expected;
    };
    const Field fields[] = {
        {"phBodyDef", "", sizeof(phBodyDef)},
        {"phBodyDef", "type", offsetof(phBodyDef, type)},
        {"phBodyDef", "position", offsetof(phBodyDef, position)},
        {"phBodyDef", "angle", offsetof(phBodyDef, angle)},
        {"phBodyDef", "linearVelocity", offsetof(phBodyDef, linearVelocity)},
        {"phBodyDef", "angularVelocity", offsetof(phBodyDef, angularVelocity)},
        {"phBodyDef", "linearDamping", offsetof(phBodyDef, linearDamping)},
        {"phBodyDef", "angularDamping", offsetof(phBodyDef, angularDamping)},
        {"phBodyDef", "allowSleep", offsetof(phBodyDef, allowSleep)},
        {"phBodyDef", "awake", offsetof(phBodyDef, awake)},
        {"phBodyDef", "fixedRotation", offsetof(phBodyDef, fixedRotation)},
        {"phBodyDef", "bullet", offsetof(phBodyDef, bullet)},
        {"phBodyDef", "active", offsetof(phBodyDef, active)},
        {"phBodyDef", "userData", offsetof(phBodyDef, userData)},
        {"phBodyDef", "gravityScale", offsetof(phBodyDef, gravityScale)},
        {"phFixtureDef", "", sizeof(phFixtureDef)},
        {"phFixtureDef", "shape", offsetof(phFixtureDef, shape)},
        {"phFixtureDef", "userData", offsetof(phFixtureDef, userData)},
        {"phFixtureDef", "friction", offsetof(phFixtureDef, friction)},
        {"phFixtureDef", "restitution", offsetof(phFixtureDef, restitution)},
        {"phFixtureDef", "density", offsetof(phFixtureDef, density)},
        {"phFixtureDef", "ground", offsetof(phFixtureDef, ground)},
        {"phFixtureDef", "isSensor", offsetof(phFixtureDef, isSensor)},
        {"phFixtureDef", "categoryBits", offsetof(phFixtureDef, categoryBits)},
        {"phFixtureDef", "maskBits", offsetof(phFixtureDef, maskBits)},
        {"phFixtureDef", "groupIndex", offsetof(phFixtureDef, groupIndex)},
        {"phFixtureDef", "disableCallback", offsetof(phFixtureDef, disableCallback)},
        {"phManifoldPoint", "", sizeof(phManifoldPoint)},
        {"phManifoldPoint", "localPoint", offsetof(phManifoldPoint, localPoint)},
        {"phManifoldPoint", "normalImpulse", offsetof(phManifoldPoint, normalImpulse)},
        {"phManifoldPoint", "tangentImpulse", offsetof(phManifoldPoint, tangentImpulse)},
        {"phManifoldPoint", "id", offsetof(phManifoldPoint, id)},
        {"phManifold", "", sizeof(phManifold)},
        {"phManifold", "points", offsetof(phManifold, points)},
        {"phManifold", "localNormal", offsetof(phManifold, localNormal)},
        {"phManifold", "localPoint", offsetof(phManifold, localPoint)},
        {"phManifold", "type", offsetof(phManifold, type)},
        {"phManifold", "pointCount", offsetof(phManifold, pointCount)},
        {"phWorldManifold", "", sizeof(phWorldManifold)},
        {"phWorldManifold", "normal", offsetof(phWorldManifold, normal)},
        {"phWorldManifold", "points", offsetof(phWorldManifold, points)},
        {"phWorldManifold", "separations", offsetof(phWorldManifold, separations)},
        {"phVec2", "", sizeof(phVec2)},
    };
    // The Lua expression is chosen by whether a field name is given. For example, {"phBodyDef",
    // "type", ...} becomes ffi.offsetof('phBodyDef', 'type'), and {"phVec2", "", ...} becomes
    // ffi.sizeof('phVec2').
    for (const Field& f : fields) {
        const std::string expression = f.field[0]
            ? std::string("ffi.offsetof('") + f.record + "', '" + f.field + "')"
            : std::string("ffi.sizeof('") + f.record + "')";
        // eval returns text, so the expected size_t is compared as decimal text. A failure names
        // the record and field.
        EXPECT_EQ(eval(expression), std::to_string(f.expected)) << f.record << "." << f.field;
    }

    // The builders start from the engine's defaults.
    const phBodyDef body;
    // The expected values come from default-constructed engine records, not fixed numbers, so the
    // check follows any change to the engine's defaults.
    const phFixtureDef fixture;
    // std::to_string prints each C++ flag as 0 or 1, so the builder's fields must read back as
    // numbers in Lua. gravityScale is expected to be 1.
    EXPECT_EQ(eval("(function(d) return table.concat({d.type, d.allowSleep, d.awake, d.fixedRotation, d.bullet,"
                   " d.active, d.gravityScale}, ',') end)(T.bodyDef())"),
              std::to_string(body.type) + "," + std::to_string(body.allowSleep) + "," +
                  std::to_string(body.awake) + "," + std::to_string(body.fixedRotation) + "," +
                  std::to_string(body.bullet) + "," + std::to_string(body.active) + ",1");
    // groupIndex, density and isSensor are expected to be 0; the category and mask bits must equal
    // the engine's defaults.
    EXPECT_EQ(eval("(function(d) return table.concat({d.categoryBits, d.maskBits, d.groupIndex, d.density,"
                   " d.isSensor}, ',') end)(T.fixtureDef())"),
              std::to_string(fixture.categoryBits) + "," + std::to_string(fixture.maskBits) + ",0,0,0");
    // Friction is checked within 1e-6 rather than as text, so the stored value need not print
    // exactly as 0.2.
    EXPECT_EQ(eval("math.abs(T.fixtureDef().friction - 0.2) < 1e-6"), "true");
}

// Checks the pixel/metre conversion at rest, the body and shape type codes, and the ground query
// on a ball that has settled.
TEST_F(PhysicsBindingsTest, ABallDroppedInPixelsRestsOnItsGround)
{
    // 180 steps of 1/60 s give the ball three seconds to fall 144 px and settle.
    ASSERT_EQ(run(R"(
      world = newWorld()
      ground, groundShape = addGround(world)
      ballDef = T.bodyDef{ type = T.dynamicBody, position = { 320, 200 } }
      ball = P.phPhysics_createBody(world, ballDef)
      ballShape = P.phBody_addCircleShape(ball, T.fixtureDef{ density = 1 }, 16, 0, 0)
      steps(world, 180)
    )"),
              "");
    // global reads the script's ball handle as the engine's phBody, so the engine position can be
    // checked in metres.
    auto* ball = global<phBody>("ball");
    ASSERT_NE(ball, nullptr);
    // 64 px per metre: the ball rests on the ground's top (40 px) at 56 px.
    EXPECT_NEAR(ball->GetPosition().x, 5.0f, 1e-3f);
    // The ball's centre should sit at 40 px (ground top) + 16 px (radius) = 56 px, which is 0.875
    // m. A tolerance of 0.02 m (about 1.3 px) allows for the resting overlap.
    EXPECT_NEAR(ball->GetPosition().y, 56.0f / 64.0f, 0.02f);
    // y returns pixels; adding 0.5 before floor rounds to the nearest pixel.
    EXPECT_EQ(eval("math.floor(y(ball) + 0.5)"), "56");
    // The ground used the default body type and the ball T.dynamicBody; they read back as 0 and 2.
    EXPECT_EQ(eval("P.phBody_getType(ground) .. P.phBody_getType(ball)"), "02");
    // The box shape reads 2 and the circle 0. The polygon made later also reads 2.
    EXPECT_EQ(eval("P.phShape_getType(groundShape) .. P.phShape_getType(ballShape)"), "20");
    // getPosition must return exactly two values, giving back the pixels the bodyDef was built
    // with.
    EXPECT_EQ(eval("select('#', P.phBody_getPosition(ground)) .. ':' .. table.concat({P.phBody_getPosition(ground)}, ',')"),
              "2:320,20");

    // Its ground: the upward normal and the ground's shape.
    EXPECT_EQ(eval("(function() local nx, ny, s = P.phBody_getGround(ball);"
                   " return string.format('%.3f,%.3f,%s', nx, ny, tostring(s == groundShape)) end)()"),
              "0.000,1.000,true");
    // Without the ground flag nothing counts as ground.
    ASSERT_EQ(run("P.phShape_setIsGround(groundShape, false)"), "");
    EXPECT_EQ(eval("table.concat({P.phBody_getGround(ball)}, ',')"), "0,0");
    EXPECT_EQ(eval("select('#', P.phBody_getGround(ball))"), "3");

    // The script's record stays in pixels, so it makes a second ball at the same place.
    EXPECT_EQ(eval("ballDef.position.x .. ',' .. ballDef.position.y"), "320,200");
    // ballDef is passed again after its first use, to show the binding did not convert it.
    ASSERT_EQ(run("ball2 = P.phPhysics_createBody(world, ballDef)"), "");
    // 200 / 64 = 3.125 m. If the first call had converted the record in place, this body would be
    // at 3.125 / 64 m instead.
    EXPECT_NEAR(global<phBody>("ball2")->GetPosition().y, 200.0f / 64.0f, 1e-5f);
    // Nothing in this test raised an error or made a report.
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

// Shows that a world left outside the worlds table is still destroyed when the application shuts
// down.
TEST_F(PhysicsBindingsTest, WorldsTheScriptsLeaveAliveEndWithTheApplication)
{
    // The world gets a body so it is more than empty. It is not in worlds, so TearDown does not
    // destroy it.
    ASSERT_EQ(run("kept = P.phPhysics_create(0, -10); P.phPhysics_createBody(kept, T.bodyDef{})"), "");
    auto* kept = global<phPhysics>("kept");
    ASSERT_TRUE(phPhysics::isAlive(kept));
    // The shutdown alone must end the world; isAlive then turns false.
    app->shutdown();
    EXPECT_FALSE(phPhysics::isAlive(kept));
}

// At 32 px per metre, every length and velocity a script passes is divided by 32, and every one it
// reads back is multiplied by 32, while the engine works in metres.
TEST_F(PhysicsBindingsTest, PixelsPerMeterScalesEveryLengthButNotTheEngine)
{
    // Gravity is zero, so one step leaves the set velocity unchanged. The box is anchored at 0,0,
    // so the body origin is the box's corner rather than its centre.
    ASSERT_EQ(run(R"(
      world = newWorld(0, 0)
      P.phPhysics_setPixelPerMeter(world, 32)
      body = P.phPhysics_createBody(world, T.bodyDef{ type = T.dynamicBody, position = { 64, 96 } })
      shape = P.phBody_addBoxShape(body, T.fixtureDef{ density = 1 }, 64, 32, 0, 0, 0, 0)
      P.phBody_setVelocity(body, 32, -64)
      steps(world, 1)
    )"),
              "");
    auto* body = global<phBody>("body");
    ASSERT_NE(body, nullptr);
    // 32 px/s / 32 = 1 m/s; below, -64 / 32 = -2 m/s.
    EXPECT_NEAR(body->GetLinearVelocity().x, 1.0f, 1e-5f);
    EXPECT_NEAR(body->GetLinearVelocity().y, -2.0f, 1e-5f);
    // The engine's (1, -2) m/s is multiplied back by 32.
    EXPECT_EQ(eval("table.concat({P.phBody_getVelocity(body)}, ',')"), "32,-64");
    // Setting the position after the step puts the body back at a known place: 64/32 = 2 m and
    // 96/32 = 3 m.
    ASSERT_EQ(run("P.phBody_setPosition(body, 64, 96)"), "");
    EXPECT_NEAR(body->GetPosition().x, 2.0f, 1e-5f);
    EXPECT_NEAR(body->GetPosition().y, 3.0f, 1e-5f);
    EXPECT_EQ(eval("table.concat({P.phBody_getPosition(body)}, ',')"), "64,96");
    // The box's centre of mass: the body origin plus half its size.
    EXPECT_EQ(eval("table.concat({P.phBody_getWorldCenter(body)}, ',')"), "96,112");
    // Its broad-phase proxy's box, in pixels: the polygon with its 0.01 m skin.
    EXPECT_EQ(eval("(function() local x1, y1, x2, y2 = P.phShape_getAABB(shape, 0);"
                   " return string.format('%.1f,%.1f,%.1f,%.1f', x1, y1, x2, y2) end)()"),
              "63.7,95.7,128.3,128.3");
    // Ray casts: a hit gives the point in pixels and the unit normal; a miss nothing.
    EXPECT_EQ(eval("(function() local x, yy, nx, ny = P.phShape_rayCast(shape, 0, 100, 200, 100);"
                   " return string.format('%.2f,%.2f,%.2f,%.2f', x, yy, nx, ny) end)()"),
              "64.00,100.00,-1.00,0.00");
    // The ray along y = 0 from 0 to 10 px never reaches the box, which spans 64..128 px by 96..128
    // px. A miss returns no values at all.
    EXPECT_EQ(eval("select('#', P.phShape_rayCast(shape, 0, 0, 10, 0))"), "0");

    // A scale that would divide by zero is refused.
    ASSERT_EQ(run("P.phPhysics_setPixelPerMeter(world, 0)"), "");
    // The refusal is reported and the call returns normally, so run still succeeds.
    EXPECT_EQ(eval("lastReport()"), "pixelPerMeter > 0");
    // The refused call leaves the shared scale at 32.
    EXPECT_FLOAT_EQ(phPhysics::getPixelsPerMeter(), 32.0f);
}

// An omitted component is treated differently from an explicit nil.
TEST_F(PhysicsBindingsTest, VelocityRowsTreatNilAndMissingComponentsAsTheScriptsExpect)
{
    struct Case {
        const char* call;
        const char* body;     // whose velocity is read
        const char* velocity; // px/s after the call; both bodies start at (64, 128) or still
    };
    // Reading the rows: an omitted y sets 0 (5,0), while an explicit nil keeps the current
    // component (5,128, or 64,7). A non-number counts as 0. addVelocity adds only the given
    // components (64+6 = 70, and 128-28 = 100). A static body keeps 0,0.
    const Case cases[] = {
        {"P.phBody_setVelocity(body, 5)", "body", "5,0"},
        {"P.phBody_setVelocity(body, 5, nil)", "body", "5,128"},
        {"P.phBody_setVelocity(body, nil, 7)", "body", "64,7"},
        {"P.phBody_setVelocity(body, 'x', 7)", "body", "0,7"},
        {"P.phBody_addVelocity(body, 6)", "body", "70,128"},
        {"P.phBody_addVelocity(body, nil, -28)", "body", "64,100"},
        {"P.phBody_setVelocity(static, 5, 5)", "static", "0,0"},
        {"P.phBody_addVelocity(static, 5, 5)", "static", "0,0"},
    };
    ASSERT_EQ(run(R"(
      world = newWorld(0, 0)
      body = P.phPhysics_createBody(world, T.bodyDef{ type = T.dynamicBody })
      static = P.phPhysics_createBody(world, T.bodyDef{ type = T.staticBody })
    )"),
              "");
    for (const Case& c : cases) {
        // Each case first resets the dynamic body to (64, 128) px/s, so the cases do not depend on
        // each other. Only the static body's rows rely on it never having moved.
        ASSERT_EQ(run("P.phBody_setVelocity(body, 64, 128); " + std::string(c.call)), "") << c.call;
        EXPECT_EQ(eval(std::string("table.concat({P.phBody_getVelocity(") + c.body + ")}, ',')"), c.velocity)
            << c.call;
    }
}

// Only a returned false turns a contact off. A missing answer, a number (even 0) or a raised error
// keeps it.
TEST_F(PhysicsBindingsTest, BeginContactAnswersDecideWhetherBodiesCollide)
{
    struct Case {
        const char* name;
        const char* callback;   // the script's BeginContact
        const char* ballFields; // the ball's fixture fields
        bool passesThrough;
        const char* calls; // how often the callback ran
    };
    // The ground always carries disableCallback. The callback still runs while the ball lacks the
    // flag, and is skipped only when both fixtures carry it.
    const Case cases[] = {
        {"false disables the contact", "function(w, c) calls = calls + 1; return false end", "{ density = 1 }", true,
         "1"},
        {"no answer keeps it", "function(w, c) calls = calls + 1 end", "{ density = 1 }", false, "1"},
        {"a number keeps it", "function(w, c) calls = calls + 1; return 0 end", "{ density = 1 }", false, "1"},
        {"an error keeps it", "function(w, c) calls = calls + 1; error('boom') end", "{ density = 1 }", false,
         "1"},
        {"both fixtures without callbacks are never asked",
         "function(w, c) calls = calls + 1; return false end", "{ density = 1, disableCallback = 1 }", false, "0"},
    };
    // Each case builds a fresh world. phPhysicsSetCallback is not given a world, and each case
    // replaces the previous callback. The ball falls from 120 px for 120 steps (two seconds).
    for (const Case& c : cases) {
        ASSERT_EQ(run(std::string(R"(
          calls = 0
          world = newWorld()
          ground = addGround(world, { disableCallback = 1 })
          ball = addBall(world, 320, 120, )") + c.ballFields + R"()
          P.phPhysicsSetCallback('BeginContact', )" + c.callback + R"()
          steps(world, 120)
        )"),
                  "")
            << c.name;
        // y returns only the pixel y, which is parsed from its printed text.
        const double ballY = std::stod(eval("y(ball)"));
        if (c.passesThrough) {
            // A ball whose contact was disabled falls past the ground's bottom edge at 0 px.
            EXPECT_LT(ballY, 0.0) << c.name;
        } else {
            // A kept contact leaves the ball resting at about 56 px, as in the earlier test.
            EXPECT_NEAR(ballY, 56.0, 1.5) << c.name;
        }
        // The ball stays touching once it lands, so BeginContact runs once in the first four cases
        // and never in the last.
        EXPECT_EQ(eval("calls"), c.calls) << c.name;
    }
    // handled is never reset across the cases, so a count of 1 shows only the 'boom' case reached
    // the handler.
    EXPECT_EQ(eval("#handled"), "1"); // the failing callback reached the script's handler

    // The callback sees the world and the contact with its shapes; the
    // normal points away from the body asked about.
    ASSERT_EQ(run(R"(
      world = newWorld()
      ground, groundShape = addGround(world)
      ball, ballShape = addBall(world, 320, 120)
      P.phPhysicsSetCallback('BeginContact', function(w, c)
        local a, b = P.phContact_getShapeAB(c)
        local nx, ny = P.phContact_getNormal(c, ball)
        local m = T.manifold(P.phContact_getManifold(c))
        seen = string.format('%s,%s,%s,%s,%.2f,%.2f,%d', tostring(w == world), tostring(a == groundShape),
          tostring(b == ballShape), tostring(P.phContact_isTouching(c)), nx + 0, ny + 0, m.pointCount)
      end)
      steps(world, 60)
      P.phPhysicsSetCallback('BeginContact', nil)
    )"),
              "");
    // Shape A is the ground (created first) and B the ball. For the ball the normal is (0, -1),
    // and one point is expected. The script adds 0 to each component so a negative zero prints as
    // 0.00.
    EXPECT_EQ(eval("seen"), "true,true,true,true,0.00,-1.00,1");
}

// A sensor fixture still reports BeginContact, but it does not stop the ball, which falls from 300
// px through a 32 px circle centred at 200 px.
TEST_F(PhysicsBindingsTest, SensorsReportTheirContactsWithoutStoppingBodies)
{
    ASSERT_EQ(run(R"(
      world = newWorld()
      zone = P.phPhysics_createBody(world, T.bodyDef{ position = { 320, 200 } })
      zoneShape = P.phBody_addCircleShape(zone, T.fixtureDef{ isSensor = 1 }, 32, 0, 0)
      ball, ballShape = addBall(world, 320, 300)
      reports = {}
      P.phPhysicsSetCallback('BeginContact', function(w, c)
        local a, b = P.phContact_getShapeAB(c)
        local out = T.worldManifold()
        P.phContact_getWorldManifold(c, out)
        reports[#reports + 1] = { sensor = P.phShape_isSensor(a) or P.phShape_isSensor(b),
          touching = P.phContact_isTouching(c), x0 = out.points[0].x, x1 = out.points[1].x,
          gap = out.points[1].y - out.points[0].y }
      end)
      steps(world, 90)
    )"),
              "");
    // Exactly one BeginContact occurs during the fall through the sensor.
    EXPECT_EQ(eval("#reports"), "1");
    EXPECT_EQ(eval("tostring(reports[1].sensor) .. ',' .. tostring(reports[1].touching)"), "true,true");
    // The two witness points, in metres, on the line between the centres.
    EXPECT_EQ(eval("string.format('%.3f,%.3f', reports[1].x0, reports[1].x1)"), "5.000,5.000");
    // Both points share x = 5 m (320 / 64), and point 1 must not lie above point 0. The script
    // indexes the points from 0, as ffi arrays are.
    EXPECT_EQ(eval("reports[1].gap <= 0"), "true");
    // The ball went on falling through the sensor.
    EXPECT_LT(std::stod(eval("y(ball)")), 100.0);
}

// A callback runs inside the coroutine that called step; refusals made there are recorded; and an
// error raised by the binding leaves the coroutine through pcall.
TEST_F(PhysicsBindingsTest, CallbacksAndReportsReachTheCoroutineThatStepped)
{
    ASSERT_EQ(run(R"(
      local step = coroutine.wrap(function()
        local world = newWorld()
        addGround(world)
        addBall(world, 320, 60)
        P.phPhysicsSetCallback('BeginContact', function(w, c)
          inCoroutine = coroutine.running() ~= nil
          P.phPhysics_createBody(w, T.bodyDef{})   -- refused: reported on this coroutine
        end)
        steps(world, 30)
        P.phPhysicsSetCallback('BeginContact', nil)
        P.phPhysics_step(nil, 1, 1, 1)            -- raises out of the coroutine
      end)
      ok = pcall(step)
    )"),
              "");
    // The last report is the locked createBody. The nil step raises a bad-argument error instead
    // of reporting, so ok is false and no report is added.
    EXPECT_EQ(eval("tostring(inCoroutine) .. ',' .. tostring(ok) .. ',' .. lastReport()"),
              "true,false,IsLocked() == false");
    // Once the binding has unwound, reports go to the application's state again.
    EXPECT_EQ(physicsScriptState(), state());
}

// Destroying or removing things inside BeginContact is postponed until the step ends; creating a
// body or stepping again inside the callback is refused.
TEST_F(PhysicsBindingsTest, RemovalsInsideACallbackWaitForTheEndOfTheStep)
{
    ASSERT_EQ(run(R"(
      world = newWorld()
      ground, groundShape = addGround(world)
      ball = addBall(world, 320, 60)
      other = P.phPhysics_createBody(world, T.bodyDef{ type = T.dynamicBody, position = { 100, 300 } })
      otherA = P.phBody_addCircleShape(other, T.fixtureDef{ density = 1 }, 8, 0, 0)
      otherB = P.phBody_addCircleShape(other, T.fixtureDef{ density = 1 }, 8, 20, 0)
      P.phPhysicsSetCallback('BeginContact', function(w, c)
        P.phPhysics_destroyBody(w, ball)
        P.phPhysics_destroyBody(w, ball)         -- asked twice: destroyed once
        P.phBody_removeShape(other, otherB)
        inside = { y(ball) ~= nil, P.phPhysics_isLocked(w) }
        created = P.phPhysics_createBody(w, T.bodyDef{})   -- refused while locked
        P.phPhysics_step(w, 1 / 60, 8, 3)                   -- refused: no step inside a step
      end)
      steps(world, 30)
      P.phPhysicsSetCallback('BeginContact', nil)
    )"),
              "");
    // The world handle is read as the engine's phPhysics, so its counts can be checked directly.
    auto* world = global<phPhysics>("world");
    ASSERT_NE(world, nullptr);
    // Inside the callback the ball still had a position and the world was locked; the refused
    // createBody returned nil.
    EXPECT_EQ(eval("tostring(inside[1]) .. ',' .. tostring(inside[2]) .. ',' .. tostring(created)"), "true,true,nil");
    // Three bodies existed. Only the ball is gone after the step, even though its destruction was
    // requested twice.
    EXPECT_EQ(world->GetBodyCount(), 2); // ground and other
    // other had two circles. otherB was removed at the end of the step, leaving otherA.
    EXPECT_EQ(global<phBody>("other")->m_fixtureCount, 1);
    // The lock is released once the step finishes.
    EXPECT_FALSE(world->IsLocked());
    // The engine's refusals reached logError (through its assertion handler).
    EXPECT_EQ(eval("reported[1].expression .. '|' .. reported[2].expression"),
              "IsLocked() == false|IsLocked() == false");
    // The two refusals, createBody and the nested step, come from checks in the engine's world
    // source, not from the binding.
    EXPECT_NE(eval("reported[1].file").find("phWorld.cpp"), std::string::npos);

    // The destroyed body is now refused, not followed.
    const size_t before = std::stoul(eval("#reported"));
    // The handle of the destroyed ball yields no values.
    EXPECT_EQ(eval("select('#', P.phBody_getPosition(ball))"), "0");
    EXPECT_EQ(eval("#reported"), std::to_string(before + 1));
    // The destroyed handle is refused as the argument 'self'.
    EXPECT_EQ(eval("lastReport()"), "self");

    // A world destroyed from its own callback goes once its step is over.
    ASSERT_EQ(run(R"(
      doomed = newWorld()
      addGround(doomed)
      addBall(doomed, 320, 60)
      P.phPhysicsSetCallback('BeginContact', function(w, c) P.phPhysics_destroy(w); stillThere = P.phPhysics_isLocked(w) end)
      steps(doomed, 30)
      P.phPhysicsSetCallback('BeginContact', nil)
    )"),
              "");
    // Inside its own callback the world is still there and locked after destroy is requested.
    EXPECT_EQ(eval("stillThere"), "true");
    // After the step the doomed world is gone: isLocked returns nothing and reports 'self'.
    EXPECT_EQ(eval("select('#', P.phPhysics_isLocked(doomed)) .. lastReport()"), "0self");
}

// Shows two outcomes for bad arguments: non-object arguments raise, while bad objects or records
// are reported. Either way the world still works afterwards.
TEST_F(PhysicsBindingsTest, WrongArgumentsAreReportedAndNothingBreaks)
{
    // points holds three vertices in pixels. def is shared by the shape calls below.
    ASSERT_EQ(run(R"(
      world = newWorld()
      body, shape = addBall(world, 100, 100)
      def = T.fixtureDef()
      points = T.points{ 0, 0, 10, 0, 0, 10 }
    )"),
              "");
    // Each row pairs a call with its expected outcome, as the prefix reads: 'error:' for a raised
    // message, 'report:' for a report naming the failed expression. Counts 2 and 9 fail the
    // vertex-count check, so ph_maxPolygonVertices is below 9. Count 4 passes that check but
    // exceeds the three points given.
    expectWrongCalls({
        // Not an object at all: the argument error of the binding conventions.
        {"P.phPhysics_step(nil, 1 / 60, 8, 3)", "error:bad argument #1"},
        {"P.phBody_getPosition('body')", "error:bad argument #1"},
        {"P.phBody_addCircleShape(body, def, 'big', 0, 0)", "error:bad argument #3"},
        {"P.phShape_setFriction(shape)", "error:bad argument #2"},
        {"P.phPhysicsSetCallback(nil, print)", "error:bad argument #1"},
        // Objects that are null, dead or of another kind, and bad records.
        {"P.phBody_getPosition(pointer(nil))", "report:self"},
        {"P.phBody_getPosition(world)", "report:self"},
        {"P.phShape_getBody(body)", "report:self"},
        {"P.phPhysics_step(body, 1 / 60, 8, 3)", "report:self"},
        {"P.phPhysics_destroyBody(world, shape)", "report:body"},
        {"P.phBody_removeShape(body, body)", "report:shape"},
        {"P.phContact_isTouching(pointer(nil))", "report:self"},
        {"P.phPhysics_createBody(world, {})", "report:def"},
        {"P.phPhysics_createBody(world, ffi.new('phBodyDef *'))", "report:def"},
        {"P.phPhysics_createBody(world, ffi.new('char[8]'))", "report:def"},
        {"P.phBody_addBoxShape(body, 42, 1, 1, 0, 0, 0, 0)", "report:def"},
        {"P.phBody_addPolygonShape(body, def, points, 2)", "report:3 <= count && count <= ph_maxPolygonVertices"},
        {"P.phBody_addPolygonShape(body, def, points, 9)", "report:3 <= count && count <= ph_maxPolygonVertices"},
        {"P.phBody_addPolygonShape(body, def, points, 4)", "report:points"},
        {"P.phContact_getWorldManifold(pointer(points), 'out')", "report:self"},
        {"P.phShape_setDensity(shape, -1)", "report:phIsValid(density) && density >= 0.0f"},
        {"P.phShape_getAABB(shape, 1)", "report:0 <= childIndex && childIndex < m_proxyCount"},
        {"P.phPhysicsDrawNode_create(body)", "report:self"},
    });

    // Reports name the module's source; the engine's own checks their line.
    EXPECT_EQ(eval("reported[1].tag .. '|' .. reported[1].file"), "\ncpp error|Classes/Physics");
    EXPECT_EQ(eval("(function() for _, r in ipairs(reported) do"
                   " if r.expression:find('childIndex') then return r.line end end end)()"),
              "352");
    // A density that failed its check is stored all the same.
    EXPECT_EQ(eval("P.phShape_getDensity(shape)"), "-1");

    // The world still steps, and a valid polygon is made from the same points.
    ASSERT_EQ(run("steps(world, 10); poly = P.phBody_addPolygonShape(body, def, points, 3)"), "");
    // The polygon made from the same three points reads type 2.
    EXPECT_EQ(eval("P.phShape_getType(poly)"), "2");
    // Index 1 of the 0-based array is the vertex (10, 0). It still reads 10, so the binding did
    // not convert the array to metres.
    EXPECT_EQ(eval("points[1].x"), "10"); // still pixels
}

// Each setter's value must come back through its getter, and forces must reach the engine body
// unscaled.
TEST_F(PhysicsBindingsTest, ShapeAndBodyFieldsReadBackWhatScriptsWrite)
{
    ASSERT_EQ(run(R"(
      world = newWorld(0, 0)
      body, shape = addBall(world, 100, 100)
      P.phShape_setFilter(shape, 0x10002, 0x0F0F, -3)
      filter = table.concat({P.phShape_getFilter(shape)}, ',')
      P.phShape_setFilterMaskBit(shape, 0x00F0)
      mask = P.phShape_getFilterMaskBit(shape)
      P.phShape_setFriction(shape, 0.5); P.phShape_setRestitution(shape, 0.25)
      P.phBody_setAngle(body, 1.5); P.phBody_setAngularVelocity(body, 2)
      P.phBody_setGravityScale(body, 0.5); P.phBody_setIsFixedRotation(body, true)
      P.phPhysics_setIsContinuousPhysics(world, false); P.phPhysics_setIsAllowSleeping(world, false)
    )"),
              "");
    // Only the low 16 bits of the category are kept: 0x10002 reads as 2. 0x0F0F is 3855 and 0x00F0
    // is 240. The group keeps its sign. None of this made a report.
    EXPECT_EQ(eval("filter .. '|' .. mask"), "2,3855,-3|240");
    // Both values are exact binary fractions, so they print exactly.
    EXPECT_EQ(eval("P.phShape_getFriction(shape) .. ',' .. P.phShape_getRestitution(shape)"), "0.5,0.25");
    // The angle in radians is not scaled. The later setIsFixedRotation(true) leaves the angular
    // velocity at 0, although 2 was set before it.
    EXPECT_EQ(eval("P.phBody_getAngle(body) .. ',' .. P.phBody_getAngularVelocity(body)"), "1.5,0");
    EXPECT_EQ(eval("P.phBody_getGravityScale(body) .. ',' .. tostring(P.phBody_isFixedRotation(body))"), "0.5,true");
    EXPECT_EQ(eval("tostring(P.phPhysics_isContinuousPhysics(world)) .. tostring(P.phPhysics_isAllowSleeping(world))"),
              "falsefalse");
    // The shape's body is the same handle the script holds.
    EXPECT_EQ(eval("tostring(P.phShape_getBody(shape) == body)"), "true");

    // Sleep and wake by hand: a sleeping body is stopped; a move velocity wakes it.
    ASSERT_EQ(run("P.phPhysics_setIsAllowSleeping(world, true); P.phBody_setVelocity(body, 10, 10);"
                  " P.phBody_setIsAwake(body, false)"),
              "");
    // Once sleep is allowed again and the body is put to sleep, its velocity reads 0,0 despite the
    // 10,10 set just before.
    EXPECT_EQ(eval("tostring(P.phBody_isAwake(body)) .. ',' .. table.concat({P.phBody_getVelocity(body)}, ',')"),
              "false,0,0");
    // 64 px/s is 1 m/s at the restored 64 px per metre.
    ASSERT_EQ(run("P.phBody_setMoveVelocity(body, 64, 0)"), "");
    // Setting a move velocity wakes the sleeping body.
    EXPECT_EQ(eval("tostring(P.phBody_isAwake(body))"), "true");

    // Forces: applyForce adds (and turns the body about its centre), the
    // centre row replaces.
    auto* body = global<phBody>("body");
    ASSERT_EQ(run("P.phBody_setIsFixedRotation(body, false); P.phBody_applyForce(body, 1, 2, 0, 0, true);"
                  " P.phBody_applyForce(body, 1, 0, 0, 0, false)"),
              "");
    // Both applyForce calls add to the force: x is 1 + 1 = 2 and y is 2 + 0 = 2. The force values
    // are not scaled, and the point (0, 0) px is the origin in metres too. With c = 100 / 64 =
    // 1.5625 m, the torque terms are -3.125 + 1.5625 + 1.5625 = 0.
    EXPECT_FLOAT_EQ(body->m_force.x, 2.0f);
    EXPECT_FLOAT_EQ(body->m_force.y, 2.0f);
    // torque = (p - c) x f with c = (1.5625, 1.5625) m.
    EXPECT_NEAR(body->m_torque, (-1.5625f * 2.0f + 1.5625f * 1.0f) + (1.5625f * 0.0f + 1.5625f * 1.0f), 1e-4f);
    // The force is replaced, not added to: 5,6 rather than 2+5 and 2+6.
    ASSERT_EQ(run("P.phBody_applyForceToCenter(body, 5, 6, true)"), "");
    EXPECT_FLOAT_EQ(body->m_force.x, 5.0f);
    EXPECT_FLOAT_EQ(body->m_force.y, 6.0f);
    // No setter or force call in this test made a report.
    EXPECT_EQ(eval("#reported"), "0");
}

} // namespace
} // namespace e2d::test
