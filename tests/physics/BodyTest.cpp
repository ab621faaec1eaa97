/*
 * Tests body and fixture creation inside a world, with each refused call checked through the
 * CheckRecorder report it produces. The cases cover refusal of invalid definitions, copying of
 * definition fields and world gravity, mass from fixture density, truncation of filter bits,
 * activation and proxies, how contacts pair fixtures, group and mask filtering, and fixture
 * destruction. Most tests use the WorldTest fixture's world with the AddBody, AddShape, AddGround
 * and Step helpers. The last two tests check that a world is destroyed through its base pointer
 * and that joint teardown handles only known joint types.
 */
#include "tests/physics/WorldTestSupport.h"

#include "physics/dynamics/contacts/phPolygonAndCircleContact.h"
#include "physics/dynamics/joints/phJoint.h"

#include <limits>
#include <type_traits>

namespace {

using phtest::CheckRecorder;
using phtest::VecNear;
using phtest::WorldTest;

// Adds nothing to WorldTest; it only names the fixture for these tests.
class phBodyTest : public WorldTest {};

TEST_F(phBodyTest, DefinitionsTheSimulationCannotCarryAreRefused)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case spoils one field of an otherwise valid dynamic definition and names the check text
    // that must fire.
    struct Case {
        const char* name;
        std::function<void(phBodyDef*)> spoil;
        const char* report;
    } cases[] = {
        {"position", [&](phBodyDef* d) { d->position.x = nan; }, "bd->position.IsValid()"},
        {"velocity", [&](phBodyDef* d) { d->linearVelocity.y = inf; }, "bd->linearVelocity.IsValid()"},
        {"angle", [&](phBodyDef* d) { d->angle = nan; }, "phIsValid(bd->angle)"},
        {"angular velocity", [&](phBodyDef* d) { d->angularVelocity = -inf; }, "phIsValid(bd->angularVelocity)"},
        {"damping", [&](phBodyDef* d) { d->linearDamping = -1.0f; },
         "phIsValid(bd->linearDamping) && bd->linearDamping >= 0.0f"},
        {"type", [&](phBodyDef* d) { d->type = static_cast<phBodyType>(7); },
         "bd->type == ph_staticBody || bd->type == ph_kinematicBody || bd->type == ph_dynamicBody"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder per case, so Saw sees only that case's reports.
        CheckRecorder checks;
        phBodyDef def;
        def.type = ph_dynamicBody;
        c.spoil(&def);
        EXPECT_EQ(world->CreateBody(&def), nullptr);
        EXPECT_TRUE(checks.Saw(c.report));
        // A refused definition leaves no body in the world.
        EXPECT_EQ(world->GetBodyCount(), 0);
    }
}

TEST_F(phBodyTest, BodiesCopyTheWorldGravityAndTheirDefinition)
{
    phBodyDef def;
    def.type = ph_dynamicBody;
    def.position.Set(1, 2);
    def.angle = 0.5f;
    def.linearVelocity.Set(3, 4);
    def.bullet = 1;
    def.allowSleep = 0;
    phBody* body = world->CreateBody(&def);
    ASSERT_NE(body, nullptr);
    // The body takes the world's gravity, (0, -10) here.
    EXPECT_TRUE(VecNear(body->GetGravity(), phVec2(0, -10), 0));
    EXPECT_TRUE(VecNear(body->GetLinearVelocity(), phVec2(3, 4), 0));
    EXPECT_FLOAT_EQ(body->GetAngle(), 0.5f);
    EXPECT_TRUE(body->IsBullet());
    EXPECT_FALSE(body->IsSleepingAllowed());
    // With allowSleep set to 0, only the bullet, awake and active flags are set.
    EXPECT_EQ(body->m_flags, phBody::e_bulletFlag | phBody::e_awakeFlag | phBody::e_activeFlag);
    EXPECT_EQ(body->GetMass(), 1.0f); // dynamic without fixtures
    EXPECT_EQ(world->GetBodyList(), body);
}

TEST_F(phBodyTest, MassComesFromFixturesWithDensity)
{
    phBody* body = AddBody(ph_dynamicBody, phVec2(5, 0));
    phCircleShape circle;
    circle.m_radius = 0.5f;
    circle.m_p.Set(1, 0);
    // Zero density, so this circle adds no mass.
    AddShape(body, circle, 0.0f);
    // Only zero-density fixtures: mass 1 at the body origin.
    EXPECT_EQ(body->GetMass(), 1.0f);
    EXPECT_TRUE(VecNear(body->GetLocalCenter(), phVec2(0, 0), 0));

    phPolygonShape box;
    box.SetAsBox(0.5f, 0.5f, phVec2(-1, 0), 0.0f);
    AddShape(body, box, 2.0f);
    // Worked: a 1×1 box at density 2 gives mass 2, centred at local (-1, 0). Added to the body
    // position (5, 0), that gives world centre (4, 0). Its inertia about that centre is 2·(1² +
    // 1²)/12 = 1/3.
    EXPECT_FLOAT_EQ(body->GetMass(), 2.0f);
    EXPECT_TRUE(VecNear(body->GetLocalCenter(), phVec2(-1, 0), 1e-6f));
    EXPECT_TRUE(VecNear(body->GetWorldCenter(), phVec2(4, 0), 1e-6f));
    EXPECT_NEAR(body->m_I, 2.0f / 6.0f, 1e-5f);

    // Fixed rotation zeroes the inverse inertia and stops any spin.
    body->SetFixedRotation(true);
    EXPECT_EQ(body->m_invI, 0.0f);
    EXPECT_EQ(body->GetAngularVelocity(), 0.0f);
}

TEST_F(phBodyTest, FixtureDefinitionsKeepTheLowSixteenFilterBits)
{
    phBody* body = AddBody(ph_dynamicBody, phVec2(0, 0));
    phCircleShape circle;
    circle.m_radius = 1.0f;
    phFixtureDef def;
    def.shape = &circle;
    // Only the low 16 bits are kept: 0x10001 becomes 0x0001, 0x3FFFE becomes 0xFFFE, and 0xFFFD
    // read as a signed 16-bit value is -3.
    def.categoryBits = 0x10001;
    def.maskBits = 0x3FFFE;
    def.groupIndex = 0xFFFD;
    def.ground = 1;
    def.disableCallback = 1;
    phFixture* fixture = body->CreateFixture(&def);
    EXPECT_EQ(fixture->GetFilterData().categoryBits, 0x0001);
    EXPECT_EQ(fixture->GetFilterData().maskBits, 0xFFFE);
    EXPECT_EQ(fixture->GetFilterData().groupIndex, -3);
    EXPECT_TRUE(fixture->m_ground);
    EXPECT_TRUE(fixture->m_disableCallback);
    EXPECT_NE(fixture->GetShape(), &circle); // the fixture owns a copy
    // A circle on an active body gets one broad-phase proxy.
    EXPECT_EQ(fixture->m_proxyCount, 1);
}

TEST_F(phBodyTest, InactiveBodiesHaveNoProxiesUntilActivated)
{
    AddGround();
    phBodyDef def;
    def.type = ph_dynamicBody;
    def.position.Set(0, 0.5f);
    def.active = 0;
    phBody* body = world->CreateBody(&def);
    phPolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    phFixture* fixture = AddShape(body, box);
    // An inactive body gets no proxies, so it makes no contacts and the steps leave it unmoved.
    EXPECT_EQ(fixture->m_proxyCount, 0);
    Step(10);
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_TRUE(VecNear(body->GetPosition(), phVec2(0, 0.5f), 0)); // not simulated

    body->SetActive(true);
    Step();
    EXPECT_EQ(world->GetContactCount(), 1);

    phtest::RecordingListener listener;
    world->SetContactListener(&listener);
    Step();
    // Deactivating destroys the body's contacts at once, and the listener sees the touching one
    // end.
    body->SetActive(false);
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(listener.ends, 1); // the touching contact ended
    EXPECT_EQ(body->GetContactList(), nullptr);
}

TEST_F(phBodyTest, ContactsPairFixtureAWithTheShapeNamedFirst)
{
    phBody* ball = AddCircle(ph_dynamicBody, phVec2(0, 0.4f), 0.5f);
    phBody* ground = AddGround();
    Step(1, 0.0f);
    ASSERT_EQ(world->GetContactCount(), 1);
    phContact* contact = world->GetContactList();
    // A polygon–circle contact puts the ground's polygon in fixture A, even though the ball was
    // created first.
    EXPECT_NE(dynamic_cast<phPolygonAndCircleContact*>(contact), nullptr);
    EXPECT_EQ(contact->GetFixtureA()->GetBody(), ground);
    EXPECT_EQ(contact->GetFixtureB()->GetBody(), ball);
    EXPECT_TRUE(contact->IsTouching());
}

// Two overlapping edges still produce no contact.
TEST_F(phBodyTest, EdgesNeverPairWithEdges)
{
    phBody* a = AddBody(ph_dynamicBody, phVec2(0, 0));
    phBody* b = AddBody(ph_dynamicBody, phVec2(0, 0));
    phEdgeShape edge;
    edge.Set(phVec2(-1, 0), phVec2(1, 0));
    AddShape(a, edge);
    AddShape(b, edge);
    Step(1, 0.0f);
    EXPECT_EQ(world->GetContactCount(), 0);
}

TEST_F(phBodyTest, FilterGroupsOverrideTheMasks)
{
    // Worked cases: a shared negative group never collides, and a shared positive group always
    // collides, even with mask 0. Differing groups fall back to the masks. With group 0, mask
    // 0x0002 excludes the other fixture's category.
    struct Case {
        const char* name;
        int32_t groupA, groupB;
        int32_t maskA;
        bool collide;
    } cases[] = {
        {"same negative group", -3, -3, 0xFFFF, false},
        {"same positive group beats the mask", 3, 3, 0x0000, true},
        {"different groups use the masks", 3, -3, 0xFFFF, true},
        {"mask refuses", 0, 0, 0x0002, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh zero-gravity world per case, so earlier bodies and contacts do not count.
        // Radius-1 circles at x 0 and x 1 overlap.
        world = std::make_unique<phWorld>(phVec2(0, 0));
        phCircleShape circle;
        circle.m_radius = 1.0f;
        phFixtureDef def;
        def.shape = &circle;
        def.density = 1.0f;
        def.groupIndex = c.groupA;
        def.maskBits = c.maskA;
        AddBody(ph_dynamicBody, phVec2(0, 0))->CreateFixture(&def);
        def.groupIndex = c.groupB;
        // The second fixture keeps a full mask, so only the first fixture's mask can refuse.
        def.maskBits = 0xFFFF;
        AddBody(ph_dynamicBody, phVec2(1, 0))->CreateFixture(&def);
        Step(1, 0.0f);
        EXPECT_EQ(world->GetContactCount(), c.collide ? 1 : 0);
    }
}

TEST_F(phBodyTest, RefilterAppliesAChangedFilterToExistingContacts)
{
    phBody* ball = AddCircle(ph_dynamicBody, phVec2(0, 0.4f), 0.5f);
    AddGround();
    Step(1, 0.0f);
    ASSERT_EQ(world->GetContactCount(), 1);
    phFilter filter;
    filter.maskBits = 0;
    // Mask 0 on the ball, and the next step drops the contact that already exists.
    ball->GetFixtureList()->SetFilterData(filter);
    Step(1, 0.0f);
    EXPECT_EQ(world->GetContactCount(), 0);
}

TEST_F(phBodyTest, DestroyingAFixtureRemovesItsContactsAndMass)
{
    phBody* body = AddBox(ph_dynamicBody, phVec2(0, 0.5f), 0.5f, 0.5f, 3.0f);
    AddGround();
    Step();
    ASSERT_EQ(world->GetContactCount(), 1);
    EXPECT_FLOAT_EQ(body->GetMass(), 3.0f);
    // Destroying the only fixture removes its contact, and the mass falls back to the default of
    // 1.
    body->DestroyFixture(body->GetFixtureList());
    EXPECT_EQ(world->GetContactCount(), 0);
    EXPECT_EQ(body->GetFixtureList(), nullptr);
    EXPECT_EQ(body->GetMass(), 1.0f);

    CheckRecorder checks;
    phBody* other = AddBox(ph_dynamicBody, phVec2(5, 5), 0.5f, 0.5f);
    // A fixture of another body is refused and stays attached to its own body.
    body->DestroyFixture(other->GetFixtureList());
    EXPECT_TRUE(checks.Saw("fixture->m_body == this"));
    EXPECT_NE(other->GetFixtureList(), nullptr);
}

TEST_F(phBodyTest, WorldDestructorIsVirtual)
{
    static_assert(std::has_virtual_destructor<phWorld>::value, "worlds are deleted through their base");
    struct CountingWorld : phWorld {
        explicit CountingWorld(int* deaths) : phWorld(phVec2(0, 0)), deaths(deaths) {}
        ~CountingWorld() override { ++*deaths; }
        int* deaths;
    };
    int deaths = 0;
    // Deleting through a base pointer must run the derived destructor exactly once, with a body
    // and fixture still alive.
    phWorld* base = new CountingWorld(&deaths);
    phBodyDef def;
    phPolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    base->CreateBody(&def)->CreateFixture(&box, 1.0f);
    delete base;
    EXPECT_EQ(deaths, 1);
}

// A joint type the engine does not build, to exercise the base's teardown.
struct ProbeJoint : phJoint {
    // Built with null bodies, so no world is needed.
    ProbeJoint(phJointType type, int* deaths) : phJoint(type, nullptr, nullptr, false), deaths(deaths) {}
    ~ProbeJoint() override { ++*deaths; }
    phVec2 GetAnchorA() const override { return phVec2(0, 0); }
    phVec2 GetAnchorB() const override { return phVec2(0, 0); }
    phVec2 GetReactionForce(float) const override { return phVec2(0, 0); }
    float GetReactionTorque(float) const override { return 0.0f; }
    void InitVelocityConstraints(const phSolverData&) override {}
    void SolveVelocityConstraints(const phSolverData&) override {}
    bool SolvePositionConstraints(const phSolverData&) override { return true; }
    // Reports sizeof(ProbeJoint), the same size the test below allocates.
    int32_t GetAllocationSize() const override { return sizeof(ProbeJoint); }
    int* deaths;
};

TEST(phJoint, DestroyFreesKnownTypesOnly)
{
    CheckRecorder checks;
    phBlockAllocator allocator;
    int deaths = 0;
    // Placement-new into allocator memory, so Destroy has something to destroy and free.
    phJoint* known = new (allocator.Allocate(sizeof(ProbeJoint))) ProbeJoint(e_distanceJoint, &deaths);
    phJoint::Destroy(known, &allocator);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(checks.Reports().empty());

    phJoint* unknown = new (allocator.Allocate(sizeof(ProbeJoint))) ProbeJoint(e_unknownJoint, &deaths);
    // For an unknown type, Destroy skips the destructor (deaths stays 1) and trips the "false"
    // check.
    phJoint::Destroy(unknown, &allocator);
    EXPECT_EQ(deaths, 1);
    EXPECT_TRUE(checks.Saw("false"));
}

} // namespace
