// Particle files, emission with a seeded rand(), motion, position types,
// death, blending, quads and drawing of the quad particle system. The
// particle files under data/particles are ours: gravity.plist (texture by
// name), radius.plist (newer "configName" file with a base64 + gzip
// embedded image), bad-emitter.plist (emitter type 2) and empty.plist.

#include "engine/core/Base64.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrame.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/scene/DrawingFixture.h"

#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using Mode = ParticleSystem::Mode;
using PositionType = ParticleSystem::PositionType;

// The data directory comes from the build's E2D_TEST_DATA_DIR, with a trailing slash so relative
// paths can be appended to it.
const std::string kDataDir = std::string(E2D_TEST_DATA_DIR) + "/";

class ParticleSystemTest : public DrawingTest {
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        // Particle files are found from the data directory, so tests can name them as
        // "particles/...".
        FileUtils::getInstance()->setSearchPaths({kDataDir});
    }
    void TearDown() override
    {
        DrawingTest::TearDown();
        // Destroying FileUtils after the drawing teardown drops the search paths, so paths that
        // one test sets cannot leak into the next.
        FileUtils::destroyInstance();
    }

    // An empty system that emits nothing by itself: one particle per
    // addParticle, every variance 0, life 10 s, size 4, white.
    static ParticleSystemQuad* quiet(int capacity = 10)
    {
        // The capacity fixes how many particles and quads exist; addParticle fails once it is
        // reached.
        ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(capacity);
        system->setLife(10);
        system->setStartSize(4);
        system->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
        system->setStartColor(Color4F(1, 1, 1, 1));
        system->setEndColor(Color4F(1, 1, 1, 1));
        system->setEmissionRate(0);
        return system;
    }
};

// The centre of a particle's quad: its drawing position.
Vec2 quadCentre(const ParticleSystemQuad* system, int index)
{
    // bl and tr are opposite corners, so their midpoint is the centre even when the quad is
    // rotated.
    const VertexQuad& quad = system->getQuads()[index];
    return Vec2((quad.bl.position.x + quad.tr.position.x) / 2, (quad.bl.position.y + quad.tr.position.y) / 2);
}

void expectNear(const Vec2& actual, const Vec2& expected, const std::string& what, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what << " x";
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what << " y";
}

// --- particle files ---------------------------------------------------------------------------

TEST_F(ParticleSystemTest, AGravityFileConfiguresTheSystemAndLoadsTheTextureBesideIt)
{
    ParticleSystemQuad* system = ParticleSystemQuad::create("particles/gravity.plist");
    ASSERT_NE(system, nullptr);
    // The stored path is the full path found on the search paths, not the name that was passed in.
    EXPECT_EQ(system->getPlistFile(), kDataDir + "particles/gravity.plist");
    EXPECT_EQ(system->getTotalParticles(), 50);
    EXPECT_EQ(system->getEmitterMode(), Mode::GRAVITY);
    EXPECT_EQ(system->getPositionType(), PositionType::FREE);
    EXPECT_TRUE(system->isActive());
    EXPECT_EQ(system->getDuration(), ParticleSystem::DURATION_INFINITY);
    EXPECT_EQ(system->getAngle(), 90);
    EXPECT_EQ(system->getAngleVar(), 10);
    EXPECT_EQ(system->getStartColor(), Color4F(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(system->getEndColor(), Color4F(0, 0, 1, 0.5f));
    EXPECT_EQ(system->getStartSize(), 8);
    EXPECT_EQ(system->getStartSizeVar(), 2);
    EXPECT_EQ(system->getEndSize(), -1);
    EXPECT_EQ(system->getPosition(), Vec2(100, 50)) << "the source position moves the node";
    EXPECT_EQ(system->getSourcePosition(), Vec2(0, 0));
    EXPECT_EQ(system->getPosVar(), Vec2(4, 3));
    EXPECT_EQ(system->getStartSpin(), 10);
    EXPECT_EQ(system->getEndSpin(), 30);
    EXPECT_EQ(system->getGravity(), Vec2(0, -20));
    EXPECT_EQ(system->getSpeed(), 40);
    EXPECT_EQ(system->getSpeedVar(), 5);
    EXPECT_EQ(system->getRadialAccel(), 1.5f);
    EXPECT_EQ(system->getRadialAccelVar(), 0.5f);
    EXPECT_EQ(system->getTangentialAccel(), -2.5f);
    EXPECT_EQ(system->getTangentialAccelVar(), 0.25f);
    EXPECT_TRUE(system->getRotationIsDir());
    EXPECT_EQ(system->getLife(), 2);
    EXPECT_EQ(system->getLifeVar(), 0.5f);
    // 50 particles divided by a 2 s life gives 25 per second.
    EXPECT_EQ(system->getEmissionRate(), 25) << "capacity / life";
    EXPECT_EQ(system->getYCoordFlipped(), 1);

    // "images/spark.png" named in particles/gravity.plist is particles/spark.png.
    Texture2D* texture = system->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture, director->getTextureCache()->getTextureForKey("particles/spark.png"));
    // {GL_ONE, GL_ONE_MINUS_SRC_ALPHA} with a premultiplied PNG.
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_EQ(system->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(system->isOpacityModifyRGB());
}

TEST_F(ParticleSystemTest, ATextureNameStaysAsWrittenWhenTheFileIsLoadedWithoutADirectory)
{
    // Searching from inside the particles folder lets the file be found by its bare name.
    FileUtils::getInstance()->setSearchPaths({kDataDir + "particles/"});
    ParticleSystemQuad* system = ParticleSystemQuad::create("gravity.plist");
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->getTexture(), nullptr);
    // With no directory in the plist's path, the texture name is used exactly as written,
    // including as the cache key.
    EXPECT_EQ(system->getTexture(), director->getTextureCache()->getTextureForKey("images/spark.png"));
}

TEST_F(ParticleSystemTest, ARadiusFileWithAConfigNameAndAnEmbeddedImage)
{
    ParticleSystemQuad* system = ParticleSystemQuad::create("particles/radius.plist");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getConfigName(), "ring");
    EXPECT_EQ(system->getEmitterMode(), Mode::RADIUS);
    EXPECT_EQ(system->getStartRadius(), 12) << "read as an integer in newer files";
    EXPECT_EQ(system->getStartRadiusVar(), 1.5f);
    EXPECT_EQ(system->getEndRadius(), 2);
    EXPECT_EQ(system->getEndRadiusVar(), 0) << "no minRadiusVariance key";
    EXPECT_EQ(system->getRotatePerSecond(), 45);
    EXPECT_EQ(system->getRotatePerSecondVar(), 5);
    EXPECT_EQ(system->getYCoordFlipped(), -1);
    EXPECT_TRUE(system->isBlendAdditive()) << "770 (a real) and 1";

    // The embedded 4 × 4 green image, cached under the particle file.
    Texture2D* texture = system->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 4);
    EXPECT_EQ(texture, director->getTextureCache()->getTextureForKey(system->getPlistFile()));

    // One particle at the node: its quad shows the image.
    system->setPosition(Vec2(32, 32));
    // Zero radius, radius variance and position spread put the particle exactly on the node;
    // emission rate 0 keeps it the only one.
    system->setStartRadius(0);
    system->setStartRadiusVar(0);
    system->setPosVar(Vec2::ZERO);
    system->setStartSize(16);
    system->setStartSizeVar(0);
    system->setStartColor(Color4F(1, 1, 1, 1));
    system->setStartColorVar(Color4F(0, 0, 0, 0));
    system->setEmissionRate(0);
    system->addParticle();
    // update(0) writes the quad without moving the particle.
    system->update(0);
    const Pixels pixels = frame(system);
    EXPECT_TRUE(pixelNear(pixels, 32, 32, kGreen, 3));
    // Size 16 spans x 24 to 40 around the centre at 32, so x 44 lies outside the quad.
    EXPECT_TRUE(pixelNear(pixels, 44, 32, kClear));
}

TEST_F(ParticleSystemTest, MissingEmptyAndBadFilesCreateNothing)
{
    LogCapture log;
    // Each file fails differently: one is not found, one has no content, and one has an emitter
    // type the loader does not accept.
    for (const char* file : {"particles/missing.plist", "particles/empty.plist", "particles/bad-emitter.plist"}) {
        EXPECT_EQ(ParticleSystemQuad::create(file), nullptr) << file;
    }
    // The log names both the unsupported emitter type and the empty file.
    EXPECT_TRUE(log.contains("emitter type 2"));
    EXPECT_TRUE(log.contains("particles/empty.plist"));
}

std::string base64Of(const std::string& bytes)
{
    // base64Encode allocates the text, which is freed with std::free after copying; a null result
    // becomes an empty string.
    char* text = nullptr;
    base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()),
                 &text);
    std::string result(text ? text : "");
    std::free(text);
    return result;
}

std::string zlibOf(const std::string& bytes)
{
    // compressBound gives room for the worst case; compress reports the packed size back through
    // `length`, which then trims the string.
    uLongf length = compressBound(bytes.size());
    std::string packed(length, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(bytes.data()),
             bytes.size());
    packed.resize(length);
    return packed;
}

TEST_F(ParticleSystemTest, AnEmbeddedImageThatCannotBeDecodedOrACapacityOutOfRangeFailsInitialisation)
{
    struct Case {
        const char* name;
        int maxParticles;
        std::string imageData;
        bool loads;
    };
    // The first three cases each break one decoding stage in turn: base64, then zlib, then image
    // parsing. With no image data and no file name, loading succeeds without a texture, and zero
    // capacity is accepted.
    const Case cases[] = {
        {"not base64", 5, "!!!!", false},
        {"not compressed", 5, base64Of("plain bytes"), false},
        {"not an image", 5, base64Of(zlibOf("no image here")), false},
        {"negative capacity", -5, "", false},
        {"capacity past the limit", ParticleSystem::kMaxParticles + 1, "", false},
        {"no texture at all", 5, "", true},
        {"zero capacity", 0, "", true},
    };
    LogCapture log;
    for (const Case& c : cases) {
        ValueMap dictionary;
        dictionary["maxParticles"] = Value(c.maxParticles);
        dictionary["emitterType"] = Value(0);
        dictionary["particleLifespan"] = Value(1.0f);
        dictionary["textureImageData"] = Value(c.imageData);
        ParticleSystemQuad* system = ParticleSystemQuad::create();
        // Loads with an empty directory; any image data has to be decoded during this call.
        EXPECT_EQ(system->initWithDictionary(dictionary, ""), c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(system->getTexture(), nullptr) << c.name;
        }
    }
    // Creating a system with a negative capacity also gives nullptr.
    EXPECT_EQ(ParticleSystemQuad::createWithTotalParticles(-1), nullptr);
}

// --- emission -----------------------------------------------------------------------------------

// rand() as the particle system draws it: a value in [-1, 1).
float draw()
{
    // Mirrors the mapping the system applies to rand(), so the test can replay its draws; each
    // call uses up one value.
    return static_cast<float>(std::rand()) * (1.0f / 2147483648.0f) * 2.0f - 1.0f;
}

float clamp01(float value)
{
    // Colour components are clamped to [0, 1] after their variance is applied.
    return std::min(1.0f, std::max(0.0f, value));
}

TEST_F(ParticleSystemTest, ASeededGeneratorGivesEachParticleItsValuesInOrder)
{
    for (Mode mode : {Mode::GRAVITY, Mode::RADIUS}) {
        ParticleSystemQuad* system = quiet();
        system->setEmitterMode(mode);
        system->setLifeVar(0.5f);
        system->setSourcePosition(Vec2(1, 2));
        system->setPosVar(Vec2(3, 4));
        system->setStartColor(Color4F(0.5f, 0.5f, 0.5f, 0.9f));
        system->setStartColorVar(Color4F(0.1f, 0.2f, 0.3f, 0.4f));
        system->setEndColor(Color4F(0.2f, 0.4f, 0.6f, 0.8f));
        system->setEndColorVar(Color4F(0.1f, 0.1f, 0.1f, 0.1f));
        system->setStartSize(6);
        system->setStartSizeVar(2);
        system->setEndSize(10);
        system->setEndSizeVar(3);
        system->setStartSpin(15);
        system->setStartSpinVar(5);
        system->setEndSpin(45);
        system->setEndSpinVar(5);
        system->setAngle(30);
        system->setAngleVar(20);
        system->setSpeed(50);
        system->setSpeedVar(10);
        system->setRadialAccel(2);
        system->setRadialAccelVar(1);
        system->setTangentialAccel(3);
        system->setTangentialAccelVar(1);
        system->setStartRadius(20);
        system->setStartRadiusVar(4);
        system->setEndRadius(5);
        system->setEndRadiusVar(2);
        system->setRotatePerSecond(90);
        system->setRotatePerSecondVar(30);

        // The same seed is set before addParticle and again before replaying, so both read the
        // same rand() sequence.
        std::srand(20240611);
        ASSERT_TRUE(system->addParticle());
        const ParticleSystem::Particle& p = system->getParticles()[0];

        std::srand(20240611);
        // Draws come in this order: life, position x and y, start colour r, g, b, a, end colour r,
        // g, b, a, start and end size, start and end spin, the angle, then the mode's own values.
        // Swapping two of these lines changes which value each one gets.
        const float ttl = std::max(0.0f, 10 + 0.5f * draw());
        const float x = 1 + 3 * draw();
        const float y = 2 + 4 * draw();
        const float sr = clamp01(0.5f + 0.1f * draw()), sg = clamp01(0.5f + 0.2f * draw());
        const float sb = clamp01(0.5f + 0.3f * draw()), sa = clamp01(0.9f + 0.4f * draw());
        const float er = clamp01(0.2f + 0.1f * draw()), eg = clamp01(0.4f + 0.1f * draw());
        const float eb = clamp01(0.6f + 0.1f * draw()), ea = clamp01(0.8f + 0.1f * draw());
        const float startSize = std::max(0.0f, 6 + 2 * draw());
        const float endSize = std::max(0.0f, 10 + 3 * draw());
        const float startSpin = 15 + 5 * draw();
        const float endSpin = 45 + 5 * draw();
        // Converts degrees to radians.
        const float angle = (30 + 20 * draw()) * 0.017453292f;

        const std::string name = mode == Mode::GRAVITY ? "gravity" : "radius";
        EXPECT_FLOAT_EQ(p.timeToLive, ttl) << name;
        EXPECT_EQ(p.pos, Vec2(x, y)) << name;
        EXPECT_EQ(p.color, Color4F(sr, sg, sb, sa)) << name;
        // Each delta spreads its change evenly over the particle's life; for example, alpha goes
        // from sa to ea over ttl seconds.
        EXPECT_FLOAT_EQ(p.deltaColor.a, (ea - sa) / ttl) << name;
        EXPECT_FLOAT_EQ(p.deltaColor.b, (eb - sb) / ttl) << name;
        EXPECT_FLOAT_EQ(p.deltaColor.r, (er - sr) / ttl) << name;
        EXPECT_FLOAT_EQ(p.deltaColor.g, (eg - sg) / ttl) << name;
        EXPECT_FLOAT_EQ(p.size, startSize) << name;
        EXPECT_FLOAT_EQ(p.deltaSize, (endSize - startSize) / ttl) << name;
        EXPECT_FLOAT_EQ(p.rotation, startSpin) << name;
        EXPECT_FLOAT_EQ(p.deltaRotation, (endSpin - startSpin) / ttl) << name;
        if (mode == Mode::GRAVITY) {
            // The speed draw follows the angle draw; the direction is the unit vector at that
            // angle scaled by the speed.
            const float speed = 50 + 10 * draw();
            expectNear(p.dir, Vec2(std::cos(angle), std::sin(angle)) * speed, name + " direction");
            // Radial and then tangential acceleration are the last two draws in gravity mode.
            EXPECT_FLOAT_EQ(p.radialAccel, 2 + draw()) << name;
            EXPECT_FLOAT_EQ(p.tangentialAccel, 3 + draw()) << name;
        } else {
            // In radius mode, the angle draw becomes the particle's angle, followed by the start
            // radius, end radius and rotation draws.
            const float startRadius = 20 + 4 * draw();
            const float endRadius = 5 + 2 * draw();
            EXPECT_FLOAT_EQ(p.radius, startRadius) << name;
            EXPECT_FLOAT_EQ(p.deltaRadius, (endRadius - startRadius) / ttl) << name;
            EXPECT_FLOAT_EQ(p.angle, angle) << name;
            // Rotation per second is stored in radians.
            EXPECT_FLOAT_EQ(p.degreesPerSecond, (90 + 30 * draw()) * 0.017453292f) << name;
        }
    }
}

TEST_F(ParticleSystemTest, SpecialValuesKeepSizeAndRadiusAndRotationFollowsTheDirection)
{
    ParticleSystemQuad* system = quiet();
    system->setStartSize(6);
    system->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
    system->setSpeed(10);
    system->setAngle(90);
    system->setRotationIsDir(true);
    // rotationIsDir turns the particle to face its direction of travel: an angle of 90° gives
    // rotation -90.
    system->addParticle();
    // An end size equal to the start size means no change in size.
    EXPECT_EQ(system->getParticles()[0].deltaSize, 0);
    EXPECT_NEAR(system->getParticles()[0].rotation, -90, 1e-3f);

    system->setEmitterMode(Mode::RADIUS);
    system->setStartRadius(8);
    system->setEndRadius(ParticleSystem::START_RADIUS_EQUAL_TO_END_RADIUS);
    // The matching special value for the end radius keeps the radius at 8 with no change.
    system->addParticle();
    EXPECT_EQ(system->getParticles()[1].radius, 8);
    EXPECT_EQ(system->getParticles()[1].deltaRadius, 0);
}

TEST_F(ParticleSystemTest, TheSystemEmitsAtItsRateUntilItsDurationPasses)
{
    ParticleSystemQuad* counted = quiet(10);
    counted->setLife(100);
    counted->setEmissionRate(10);
    // Rate 10 over 0.35 s comes to 3.5 particles, of which 3 are emitted; the index points at the
    // next free slot.
    counted->update(0.35f);
    EXPECT_EQ(counted->getParticleCount(), 3);
    EXPECT_EQ(counted->getParticleIndex(), 3);

    ParticleSystemQuad* system = quiet(10);
    system->setLife(100);
    system->setEmissionRate(10);
    system->setDuration(2);
    // With a duration of 2 and steps of 0.5 s, the fourth step reaches 2 s and the system is still
    // active.
    for (int step = 1; step <= 4; ++step) {
        system->update(0.5f);
        EXPECT_TRUE(system->isActive()) << "step " << step;
    }
    // The fifth step ends emission, and elapsed stays at 2 rather than 2.5.
    system->update(0.5f);
    EXPECT_FALSE(system->isActive());
    EXPECT_EQ(system->getElapsed(), 2);
    // 10 per second for 2 s would be 20 particles, which is past the capacity of 10.
    EXPECT_TRUE(system->isFull()) << "filled while it was active";

    ParticleSystemQuad* forever = quiet(1000);
    forever->setEmissionRate(1);
    forever->setDuration(ParticleSystem::DURATION_INFINITY);
    // 200 steps of 0.5 s make 100 s, and an infinite duration never deactivates.
    for (int step = 0; step < 200; ++step) {
        forever->update(0.5f);
    }
    EXPECT_TRUE(forever->isActive());
}

// --- motion ---------------------------------------------------------------------------------------

TEST_F(ParticleSystemTest, GravityModeAcceleratesAndTheFlipMirrorsBothAxes)
{
    // Speed 0 at (10, 0): radial (2, 0), tangential (0, 3), gravity (0, -1).
    ParticleSystemQuad* system = quiet();
    // Radial acceleration points away from the source along (1, 0) and tangential acceleration is
    // perpendicular to it. Their sum with gravity is (2, 2), which over 0.5 s gives dir (1, 1) and
    // moves pos by (0.5, 0.5).
    system->setSourcePosition(Vec2(10, 0));
    system->setRadialAccel(2);
    system->setTangentialAccel(3);
    system->setGravity(Vec2(0, -1));
    // GROUPED draws the quad at the particle's own position, so the quad centre matches pos.
    system->setPositionType(PositionType::GROUPED);
    system->addParticle();
    system->update(0.5f);
    expectNear(system->getParticles()[0].dir, Vec2(1, 1), "direction");
    expectNear(system->getParticles()[0].pos, Vec2(10.5f, 0.5f), "position");
    expectNear(quadCentre(system, 0), Vec2(10.5f, 0.5f), "quad");

    for (int flip : {1, -1}) {
        ParticleSystemQuad* moving = quiet();
        moving->setSpeed(10);
        moving->setAngle(45);
        moving->setYCoordFlipped(flip);
        moving->addParticle();
        moving->update(0.5f);
        // Speed 10 at 45° moves 5·√0.5 along each axis in 0.5 s; the flip negates both.
        const float step = 5.0f * std::sqrt(0.5f) * static_cast<float>(flip);
        expectNear(moving->getParticles()[0].pos, Vec2(step, step), "flip " + std::to_string(flip));
    }
}

TEST_F(ParticleSystemTest, RadiusModeCirclesAndTheFlipMirrorsOnlyY)
{
    for (int flip : {1, -1}) {
        ParticleSystemQuad* system = quiet();
        system->setEmitterMode(Mode::RADIUS);
        system->setStartRadius(10);
        system->setEndRadius(4);
        system->setAngle(30);
        system->setRotatePerSecond(60);
        system->setLife(2);
        system->setYCoordFlipped(flip);
        system->addParticle();
        system->update(0.5f);
        // Angle 30° + 60°/s · 0.5 s = 60°; radius 10 + (4 − 10) / 2 s · 0.5 s = 8.5.
        const float angle = 60.0f * 0.017453292f;
        // The position is the negative of the angle's unit vector times the radius; the flip
        // negates only y.
        const Vec2 expected(-std::cos(angle) * 8.5f, -std::sin(angle) * 8.5f * static_cast<float>(flip));
        expectNear(system->getParticles()[0].pos, expected, "flip " + std::to_string(flip));
    }
}

TEST_F(ParticleSystemTest, PositionTypesKeepParticlesInTheWorldTheParentOrTheEmitter)
{
    struct Case {
        PositionType type;
        const char* name;
        Vec2 worldAfterMoves; // the particle, emitted at world (10, 10)
    };
    // On x, FREE stays at 10 + 0 = 10, RELATIVE gets 10 + 5 = 15 and GROUPED gets 20 + 5 = 25.
    const Case cases[] = {
        {PositionType::FREE, "free: stays in the world", Vec2(10, 10)},
        {PositionType::RELATIVE, "relative: moves with the parent only", Vec2(15, 10)},
        {PositionType::GROUPED, "grouped: moves with the emitter", Vec2(25, 10)},
    };
    for (const Case& c : cases) {
        Node* parent = Node::create();
        ParticleSystemQuad* system = quiet();
        system->setPositionType(c.type);
        system->setPosition(Vec2(10, 10));
        parent->addChild(system);
        system->addParticle();
        system->update(0);
        // Quad centres are in the system's local space, where the emitter itself is the origin.
        expectNear(quadCentre(system, 0), Vec2(0, 0), std::string(c.name) + " at emission");

        system->setPosition(Vec2(20, 10)); // the emitter moves by 10
        parent->setPosition(Vec2(5, 0));   // and its parent by 5
        system->update(0);
        // Converting to world space lets all three types be compared in one frame.
        expectNear(system->convertToWorldSpace(quadCentre(system, 0)), c.worldAfterMoves, c.name);
    }
}

// --- death and restart -------------------------------------------------------------------------

TEST_F(ParticleSystemTest, TheLastParticleTakesADeadOnesPlace)
{
    ParticleSystemQuad* system = quiet();
    // The second particle dies within the 0.5 s step; the others live 1 s.
    const float lives[] = {1.0f, 0.2f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        system->setLife(lives[i]);
        system->setSourcePosition(Vec2(static_cast<float>(i), 0)); // tells them apart
        system->addParticle();
    }
    system->update(0.5f);
    ASSERT_EQ(system->getParticleCount(), 2);
    // The index counts the live particles, which makes it the next free slot.
    EXPECT_EQ(system->getParticleIndex(), 2);
    EXPECT_EQ(system->getParticles()[0].pos.x, 0);
    EXPECT_EQ(system->getParticles()[1].pos.x, 2) << "the third particle moved into the gap";
}

TEST_F(ParticleSystemTest, AutoRemoveTakesTheSystemOffItsParentWhenItsLastParticleDies)
{
    Node* parent = Node::create();
    ParticleSystemQuad* system = quiet();
    system->setAutoRemoveOnFinish(true);
    parent->addChild(system);

    // A system with no particles is not removed by update.
    system->update(0.1f);
    EXPECT_EQ(parent->getChildrenCount(), 1) << "an empty system stays";

    system->setLife(0.2f);
    system->addParticle();
    system->addParticle();
    // retain keeps the system alive after its parent lets go.
    system->retain();
    // Both particles live 0.2 s, so both die in this 0.5 s step.
    system->update(0.5f);
    EXPECT_EQ(parent->getChildrenCount(), 0);
    EXPECT_EQ(system->getParent(), nullptr);
    system->release();
}

TEST_F(ParticleSystemTest, ResetKeepsTheParticlesUntilTheNextUpdate)
{
    ParticleSystemQuad* system = quiet();
    system->setDuration(1);
    system->addParticle();
    system->addParticle();
    system->setEmissionRate(0.5f);
    // After 2 s, the 1 s duration has passed.
    system->update(2);
    EXPECT_FALSE(system->isActive());

    // Reset reactivates the system and zeroes elapsed, but both particles are still counted.
    system->resetSystem();
    EXPECT_TRUE(system->isActive());
    EXPECT_EQ(system->getElapsed(), 0);
    EXPECT_EQ(system->getParticleCount(), 2);
    system->setEmissionRate(0);
    // The first update after the reset removes the old particles, and rate 0 stops new ones
    // appearing.
    system->update(0);
    EXPECT_EQ(system->getParticleCount(), 0);
}

TEST_F(ParticleSystemTest, GrowingTheCapacityRestartsTheEffectAndShrinkingKeepsTheArrays)
{
    ParticleSystemQuad* system = quiet(4);
    system->addParticle();
    system->addParticle();

    // Shrinking keeps the four allocated slots and recomputes the rate: 2 / 10 s = 0.2.
    system->setTotalParticles(2);
    EXPECT_EQ(system->getTotalParticles(), 2);
    EXPECT_EQ(system->getAllocatedParticles(), 4);
    EXPECT_EQ(system->getEmissionRate(), 0.2f) << "capacity / life";

    // Growing past the allocation reallocates to 8, sets the rate to 8 / 10 = 0.8 and restarts the
    // system.
    system->setTotalParticles(8);
    EXPECT_EQ(system->getTotalParticles(), 8);
    EXPECT_EQ(system->getAllocatedParticles(), 8);
    EXPECT_EQ(system->getEmissionRate(), 0.8f);
    EXPECT_TRUE(system->isActive());
    system->setEmissionRate(0);
    system->update(0);
    EXPECT_EQ(system->getParticleCount(), 0) << "the old particles are gone";
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(system->addParticle()) << i;
    }
    // The ninth particle is refused at capacity 8.
    EXPECT_FALSE(system->addParticle());

    LogCapture log;
    // A negative capacity is logged and ignored.
    system->setTotalParticles(-1);
    EXPECT_EQ(system->getTotalParticles(), 8);
    EXPECT_TRUE(log.contains("not usable"));
}

// --- blending, quads, drawing ----------------------------------------------------------------

TEST_F(ParticleSystemTest, BlendingFollowsTheTexturesPremultipliedAlpha)
{
    Texture2D* premultiplied = director->getTextureCache()->addImage("particles/spark.png");
    // makeTexture gives straight alpha, unlike the cached PNG.
    Texture2D* straight = DrawFixture::makeTexture(2, 2, [](int, int) { return Color4B(255, 255, 255, 255); });
    ASSERT_TRUE(premultiplied->hasPremultipliedAlpha());
    ASSERT_FALSE(straight->hasPremultipliedAlpha());

    ParticleSystemQuad* system = quiet();
    system->setTexture(straight);
    // A straight-alpha texture picks the non-premultiplied blend and turns off opacity-modified
    // RGB.
    EXPECT_EQ(system->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);
    EXPECT_FALSE(system->isOpacityModifyRGB());
    system->setBlendAdditive(true);
    EXPECT_TRUE(system->isBlendAdditive());
    // Turning additive off goes back to the blend that matches the current texture.
    system->setBlendAdditive(false);
    EXPECT_EQ(system->getBlendFunc(), BlendFunc::ALPHA_NON_PREMULTIPLIED);

    system->setTexture(premultiplied);
    system->setBlendFunc(BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_EQ(system->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(system->isOpacityModifyRGB());
    // With the premultiplied texture, turning additive off keeps the premultiplied blend.
    system->setBlendAdditive(false);
    EXPECT_EQ(system->getBlendFunc(), BlendFunc::ALPHA_PREMULTIPLIED);
}

TEST_F(ParticleSystemTest, QuadsCarryRotationColourAndTextureCoordinates)
{
    ParticleSystemQuad* system = quiet();
    system->setPositionType(PositionType::GROUPED);
    system->setStartSize(2);
    system->setStartSpin(90);
    system->setEndSpin(90);
    system->setStartColor(Color4F(1, 0.5f, 0, 0.5f));
    system->setEndColor(Color4F(1, 0.5f, 0, 0.5f));
    system->addParticle();
    system->update(0);
    const VertexQuad& quad = system->getQuads()[0];
    // Size 2 spans -1 to 1; a 90° spin turns corner (-1, -1) to (-1, 1) and corner (1, 1) to (1,
    // -1).
    expectNear(Vec2(quad.bl.position.x, quad.bl.position.y), Vec2(-1, 1), "90° turns the bottom-left corner");
    expectNear(Vec2(quad.tr.position.x, quad.tr.position.y), Vec2(1, -1), "and the top-right one");
    // 0.5 · 255 = 127.5 is stored as 127.
    EXPECT_EQ(quad.tl.color, Color4B(255, 127, 0, 127));

    system->setOpacityModifyRGB(true);
    system->update(0);
    // With opacity-modified RGB, each channel is multiplied by alpha: 1 · 0.5 · 255 gives 127 and
    // 0.5 · 0.5 · 255 = 63.75 gives 63; `quad` still refers into the array that update rewrote.
    EXPECT_EQ(quad.br.color, Color4B(127, 63, 0, 127));

    // 128 × 128 pixels at content scale factor 2 are 64 × 64 points.
    director->setContentScaleFactor(2);
    Texture2D* texture = DrawFixture::makeTexture(128, 128, [](int, int) { return Color4B(255, 255, 255, 255); });
    system->setTexture(texture);
    EXPECT_EQ(texture->getContentSize(), Size(64, 64));
    // Without a rect, the whole texture maps onto 0 to 1.
    EXPECT_EQ(quad.tl.texCoord.u, 0);
    EXPECT_EQ(quad.tl.texCoord.v, 0);
    EXPECT_EQ(quad.br.texCoord.u, 1);
    EXPECT_EQ(quad.br.texCoord.v, 1);

    // The rect is in points on the 64-point texture: u runs from 16/64 = 0.25 to 48/64 = 0.75, and
    // the bottom v is 32/64 = 0.5.
    system->setTextureWithRect(texture, Rect(16, 0, 32, 32));
    // Index 9 is the last of the ten quads, so the new coordinates reach every quad, live or not.
    const VertexQuad& last = system->getQuads()[9];
    EXPECT_EQ(last.tl.texCoord.u, 0.25f);
    EXPECT_EQ(last.tr.texCoord.u, 0.75f);
    EXPECT_EQ(last.bl.texCoord.v, 0.5f);
    director->setContentScaleFactor(1);
}

TEST_F(ParticleSystemTest, ASpriteFrameTexturesEveryQuadWithItsRegion)
{
    Texture2D* texture = DrawFixture::makeTexture(64, 64, [](int, int) { return Color4B(255, 255, 255, 255); });
    ParticleSystemQuad* system = quiet(3);
    // Rect (32, 0, 32, 32) on a 64-wide texture gives u 0.5 to 1 and v 0 to 0.5 on every quad.
    system->setDisplayFrame(SpriteFrame::createWithTexture(texture, Rect(32, 0, 32, 32), false, Vec2::ZERO,
                                                           Size(32, 32)));
    EXPECT_EQ(system->getTexture(), texture);
    for (int i = 0; i < 3; ++i) {
        const VertexQuad& quad = system->getQuads()[i];
        EXPECT_EQ(quad.tl.texCoord.u, 0.5f) << i;
        EXPECT_EQ(quad.tl.texCoord.v, 0.0f) << i;
        EXPECT_EQ(quad.br.texCoord.u, 1.0f) << i;
        EXPECT_EQ(quad.br.texCoord.v, 0.5f) << i;
    }

    LogCapture log;
    Texture2D* other = DrawFixture::makeTexture(8, 8, [](int, int) { return Color4B(0, 0, 0, 255); });
    // A rotated frame is refused with a log line, and the earlier texture stays.
    system->setDisplayFrame(SpriteFrame::createWithTexture(other, Rect(0, 0, 8, 4), true, Vec2::ZERO, Size(4, 8)));
    EXPECT_TRUE(log.contains("rotated"));
    EXPECT_EQ(system->getTexture(), texture);
}

TEST_F(ParticleSystemTest, LiveParticlesDrawAsQuadsWithOneCommand)
{
    Node* root = Node::create();
    ParticleSystemQuad* system = quiet();
    system->setTexture(DrawFixture::makeTexture(2, 2, [](int, int) { return Color4B(255, 255, 255, 255); }));
    system->setStartColor(Color4F(1, 0, 0, 1));
    system->setEndColor(Color4F(1, 0, 0, 1));
    system->setStartSize(10);
    system->setPosition(Vec2(32, 32));
    root->addChild(system);

    // Resetting the batch counter means only the renders below count.
    renderer->setDrawnBatches(0);
    render(root);
    EXPECT_EQ(renderer->getDrawnBatches(), 0) << "no live particle, no command";

    // Source positions ±16 around the node at 32 put the particles at x 16 and x 48; size 10
    // reaches 5 on either side, so y 40 stays clear.
    system->setSourcePosition(Vec2(-16, 0));
    system->addParticle();
    system->setSourcePosition(Vec2(16, 0));
    system->addParticle();
    system->update(0);
    expectPixels(frame(root), {{"the left particle", 16, 32, kRed},
                               {"the right particle", 48, 32, kRed},
                               {"between them", 32, 32, kClear},
                               {"above the left one", 16, 40, kClear}});
    // Both particles are drawn with a single batch.
    EXPECT_EQ(renderer->getDrawnBatches(), 1);
}

TEST_F(ParticleSystemTest, ARunningSystemUpdatesThroughTheScheduler)
{
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    // setNextScene makes the scene current, so nodes added to it start running.
    director->setNextScene();

    ParticleSystemQuad* system = quiet();
    system->setEmissionRate(10);
    director->getScheduler()->update(0.25f);
    // The system is not scheduled until it enters a running scene.
    EXPECT_EQ(system->getParticleCount(), 0) << "not in the scene";

    scene->addChild(system);
    director->getScheduler()->update(0.25f);
    // Rate 10 over 0.25 s comes to 2.5 particles, of which 2 are emitted.
    EXPECT_EQ(system->getParticleCount(), 2);

    system->removeFromParent();
    director->getScheduler()->update(0.25f);
    // After removal the scheduler no longer updates the system, so the count stays at 2.
    EXPECT_EQ(system->getParticleCount(), 2);
}

TEST_F(ParticleSystemTest, TheDescriptionNamesTagAndCapacity)
{
    ParticleSystemQuad* system = ParticleSystemQuad::create();
    system->setTag(5);
    // create() with no file gives a capacity of 150.
    EXPECT_EQ(system->getDescription(), "<ParticleSystemQuad | Tag = 5, Total Particles = 150>");
}

} // namespace
} // namespace e2d::test
