// Joints: the world makes them from definitions and links them to both
// bodies, refuses definitions it cannot carry, and takes them down with
// their bodies; the pulley keeps length A + ratio * length B, lets the
// heavier side (counting the ratio) go down, and holds a balanced load with
// the rope's pull.

#include "physics/dynamics/joints/phPulleyJoint.h"
#include "tests/physics/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace phtest {
namespace {

class phPulleyJointTest : public WorldTest {
protected:
    // Two 1 x 1 m boxes hanging 5 m below the ground anchors (-2, 10) and
    // (2, 10), with the given masses (kg).
    phPulleyJoint* Hang(float massA, float massB, float ratio, bool collideConnected = true)
    {
        bodyA = AddBox(ph_dynamicBody, phVec2(-2.0f, 5.0f), 0.5f, 0.5f, massA);
        bodyB = AddBox(ph_dynamicBody, phVec2(2.0f, 5.0f), 0.5f, 0.5f, massB);
        phPulleyJointDef def;
        def.Initialize(bodyA, bodyB, kGroundA, kGroundB, phVec2(-2.0f, 5.5f), phVec2(2.0f, 5.5f), ratio);
        def.collideConnected = collideConnected;
        return static_cast<phPulleyJoint*>(world->CreateJoint(&def));
    }

    static float Rope(const phPulleyJoint* joint)
    {
        return joint->GetCurrentLengthA() + joint->GetRatio() * joint->GetCurrentLengthB();
    }

    const phVec2 kGroundA = phVec2(-2.0f, 10.0f);
    const phVec2 kGroundB = phVec2(2.0f, 10.0f);
    phBody* bodyA = nullptr;
    phBody* bodyB = nullptr;
};

TEST_F(phPulleyJointTest, TheDefinitionAndTheJointDescribeTheRope)
{
    phPulleyJoint* joint = Hang(1.0f, 1.0f, 2.0f);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetType(), e_pulleyJoint);
    EXPECT_EQ(joint->GetBodyA(), bodyA);
    EXPECT_EQ(joint->GetBodyB(), bodyB);
    EXPECT_TRUE(joint->GetCollideConnected());
    EXPECT_EQ(joint->GetGroundAnchorA(), kGroundA);
    EXPECT_EQ(joint->GetGroundAnchorB(), kGroundB);
    EXPECT_TRUE(VecNear(joint->GetAnchorA(), phVec2(-2.0f, 5.5f), 1e-5f));
    EXPECT_TRUE(VecNear(joint->GetAnchorB(), phVec2(2.0f, 5.5f), 1e-5f));
    EXPECT_FLOAT_EQ(joint->GetLengthA(), 4.5f);
    EXPECT_FLOAT_EQ(joint->GetLengthB(), 4.5f);
    EXPECT_FLOAT_EQ(joint->GetRatio(), 2.0f);
    EXPECT_FLOAT_EQ(joint->GetReactionTorque(60.0f), 0.0f);

    // Linked into the world and into both bodies' joint lists.
    EXPECT_EQ(world->GetJointCount(), 1);
    EXPECT_EQ(world->GetJointList(), joint);
    ASSERT_NE(bodyA->GetJointList(), nullptr);
    EXPECT_EQ(bodyA->GetJointList()->joint, joint);
    EXPECT_EQ(bodyA->GetJointList()->other, bodyB);
    ASSERT_NE(bodyB->GetJointList(), nullptr);
    EXPECT_EQ(bodyB->GetJointList()->other, bodyA);

    // The definition's defaults.
    const phPulleyJointDef defaults;
    EXPECT_EQ(defaults.type, e_pulleyJoint);
    EXPECT_EQ(defaults.groundAnchorA, phVec2(-1.0f, 1.0f));
    EXPECT_EQ(defaults.groundAnchorB, phVec2(1.0f, 1.0f));
    EXPECT_EQ(defaults.localAnchorA, phVec2(-1.0f, 0.0f));
    EXPECT_EQ(defaults.localAnchorB, phVec2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(defaults.ratio, 1.0f);
    EXPECT_TRUE(defaults.collideConnected);
}

TEST_F(phPulleyJointTest, TheRopeKeepsItsLengthAndTheHeavierSideGoesDown)
{
    // Side A goes down when massA * ratio outweighs massB; side B then
    // rises 1 / ratio as far.
    struct Case {
        const char* name;
        float ratio, massA, massB;
        bool aGoesDown;
    };
    const Case cases[] = {
        {"ratio 1, A heavier", 1.0f, 2.0f, 1.0f, true},
        {"ratio 1, B heavier", 1.0f, 1.0f, 2.0f, false},
        {"ratio 2, A lighter but pulling twice", 2.0f, 1.0f, 1.5f, true},
        {"ratio 0.5, A heavier but pulling half", 0.5f, 1.5f, 1.0f, false},
    };
    for (const Case& c : cases) {
        world = std::make_unique<phWorld>(phVec2(0.0f, -10.0f));
        phPulleyJoint* joint = Hang(c.massA, c.massB, c.ratio);
        ASSERT_NE(joint, nullptr) << c.name;
        const float rope = Rope(joint);
        const float lengthA = joint->GetCurrentLengthA();
        const float lengthB = joint->GetCurrentLengthB();
        for (int i = 0; i < 60; ++i) {
            Step();
            EXPECT_NEAR(Rope(joint), rope, 0.02f) << c.name << " step " << i;
        }
        const float movedA = joint->GetCurrentLengthA() - lengthA;
        const float movedB = joint->GetCurrentLengthB() - lengthB;
        EXPECT_GT(std::abs(movedA), 0.3f) << c.name << ": it moves";
        EXPECT_EQ(movedA > 0.0f, c.aGoesDown) << c.name;
        EXPECT_NEAR(movedB, -movedA / c.ratio, 0.03f) << c.name;
        // The bodies hang straight under their anchors.
        EXPECT_NEAR(bodyA->GetPosition().x, -2.0f, 0.01f) << c.name;
        EXPECT_NEAR(bodyB->GetPosition().x, 2.0f, 0.01f) << c.name;
    }
}

TEST_F(phPulleyJointTest, ABalancedLoadHangsStillOnTheRopesPull)
{
    // 1 kg at ratio 2 balances 2 kg: the rope holds side B up with its weight.
    phPulleyJoint* joint = Hang(1.0f, 2.0f, 2.0f);
    ASSERT_NE(joint, nullptr);
    const phVec2 a = bodyA->GetPosition();
    const phVec2 b = bodyB->GetPosition();
    Step(60);
    EXPECT_TRUE(VecNear(bodyA->GetPosition(), a, 0.01f));
    EXPECT_TRUE(VecNear(bodyB->GetPosition(), b, 0.01f));
    EXPECT_TRUE(VecNear(joint->GetReactionForce(1.0f / kStep), phVec2(0.0f, 20.0f), 0.05f));

    // Without the joint both fall.
    world->DestroyJoint(joint);
    EXPECT_EQ(world->GetJointCount(), 0);
    EXPECT_EQ(bodyA->GetJointList(), nullptr);
    EXPECT_EQ(bodyB->GetJointList(), nullptr);
    Step(30);
    EXPECT_LT(bodyA->GetPosition().y, a.y - 1.0f);
    EXPECT_LT(bodyB->GetPosition().y, b.y - 1.0f);
}

TEST_F(phPulleyJointTest, DestroyingABodyTakesItsJointsDown)
{
    Hang(1.0f, 1.0f, 1.0f);
    world->DestroyBody(bodyA);
    EXPECT_EQ(world->GetJointCount(), 0);
    EXPECT_EQ(world->GetJointList(), nullptr);
    EXPECT_EQ(bodyB->GetJointList(), nullptr);
    Step(); // the other body steps alone
}

TEST_F(phPulleyJointTest, JoinedBodiesCollideOnlyWhenTheDefinitionSaysSo)
{
    for (bool collide : {true, false}) {
        world = std::make_unique<phWorld>(phVec2(0.0f, -10.0f));
        ASSERT_NE(Hang(1.0f, 1.0f, 1.0f, collide), nullptr);
        EXPECT_EQ(bodyA->ShouldCollide(bodyB), collide);
        EXPECT_EQ(bodyB->ShouldCollide(bodyA), collide);
    }
}

TEST_F(phPulleyJointTest, DefinitionsNoJointCanCarryAreRefused)
{
    phBody* a = AddBox(ph_dynamicBody, phVec2(0.0f, 0.0f), 0.5f, 0.5f);
    phBody* b = AddBox(ph_dynamicBody, phVec2(1.0f, 0.0f), 0.5f, 0.5f);
    phWorld other(phVec2(0.0f, -10.0f));
    phBodyDef strangerDef;
    strangerDef.type = ph_dynamicBody;
    phBody* stranger = other.CreateBody(&strangerDef);

    auto pulley = [&](phBody* bodyA, phBody* bodyB) {
        phPulleyJointDef def;
        def.bodyA = bodyA;
        def.bodyB = bodyB;
        return def;
    };
    phPulleyJointDef zeroRatio = pulley(a, b);
    zeroRatio.ratio = 0.0f;
    phPulleyJointDef notANumber = pulley(a, b);
    notANumber.groundAnchorA.x = std::nanf("");
    phPulleyJointDef negativeLength = pulley(a, b);
    negativeLength.lengthB = -1.0f;
    const phPulleyJointDef noBody = pulley(a, nullptr);
    const phPulleyJointDef otherWorld = pulley(a, stranger);
    const phPulleyJointDef oneBody = pulley(a, a);
    phJointDef revolute;
    revolute.type = e_revoluteJoint;
    revolute.bodyA = a;
    revolute.bodyB = b;

    struct Case {
        const char* name;
        const phJointDef* def;
        const char* reported;
    };
    const Case cases[] = {
        {"no definition", nullptr, "def != nullptr"},
        {"ratio 0", &zeroRatio, "phIsValid(def->ratio) && def->ratio > ph_epsilon"},
        {"a ground anchor not a number", &notANumber, "def->groundAnchorA.IsValid()"},
        {"a negative length", &negativeLength, "phIsValid(def->lengthB) && def->lengthB >= 0.0f"},
        {"one body missing", &noBody, "def->bodyA != nullptr && def->bodyB != nullptr"},
        {"a body of another world", &otherWorld, "def->bodyA->m_world == this && def->bodyB->m_world == this"},
        {"both ends on one body", &oneBody, "def->bodyA != def->bodyB"},
        {"a kind of joint this engine has not", &revolute, "def->type == e_pulleyJoint"},
    };
    for (const Case& c : cases) {
        CheckRecorder checks;
        EXPECT_EQ(world->CreateJoint(c.def), nullptr) << c.name;
        EXPECT_TRUE(checks.Saw(c.reported)) << c.name;
    }
    EXPECT_EQ(world->GetJointCount(), 0);
    EXPECT_EQ(a->GetJointList(), nullptr);
    EXPECT_EQ(b->GetJointList(), nullptr);

    // The body that a refused joint would have tied to itself goes down with
    // its one real joint (a joint on one body would be freed twice here).
    const phPulleyJointDef real = pulley(a, b);
    ASSERT_NE(world->CreateJoint(&real), nullptr);
    world->DestroyBody(a);
    EXPECT_EQ(world->GetJointCount(), 0);
    EXPECT_EQ(b->GetJointList(), nullptr);
}

} // namespace
} // namespace phtest
