/*
 * Checks how the sound engine's property modifiers turn a time t into a value. The float
 * interpolator is checked alone against a table of curves and times. A modifier subclass records
 * what it writes to its target and when it stops it. The ready-made faders, panner and pitch
 * bender then drive real gains, pans, pitches and music volume through the shared audio manager,
 * and a group test checks that mute and enabled reach each of its targets. Every modifier is
 * stepped by hand through modify(t).
 */
#include "AudioFixture.h"

#include "engine/audio/CDAudioInterruptTargetGroup.h"
#include "engine/audio/CDAudioManager.h"
#include "engine/audio/CDPropertyModifier.h"
#include "engine/audio/CDSoundEngine.h"
#include "engine/audio/CDSoundSource.h"

#include <cmath>
#include <limits>

namespace e2d {
namespace {

using sound::CDFloatInterpolator;
using sound::CDPropertyModifier;

TEST(FloatInterpolatorTest, CurvesAsValueTables)
{
    // A t past 1 and a NaN t both come out at the end value.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The S-curve rows fit 3t² − 2t³: at 0.25 that is 0.1875 − 0.03125 = 0.15625, and from 2 down
    // to 0 at 0.75 it is 2 − 2 × 0.84375 = 0.3125. The exponential rows are not mirror images:
    // halfway up gives 0.03025, halfway down 0.03125, while t of 0 and 1 meet the ends exactly. A
    // type the interpolator does not know gives 0.
    struct Case {
        int type;
        float start;
        float end;
        float t;
        float expected;
    } cases[] = {
        {sound::kIT_Linear, 0, 10, 0.0f, 0.0f},
        {sound::kIT_Linear, 0, 10, 0.25f, 2.5f},
        {sound::kIT_Linear, 10, 0, 0.5f, 5.0f},
        {sound::kIT_Linear, 0, 10, 1.0f, 10.0f},
        {sound::kIT_Linear, 0, 10, 7.0f, 10.0f},
        {sound::kIT_Linear, 0, 10, nan, 10.0f},
        {sound::kIT_SCurve, 0, 1, 0.25f, 0.15625f},
        {sound::kIT_SCurve, 0, 1, 0.5f, 0.5f},
        {sound::kIT_SCurve, 2, 0, 0.75f, 0.3125f},
        {sound::kIT_Exponential, 0, 1, 0.0f, 0.0f},
        {sound::kIT_Exponential, 0, 1, 0.5f, 0.03025f},
        {sound::kIT_Exponential, 0, 1, 0.9999f, 0.99831f},
        {sound::kIT_Exponential, 0, 1, 1.0f, 1.0f},
        {sound::kIT_Exponential, 1, 0, 0.0f, 1.0f},
        {sound::kIT_Exponential, 1, 0, 0.5f, 0.03125f},
        {sound::kIT_Exponential, 1, 0, 0.9999f, 0.00098f},
        {7, 0, 1, 0.5f, 0.0f}, // unknown curve
    };
    for (const Case& c : cases) {
        CDFloatInterpolator interpolator(c.type, c.start, c.end);
        // A tolerance of 1e-4, as the exponential values are given to five places.
        EXPECT_NEAR(interpolator.interpolate(c.t), c.expected, 1e-4)
            << "type " << c.type << " from " << c.start << " to " << c.end << " at " << c.t;
    }
}

// Records what the modifier does to its target.
class RecordingModifier : public CDPropertyModifier {
public:
    // No target: only the overridden hooks below see the values, for a linear curve from 1 to 3,
    // so t = 0.5 writes 2.
    RecordingModifier() : CDPropertyModifier(nullptr, sound::kIT_Linear, 1.0f, 3.0f) {}
    std::vector<float> values;
    int stops = 0;

protected:
    void setTargetProperty(float value) override { values.push_back(value); }
    // Counts every call, so a stop repeated by later modify calls shows as a rising count.
    void stopTarget() override { ++stops; }
};

TEST(PropertyModifierTest, ModifyDrivesThePropertyAndStopsOncePerFinalCall)
{
    RecordingModifier modifier;
    for (float t : {0.0f, 0.5f, 1.0f, 2.0f}) {
        modifier.modify(t);
    }
    // Times past 1 hold at the end value 3, and with stopping off even t = 1 and t = 2 stop
    // nothing.
    EXPECT_EQ(modifier.values, (std::vector<float>{1.0f, 2.0f, 3.0f, 3.0f}));
    EXPECT_EQ(modifier.stops, 0);

    modifier.setStopTargetWhenComplete(true);
    modifier.modify(0.9f);
    EXPECT_EQ(modifier.stops, 0);
    modifier.modify(1.0f);
    EXPECT_EQ(modifier.stops, 1);
    // A second call past the end stops again: the stop comes on each call with t at or past 1, not
    // once.
    modifier.modify(1.5f);
    EXPECT_EQ(modifier.stops, 2);

    // New ends reach the curve.
    modifier.values.clear();
    modifier.setStartValue(0.0f);
    modifier.setEndValue(8.0f);
    modifier.setInterpolationType(sound::kIT_SCurve);
    // Halfway along the S-curve is halfway between the new ends, 4.
    modifier.modify(0.5f);
    modifier.modify(1.0f);
    EXPECT_EQ(modifier.values, (std::vector<float>{4.0f, 8.0f}));
    EXPECT_EQ(modifier.interpolationType(), sound::kIT_SCurve);
}

class AudioFadeTest : public test::AudioFixture {};

TEST_F(AudioFadeTest, FadersDriveGainsAsValueTables)
{
    sound::CDSoundEngine* engine = sound::CDAudioManager::sharedManager()->soundEngine();
    ASSERT_TRUE(engine->loadBuffer(0, sound("tone.wav", {test::wav16(), 1, 44100, 44100})));

    // Fades the engine's master gain linearly from 1 to 0; with stopping on, reaching t = 1 stops
    // every playing sound, here a looping one that would otherwise play on.
    auto* engineFader = sound::CDSoundEngineFader::create(engine, sound::kIT_Linear, 1.0f, 0.0f);
    engineFader->setStopTargetWhenComplete(true);
    const ALuint playing = engine->playSound(0, 0, 1.0f, 0.0f, 1.0f, true);
    struct Step {
        float t;
        float gain;
    } steps[] = {{0.0f, 1.0f}, {0.25f, 0.75f}, {0.5f, 0.5f}, {1.0f, 0.0f}};
    for (const Step& step : steps) {
        engineFader->modify(step.t);
        EXPECT_FLOAT_EQ(engine->masterGain(), step.gain) << step.t;
    }
    EXPECT_EQ(sourceState(playing), AL_STOPPED); // every sound stopped at the end
    // Puts the master gain back from the 0 the fade left, before the source checks below.
    engine->setMasterGain(1.0f);

    sound::CDSoundSource* source = engine->soundSourceForSound(0, 0);
    ASSERT_NE(source, nullptr);
    // Three modifiers share one source, each on its own property: pan from −1 to 1, pitch from 1
    // to 2, gain from 0 to 1; at t = 0.25 that is pan −0.5, pitch 1.25, gain 0.25.
    auto* panner = sound::CDSoundSourcePanner::create(source, sound::kIT_Linear, -1.0f, 1.0f);
    auto* bender = sound::CDSoundSourcePitchBender::create(source, sound::kIT_Linear, 1.0f, 2.0f);
    auto* fader = sound::CDSoundSourceFader::create(source, sound::kIT_Linear, 0.0f, 1.0f);
    fader->setStopTargetWhenComplete(true);
    source->play();
    for (float t : {0.25f, 0.5f}) {
        panner->modify(t);
        bender->modify(t);
        fader->modify(t);
        EXPECT_FLOAT_EQ(source->pan(), -1.0f + 2.0f * t) << t;
        EXPECT_FLOAT_EQ(source->pitch(), 1.0f + t) << t;
        EXPECT_FLOAT_EQ(source->gain(), t) << t;
    }
    EXPECT_TRUE(source->isPlaying());
    // Only the fader stops its target, and only on reaching the end.
    fader->modify(1.0f);
    EXPECT_FLOAT_EQ(source->gain(), 1.0f);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioFadeTest, AMusicFaderEndsByPausing)
{
    sound::CDLongAudioSource* music = sound::CDAudioManager::sharedManager()->backgroundMusic();
    music->load(sound("song.ogg", {test::oggVorbis(), 2, 44100, 88200}));
    music->setNumberOfLoops(-1);
    ASSERT_TRUE(music->play());
    // The same exponential curve as in the interpolator table: halfway gives 0.03025.
    auto* fader = sound::CDLongAudioSourceFader::create(music, sound::kIT_Exponential, 0.0f, 1.0f);
    fader->setStopTargetWhenComplete(true);
    fader->modify(0.0f);
    EXPECT_EQ(music->volume(), 0.0f);
    // The volume also reaches the player beneath the music source.
    EXPECT_EQ(music->audioSourcePlayer()->getVolume(), 0.0f);
    fader->modify(0.5f);
    EXPECT_NEAR(music->volume(), 0.03025f, 1e-4);
    fader->modify(1.0f);
    EXPECT_EQ(music->volume(), 1.0f);
    // A music fader's end is a pause, not a stop: paused, and not playing.
    EXPECT_TRUE(music->paused());
    EXPECT_FALSE(music->isPlaying());
}

TEST_F(AudioFadeTest, AGroupMutesAndDisablesEveryChild)
{
    sound::CDAudioManager* manager = sound::CDAudioManager::sharedManager();
    sound::CDSoundEngine* engine = manager->soundEngine();
    ASSERT_TRUE(engine->loadBuffer(0, sound("tone.wav", {test::wav16(), 1, 44100, 44100})));
    sound::CDSoundSource* source = engine->soundSourceForSound(0, 0);
    sound::CDLongAudioSource* music = manager->audioSourceForChannel(sound::kASC_Right);

    auto* group = sound::CDAudioInterruptTargetGroup::create();
    // Muted before it has targets: each target added later takes the group's settings.
    group->setMute(true);
    group->addAudioInterruptTarget(source); // takes the group's settings
    EXPECT_TRUE(source->mute());
    group->addAudioInterruptTarget(engine);
    group->addAudioInterruptTarget(music);
    EXPECT_TRUE(engine->mute());
    EXPECT_TRUE(music->mute());
    EXPECT_EQ(group->getTargetCount(), 3u);

    group->setMute(false);
    for (sound::CDAudioInterruptProtocol* child : std::vector<sound::CDAudioInterruptProtocol*>{source, engine, music}) {
        EXPECT_FALSE(child->mute());
    }
    group->setEnabled(false);
    EXPECT_FALSE(source->enabled());
    EXPECT_FALSE(engine->enabled());
    EXPECT_FALSE(music->enabled());

    // A removed target keeps what the group last set, disabled here, and no longer follows the
    // group.
    group->removeAudioInterruptTarget(engine);
    group->setEnabled(true);
    EXPECT_FALSE(engine->enabled()); // no longer in the group
    EXPECT_TRUE(source->enabled());
    // Re-enables the engine by hand, since the group no longer will.
    engine->setEnabled(true);
}

} // namespace
} // namespace e2d
