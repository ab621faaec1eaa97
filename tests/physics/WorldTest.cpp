/*
 * Exercises the physics world through the phtest fixture: sleeping and waking, restitution,
 * continuous collision, zero and invalid steps, locking during callbacks, refused and sensor
 * contacts, per-body gravity, damping, move velocity and DeltaY, per-step motion limits and the
 * impulses reported after solving. Each test builds its bodies, advances with Step and reads
 * positions, velocities, contacts and the counts kept by RecordingListener. Several tests swap in
 * a fresh zero-gravity world through the shared world pointer before adding bodies. The scene
 * tests check that the bench scenes print identical positions across two runs, across two tool
 * processes, and between the tool and an in-process Dump.
 */
#include "tests/physics/WorldTestSupport.h"

#include "bench/physics/PhysicsScenes.h"

#include <cstdio>
#include <string>

namespace {

using phtest::CheckRecorder;
using phtest::kStep;
using phtest::RecordingListener;
using phtest::VecNear;
using phtest::WorldTest;

// Adds one shared setup on top of the default fixture, which has gravity (0, -10).
class phWorldTest : public WorldTest {
protected:
    // Two unit boxes stacked on the ground, left until they sleep.
    void StackTwoBoxesAsleep(phBody** lower, phBody** upper)
    {
        // The lower box rests on the ground top at y = 0 and the upper one on it, so both boxes
        // end up in a single island.
        AddGround();
        *lower = AddBox(ph_dynamicBody, phVec2(0, 0.5f), 0.5f, 0.5f);
        *upper = AddBox(ph_dynamicBody, phVec2(0, 1.5f), 0.5f, 0.5f);
        // 120 steps is two simulated seconds at kStep.
        Step(120);
        // This is a fatal assertion inside a helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test when the stack is still awake.
        ASSERT_FALSE((*upper)->IsAwake());
    }
};

TEST_F(phWorldTest, ABoxStackSettlesAndFallsAsleep)
{
    AddGround();
    std::vector<phBody*> boxes;
    for (int i = 0; i < 6; ++i) {
        // Six boxes 1 m tall are placed edge to edge, with centres at y = 0.5, 1.5, …, 5.5.
        boxes.push_back(AddBox(ph_dynamicBody, phVec2(0, 0.5f + 1.0f * static_cast<float>(i)), 0.5f, 0.5f));
    }

    int steps = 0;
    // The top box is the last to settle, so stepping stops as soon as it sleeps, within a 600-step
    // (10 s) cap.
    while (steps < 600 && boxes.back()->IsAwake()) {
        Step();
        ++steps;
    }
    EXPECT_LT(steps, 600) << "the stack never fell asleep";
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(boxes[i]->IsAwake());
        // Resting on each other, the skins overlapping by about the linear slop.
        float expectedY = 0.5f + static_cast<float>(i) * (1.0f + 2.0f * ph_polygonRadius - ph_linearSlop) +
                          ph_polygonRadius - ph_linearSlop;
        // For i = 0 this gives 0.5 + polygonRadius − linearSlop, and each higher box adds 1 +
        // 2·polygonRadius − linearSlop.
        EXPECT_NEAR(boxes[i]->GetPosition().y, expectedY, 0.02f);
        EXPECT_NEAR(boxes[i]->GetPosition().x, 0.0f, 0.01f);
        EXPECT_NEAR(boxes[i]->GetAngle(), 0.0f, 0.01f);
        // The tolerance is zero: a sleeping body must have its velocity exactly cleared.
        EXPECT_TRUE(VecNear(boxes[i]->GetLinearVelocity(), phVec2(0, 0), 0));
    }

    // Asleep islands are not integrated; turning sleeping off wakes everything.
    phVec2 before = boxes.back()->GetPosition();
    // Thirty more steps must leave the sleeping top box exactly where it was.
    Step(30);
    EXPECT_TRUE(VecNear(boxes.back()->GetPosition(), before, 0));
    // Disabling sleep must wake every body right away, without any step in between.
    world->SetAllowSleeping(false);
    for (phBody* box : boxes) {
        EXPECT_TRUE(box->IsAwake());
    }
}

TEST_F(phWorldTest, OneBodyWithoutAutoSleepKeepsItsIslandAwake)
{
    AddGround();
    phBody* lower = AddBox(ph_dynamicBody, phVec2(0, 0.5f), 0.5f, 0.5f);
    phBody* upper = AddBox(ph_dynamicBody, phVec2(0, 1.5f), 0.5f, 0.5f);
    // Because the two boxes touch, they share an island, so the upper box's refusal to sleep keeps
    // the lower one awake too.
    upper->SetSleepingAllowed(false);
    Step(300);
    EXPECT_TRUE(lower->IsAwake());
    EXPECT_TRUE(upper->IsAwake());
}

class phRestitutionTest : public WorldTest {
protected:
    // With zero gravity, the ball's vertical speed after contact comes from restitution alone.
    phRestitutionTest() : WorldTest(phVec2(0, 0)) {}

    // Drops a ball with restitution 0.5 onto the ground at the given speed and
    // returns its vertical speed once it has left (or stayed on) the ground.
    float Bounce(float speed)
    {
        AddGround();
        // The ball's centre starts 0.6 m up with radius 0.5, so it is 0.1 m clear of the ground.
        phBody* ball = AddBody(ph_dynamicBody, phVec2(0, 0.6f));
        phCircleShape circle;
        circle.m_radius = 0.5f;
        // The arguments are density 1, friction 0 and restitution 0.5.
        AddShape(ball, circle, 1.0f, 0.0f, 0.5f);
        ball->SetLinearVelocity(phVec2(0, -speed));
        Step(30);
        return ball->GetLinearVelocity().y;
    }
};

TEST_F(phRestitutionTest, BouncesOnlyAboveTheThresholdSpeed)
{
    // 10 m/s times restitution 0.5 gives an upward 5 m/s.
    EXPECT_NEAR(Bounce(10.0f), 5.0f, 0.1f);
}

TEST_F(phRestitutionTest, SlowImpactsDoNotBounce)
{
    // At 0.8 m/s the impact is under the restitution threshold, so the ball stays on the ground
    // with no vertical speed.
    EXPECT_NEAR(Bounce(0.8f), 0.0f, 0.01f);
}

class phContinuousTest : public WorldTest {
protected:
    phContinuousTest() : WorldTest(phVec2(0, 0)) {}

    // Fires a small box at 100 m/s (1.7 m per step) at a 0.1 m thick wall,
    // static or (wallDensity > 0) a heavy dynamic one.
    phBody* Fire(bool bullet, float wallDensity = 0.0f)
    {
        // The wall is centred at x = 0 with half-width 0.05, so its faces are at x = ±0.05.
        AddBox(wallDensity > 0.0f ? ph_dynamicBody : ph_staticBody, phVec2(0, 0), 0.05f, 5.0f, wallDensity);
        phBodyDef def;
        def.type = ph_dynamicBody;
        def.position.Set(-1, 0);
        // The bullet flag is an integer field, so the bool is mapped to 1 or 0.
        def.bullet = bullet ? 1 : 0;
        def.linearVelocity.Set(100, 0);
        phBody* shot = world->CreateBody(&def);
        phPolygonShape box;
        box.SetAsBox(0.1f, 0.1f);
        AddShape(shot, box);
        // Without a sweep, three steps carry the centre from −1 to about +4.
        Step(3);
        return shot;
    }
};

TEST_F(phContinuousTest, ABulletStopsAtAThinWall)
{
    phBody* shot = Fire(true);
    // Touching the near face puts the shot's centre at −0.05 − 0.1 = −0.15, so x < −0.1 means it
    // stopped on the near side.
    EXPECT_LT(shot->GetPosition().x, -0.1f);
    EXPECT_LE(shot->GetLinearVelocity().x, 0.0f);
}

TEST_F(phContinuousTest, WithoutContinuousPhysicsTheShotTunnels)
{
    world->SetContinuousPhysics(false);
    phBody* shot = Fire(true);
    // With continuous physics off, even a bullet ends up beyond the wall.
    EXPECT_GT(shot->GetPosition().x, 0.2f);
}

TEST_F(phContinuousTest, FastDynamicBodiesAgainstEachOtherNeedTheBulletFlag)
{
    // Against a heavy thin dynamic wall only a bullet is swept.
    EXPECT_GT(Fire(false, 100.0f)->GetPosition().x, 0.2f);
    // A fresh zero-gravity world drops the first wall and shot, so the second shot meets only its
    // own wall.
    world = std::make_unique<phWorld>(phVec2(0, 0));
    EXPECT_LT(Fire(true, 100.0f)->GetPosition().x, 0.0f);
}

TEST_F(phWorldTest, AStepOfZeroOnlyUpdatesContactsAndClearsForces)
{
    RecordingListener listener;
    world->SetContactListener(&listener);
    AddGround();
    // The box's bottom is at −0.01, overlapping the ground top by 0.01 m, so a contact begins even
    // on a zero step.
    phBody* box = AddBox(ph_dynamicBody, phVec2(0, 0.49f), 0.5f, 0.5f);
    box->SetLinearVelocity(phVec2(1, 2));
    box->ApplyForce(phVec2(5, 5), box->GetWorldCenter(), true);

    world->Step(0.0f, 8, 3);
    EXPECT_TRUE(VecNear(box->GetPosition(), phVec2(0, 0.49f), 0));
    EXPECT_TRUE(VecNear(box->GetLinearVelocity(), phVec2(1, 2), 0));
    // m_force is read directly to check that the applied force was cleared without being
    // integrated.
    EXPECT_TRUE(VecNear(box->m_force, phVec2(0, 0), 0));
    EXPECT_EQ(listener.begins, 1);
    // Contacts are updated (one begin) but nothing is solved, so no post-solve is reported.
    EXPECT_EQ(listener.postSolves, 0);
    EXPECT_FALSE(world->IsLocked());

    // A non-finite step is refused outright.
    CheckRecorder checks;
    world->Step(std::numeric_limits<float>::infinity(), 8, 3);
    // The refusal is seen through the recorded check text phIsValid(dt), and the box position is
    // unchanged.
    EXPECT_TRUE(checks.Saw("phIsValid(dt)"));
    EXPECT_TRUE(VecNear(box->GetPosition(), phVec2(0, 0.49f), 0));
}

TEST_F(phWorldTest, ALockedWorldRefusesStructuralChanges)
{
    AddGround();
    phBody* box = AddBox(ph_dynamicBody, phVec2(0, 0.49f), 0.5f, 0.5f);
    RecordingListener listener;
    CheckRecorder checks;
    bool ran = false;
    listener.onBegin = [&](phContact* contact) {
        ran = true;
        EXPECT_TRUE(world->IsLocked());
        phBodyDef def;
        // While the world is locked, creating a body yields null instead of a body.
        EXPECT_EQ(world->CreateBody(&def), nullptr);
        // The world is locked here, so this destroy must be refused; this is confirmed after the
        // step by the body count of two.
        world->DestroyBody(box);
        phPolygonShape shape;
        shape.SetAsBox(1, 1);
        EXPECT_EQ(box->CreateFixture(&shape, 1.0f), nullptr);
        box->DestroyFixture(box->GetFixtureList());
        box->SetTransform(phVec2(10, 10), 1.0f);
        box->SetActive(false);
        return true;
    };
    world->SetContactListener(&listener);
    Step();
    ASSERT_TRUE(ran);
    // Both checks must fire: the world's own lock check and the body-side check made through
    // m_world.
    EXPECT_TRUE(checks.Saw("IsLocked() == false"));
    EXPECT_TRUE(checks.Saw("m_world->IsLocked() == false"));
    // The body count is two: the ground and the box.
    EXPECT_EQ(world->GetBodyCount(), 2);
    EXPECT_NE(box->GetFixtureList(), nullptr);
    // The refused CreateFixture and DestroyFixture leave exactly the one original fixture.
    EXPECT_EQ(box->GetFixtureList()->GetNext(), nullptr);
    EXPECT_TRUE(box->IsActive());
    // SetTransform and SetActive were also refused, so the box is still active and near x = 0.
    EXPECT_NEAR(box->GetPosition().x, 0.0f, 0.01f);
}

TEST_F(phWorldTest, ARefusedContactStaysDisabledUntilThePairSeparates)
{
    world = std::make_unique<phWorld>(phVec2(0, 0));
    AddBox(ph_staticBody, phVec2(0, 0), 0.5f, 2.0f);
    // The ball starts 1.6 m left of the wall centre; at 0.1 m per step it first touches when its
    // centre reaches x = −1.0, after about six steps.
    phBody* ball = AddCircle(ph_dynamicBody, phVec2(-1.6f, 0), 0.5f);
    ball->SetLinearVelocity(phVec2(6, 0));

    RecordingListener listener;
    // Returning false from BeginContact refuses the contact.
    listener.onBegin = [](phContact*) { return false; };
    world->SetContactListener(&listener);

    bool sawDisabledTouch = false;
    for (int i = 0; i < 40; ++i) {
        Step();
        for (phContact* c = world->GetContactList(); c; c = c->GetNext()) {
            if (c->IsTouching()) {
                // Any contact that touches during this pass must stay disabled for as long as the
                // pair overlaps.
                EXPECT_FALSE(c->IsEnabled());
                sawDisabledTouch = true;
            }
        }
    }
    // It passed through, untouched by the solver.
    EXPECT_TRUE(sawDisabledTouch);
    // 40 steps at 6 m/s cover 4 m, taking the ball from −1.6 to about 2.4 with its speed
    // untouched.
    EXPECT_NEAR(ball->GetLinearVelocity().x, 6.0f, 1e-4f);
    EXPECT_GT(ball->GetPosition().x, 1.0f);
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);
    // A disabled contact reaches neither PreSolve nor PostSolve.
    EXPECT_EQ(listener.preSolves, 0);
    EXPECT_EQ(listener.postSolves, 0);

    // On the way back the question is asked again; this time the answer is yes.
    listener.onBegin = [](phContact*) { return true; };
    ball->SetLinearVelocity(phVec2(-6, 0));
    Step(40);
    // Once the pair has separated, a new touch asks BeginContact again, so begins rises to 2.
    EXPECT_EQ(listener.begins, 2);
    EXPECT_GT(listener.preSolves, 0);
    // Coming back from about x = 2.4, the ball stops against the wall's right side, where its
    // centre would be at 0.5 + 0.5 = 1.0.
    EXPECT_GT(ball->GetPosition().x, 0.5f);
    EXPECT_GE(ball->GetLinearVelocity().x, 0.0f);
}

TEST_F(phWorldTest, SensorsGetTheirTwoClosestPoints)
{
    world = std::make_unique<phWorld>(phVec2(0, 0));
    phBody* sensorBody = AddBody(ph_staticBody, phVec2(0, 0));
    phCircleShape circle;
    circle.m_radius = 1.0f;
    // The arguments are density 0, friction 0.2, restitution 0 and sensor true.
    AddShape(sensorBody, circle, 0.0f, 0.2f, 0.0f, true);
    phBody* ball = AddCircle(ph_dynamicBody, phVec2(1.5f, 0), 1.0f);

    RecordingListener listener;
    world->SetContactListener(&listener);
    // A zero-dt step updates the contact without moving anything.
    Step(1, 0.0f);
    ASSERT_EQ(world->GetContactCount(), 1);
    phContact* contact = world->GetContactList();
    EXPECT_TRUE(contact->IsTouching());
    ASSERT_EQ(contact->GetManifold()->pointCount, 2);
    // Both points are expected at (0.75, 0), half the 1.5 m distance between the centres.
    EXPECT_TRUE(VecNear(contact->GetManifold()->points[0].localPoint, phVec2(0.75f, 0), 1e-5f));
    EXPECT_TRUE(VecNear(contact->GetManifold()->points[1].localPoint, phVec2(0.75f, 0), 1e-5f));
    EXPECT_EQ(listener.begins, 1);

    // A sensor pushes nothing.
    Step(10);
    // The position must match exactly: the sensor exerts no force, and gravity is zero.
    EXPECT_TRUE(VecNear(ball->GetPosition(), phVec2(1.5f, 0), 0));
    EXPECT_EQ(listener.preSolves, 0);

    // At a centre distance of 2.001 the two unit circles are 0.001 m apart.
    ball->SetTransform(phVec2(2.001f, 0), 0.0f);
    Step(1, 0.0f);
    EXPECT_FALSE(contact->IsTouching());
    // On separating, the manifold is emptied and EndContact fires once.
    EXPECT_EQ(contact->GetManifold()->pointCount, 0);
    EXPECT_EQ(listener.ends, 1);
}

TEST_F(phWorldTest, AFixtureTurnedSensorStopsHoldingBodiesAtOnce)
{
    phBody* lower;
    phBody* upper;
    ASSERT_NO_FATAL_FAILURE(StackTwoBoxesAsleep(&lower, &upper));

    // Both boxes asleep, so their contact is not updated before the island
    // search meets it again through the upper box: the change must already
    // show in the contact.
    lower->GetFixtureList()->SetSensor(true);
    // Only the upper box is woken, so the change reaches the solver through the island search.
    upper->SetAwake(true);
    Step(60);
    // Once the lower fixture is a sensor, the upper box falls through it to the ground, where its
    // centre rests near 0.5.
    EXPECT_LT(upper->GetPosition().y, 0.6f);
    EXPECT_NEAR(lower->GetPosition().y, 0.5f, 0.02f);

    // Turned back, it holds the other box again.
    lower->GetFixtureList()->SetSensor(false);
    // Both boxes are moved to x = 3, with the upper one 0.1 m above its resting height, so it must
    // land on the lower box again.
    lower->SetTransform(phVec2(3, 0.5f), 0.0f);
    lower->SetAwake(true);
    upper->SetTransform(phVec2(3, 1.6f), 0.0f);
    upper->SetAwake(true);
    Step(60);
    EXPECT_NEAR(upper->GetPosition().y, 1.5f, 0.05f);
}

TEST_F(phWorldTest, DestroyingABodyEndsItsContacts)
{
    phBody* lower;
    phBody* upper;
    ASSERT_NO_FATAL_FAILURE(StackTwoBoxesAsleep(&lower, &upper));
    // The two contacts are ground–lower and lower–upper.
    ASSERT_EQ(world->GetContactCount(), 2);

    RecordingListener listener;
    world->SetContactListener(&listener);
    world->DestroyBody(lower);
    // Destroying the body ends both of its contacts synchronously, and each reports EndContact.
    EXPECT_EQ(listener.ends, 2);
    EXPECT_EQ(world->GetContactCount(), 0);
    // The body count of two is the ground and the upper box.
    EXPECT_EQ(world->GetBodyCount(), 2);
    EXPECT_EQ(upper->GetContactList(), nullptr);
    EXPECT_TRUE(upper->IsAwake()); // it lost its support

    Step(60);
    EXPECT_LT(upper->GetPosition().y, 0.6f);
}

TEST_F(phWorldTest, BodiesFallByTheirOwnGravity)
{
    phBody* plain = AddCircle(ph_dynamicBody, phVec2(0, 0), 0.5f);
    phBody* floaty = AddCircle(ph_dynamicBody, phVec2(5, 0), 0.5f);
    floaty->SetGravity(phVec2(2, 0));
    phBody* half = AddCircle(ph_dynamicBody, phVec2(10, 0), 0.5f);
    half->SetGravityScale(0.5f);
    // 60 steps at 1/60 s make one second, so the velocity equals the gravity vector applied to
    // that body.
    Step(60);
    EXPECT_NEAR(plain->GetLinearVelocity().y, -10.0f, 1e-3f);
    // The body's own gravity (2, 0) replaces the world's gravity rather than adding to it.
    EXPECT_TRUE(VecNear(floaty->GetLinearVelocity(), phVec2(2, 0), 1e-3f));
    EXPECT_NEAR(half->GetLinearVelocity().y, -5.0f, 1e-3f);
}

TEST_F(phWorldTest, LinearDampingSlowsOnlyHorizontalMotion)
{
    phBody* body = AddCircle(ph_dynamicBody, phVec2(0, 0), 0.5f);
    body->SetLinearDamping(2.0f);
    body->SetLinearVelocity(phVec2(4, 0));
    Step(60);
    // The per-step factor is 1/(1 + 2/60) ≈ 0.968, and over 60 steps 4 m/s drops to about 0.56
    // m/s.
    float expectedX = 4.0f * std::pow(1.0f / (1.0f + kStep * 2.0f), 60.0f);
    EXPECT_NEAR(body->GetLinearVelocity().x, expectedX, 1e-3f);
    // The vertical velocity shows the full −10 of gravity, so the damping did not touch it.
    EXPECT_NEAR(body->GetLinearVelocity().y, -10.0f, 1e-3f);
}

TEST_F(phWorldTest, MoveVelocityCarriesABodyWithoutBeingItsVelocity)
{
    world = std::make_unique<phWorld>(phVec2(0, 0));
    phBody* body = AddCircle(ph_dynamicBody, phVec2(0, 0), 0.5f);
    body->SetMoveVelocity(phVec2(3, 0));
    Step(10);
    // 10 steps × 3 m/s × 1/60 s gives 0.5 m of travel.
    EXPECT_NEAR(body->GetPosition().x, 10.0f * 3.0f * kStep, 1e-5f);
    // The move velocity moves the body but is never written into its linear velocity.
    EXPECT_TRUE(VecNear(body->GetLinearVelocity(), phVec2(0, 0), 0));
}

TEST_F(phWorldTest, DeltaYIsAppliedOnceAtTheNextIslandSolve)
{
    world = std::make_unique<phWorld>(phVec2(0, 0));
    phBody* body = AddCircle(ph_dynamicBody, phVec2(0, 0), 0.5f);
    body->SetDeltaY(0.5f);
    Step();
    EXPECT_NEAR(body->GetPosition().y, 0.5f, 1e-6f);
    Step();
    // The second step adds nothing: DeltaY is used up by one solve.
    EXPECT_NEAR(body->GetPosition().y, 0.5f, 1e-6f);

    // A sleeping body is not solved: the correction waits.
    body->SetAwake(false);
    body->SetDeltaY(1.0f);
    Step(3);
    EXPECT_NEAR(body->GetPosition().y, 0.5f, 1e-6f);
    body->SetAwake(true);
    Step();
    // The pending 1.0 is applied on the first solve after waking: 0.5 + 1.0 = 1.5.
    EXPECT_NEAR(body->GetPosition().y, 1.5f, 1e-6f);
}

TEST_F(phWorldTest, FastMotionIsLimitedPerStep)
{
    world = std::make_unique<phWorld>(phVec2(0, 0));
    phBody* body = AddCircle(ph_dynamicBody, phVec2(0, 0), 0.5f);
    body->SetLinearVelocity(phVec2(600, 0));
    body->SetAngularVelocity(1000.0f);
    float a0 = body->GetAngle();
    Step();
    // The requested 600/60 = 10 m and 1000/60 ≈ 16.7 rad per step are expected to be cut exactly
    // to ph_maxTranslation and ph_maxRotation.
    EXPECT_NEAR(body->GetPosition().x, ph_maxTranslation, 1e-4f);
    EXPECT_NEAR(body->GetAngle() - a0, ph_maxRotation, 1e-4f);
}

TEST_F(phWorldTest, PostSolveReportsTheSolverImpulses)
{
    AddGround();
    AddBox(ph_dynamicBody, phVec2(0, 0.5f), 0.5f, 0.5f);
    RecordingListener listener;
    world->SetContactListener(&listener);
    Step(30);
    EXPECT_GT(listener.postSolves, 0);
    // The resting box has a two-point manifold with the ground.
    ASSERT_EQ(listener.lastImpulse.count, 2);
    // Together the two points carry the box's weight for one step.
    float total = listener.lastImpulse.normalImpulses[0] + listener.lastImpulse.normalImpulses[1];
    // The box weighs 1 kg × 10 m/s², so one step's impulse is 10 × 1/60 ≈ 0.167 N·s.
    EXPECT_NEAR(total, 10.0f * kStep, 0.02f);
}

// Builds the named bench scene, steps it, and collects the printed positions for each step
// (numbered from 1) as one string.
std::string Dump(const std::string& name, int steps)
{
    phscenes::Scene scene;
    EXPECT_TRUE(phscenes::Build(name, &scene));
    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream writes into a growing heap buffer, which must be freed once the stream is
    // closed.
    std::FILE* out = open_memstream(&buffer, &size);
    for (int step = 1; step <= steps; ++step) {
        phscenes::Step(&scene);
        phscenes::PrintPositions(out, scene, step);
    }
    // The stream must be closed before buffer and size hold the final text.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(phScenes, TwoRunsGiveTheSameNumbers)
{
    for (const char* name : {"pyramid20", "rain"}) {
        SCOPED_TRACE(name);
        std::string first = Dump(name, 120);
        EXPECT_FALSE(first.empty());
        // Two independent builds of the same scene must print byte-identical output.
        EXPECT_EQ(first, Dump(name, 120));
    }
}

// Runs a command through the shell and returns its whole standard output, or an empty string when
// popen fails.
std::string RunTool(const std::string& tool, const std::string& arguments)
{
    std::string command = tool + " " + arguments;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return {};
    }
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        text.append(chunk, n);
    }
    // pclose waits for the child process to exit, and its exit status is ignored.
    pclose(pipe);
    return text;
}

TEST(phScenes, TheSceneToolPrintsTheSameNumbersInTwoProcesses)
{
    // Tests run in <build>/tests; the tool is built into <build>/bin.
    const std::string tool = "../bin/physics_scene";
    // The test skips rather than fails when the tool binary cannot be opened.
    if (std::FILE* probe = std::fopen(tool.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        GTEST_SKIP() << "physics_scene was not built";
    }
    std::string first = RunTool(tool, "rain 90");
    // The tool prints one line per rain body per step.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 90 * phscenes::kRainCount);
    EXPECT_EQ(first, RunTool(tool, "rain 90"));
    // The output must match both across processes and against the in-process Dump of the same
    // scene.
    EXPECT_EQ(first, Dump("rain", 90));
}

} // namespace
