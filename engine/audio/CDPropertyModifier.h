#pragma once
// Fades, pans and pitch bends over time: CDFloatInterpolator maps a time
// fraction t (0..1) to a value between a start and an end along a linear,
// S-shaped or exponential curve, and a CDPropertyModifier drives one
// property of its target with it each time modify(t) is called, optionally
// stopping the target once t reaches 1. The five modifiers:
//
//   CDSoundSourceFader        gain of a CDSoundSource        (stop: stop)
//   CDSoundSourcePanner       pan of a CDSoundSource         (stop: stop)
//   CDSoundSourcePitchBender  pitch of a CDSoundSource       (stop: stop)
//   CDSoundEngineFader        master gain of a CDSoundEngine (stop: stopAllSounds)
//   CDLongAudioSourceFader    volume of a CDLongAudioSource  (stop: pause)
//
// A modifier retains its target. Main thread only.

#include "engine/audio/CDLongAudioSource.h"
#include "engine/audio/CDSoundEngine.h"
#include "engine/audio/CDSoundSource.h"
#include "engine/core/Ref.h"

namespace sound {

enum tCDInterpolationType {
    kIT_Linear = 0,
    kIT_SCurve = 1,     // smooth start and end
    kIT_Exponential = 2, // fast change at the end when rising, at the start when falling
};

class CDFloatInterpolator {
public:
    CDFloatInterpolator(int type, float startVal, float endVal);

    // The value at t; t of 1 or more (or not a number) gives the end. An
    // unknown type gives 0.
    float interpolate(float t) const;

    float start = 0.0f;
    float end = 0.0f;
    float lastValue = 0.0f; // set by nothing
    int interpolationType = kIT_Linear;
};

class CDPropertyModifier : public e2d::Ref {
public:
    // Retains the target. Not autoreleased (the subclasses' create() are).
    CDPropertyModifier(e2d::Ref* target, int interpolationType, float startVal, float endVal);
    ~CDPropertyModifier() override;

    // Sets the target's property for t below 1, else the end value (and,
    // when asked, stops the target).
    void modify(float t);

    float startValue() const { return _startValue; }
    void setStartValue(float value);
    float endValue() const { return _endValue; }
    void setEndValue(float value);
    int interpolationType() const { return _interpolator.interpolationType; }
    void setInterpolationType(int type) { _interpolator.interpolationType = type; }
    bool stopTargetWhenComplete() const { return _stopTargetWhenComplete; }
    void setStopTargetWhenComplete(bool stop) { _stopTargetWhenComplete = stop; }
    e2d::Ref* target() const { return _target; }

protected:
    // The base drives nothing.
    virtual void setTargetProperty(float value) {}
    virtual float getTargetProperty() const { return 0.0f; }
    virtual void stopTarget() {}

    CDFloatInterpolator _interpolator;
    float _startValue;
    float _endValue;
    e2d::Ref* _target;
    bool _stopTargetWhenComplete = false;
};

// A modifier of one float property of a Target class: its getter, setter and
// stop action are member functions. `Self` is the modifier class made by create().
template <class Self, class Target, float (Target::*Getter)() const, void (Target::*Setter)(float), auto Stopper>
class CDTargetPropertyModifier : public CDPropertyModifier {
public:
    CDTargetPropertyModifier(Target* target, int interpolationType, float startVal, float endVal)
        : CDPropertyModifier(target, interpolationType, startVal, endVal)
    {
    }
    // Autoreleased.
    static Self* create(Target* target, int interpolationType, float startVal, float endVal)
    {
        auto* modifier = new Self(target, interpolationType, startVal, endVal);
        modifier->autorelease();
        return modifier;
    }

protected:
    Target* typedTarget() const { return static_cast<Target*>(_target); }
    void setTargetProperty(float value) override { (typedTarget()->*Setter)(value); }
    float getTargetProperty() const override { return (typedTarget()->*Getter)(); }
    void stopTarget() override { (typedTarget()->*Stopper)(); }
};

class CDSoundSourceFader
    : public CDTargetPropertyModifier<CDSoundSourceFader, CDSoundSource, &CDSoundSource::gain, &CDSoundSource::setGain,
                                      &CDSoundSource::stop> {
public:
    using CDTargetPropertyModifier::CDTargetPropertyModifier;
};

class CDSoundSourcePanner
    : public CDTargetPropertyModifier<CDSoundSourcePanner, CDSoundSource, &CDSoundSource::pan, &CDSoundSource::setPan,
                                      &CDSoundSource::stop> {
public:
    using CDTargetPropertyModifier::CDTargetPropertyModifier;
};

class CDSoundSourcePitchBender
    : public CDTargetPropertyModifier<CDSoundSourcePitchBender, CDSoundSource, &CDSoundSource::pitch,
                                      &CDSoundSource::setPitch, &CDSoundSource::stop> {
public:
    using CDTargetPropertyModifier::CDTargetPropertyModifier;
};

class CDSoundEngineFader
    : public CDTargetPropertyModifier<CDSoundEngineFader, CDSoundEngine, &CDSoundEngine::masterGain,
                                      &CDSoundEngine::setMasterGain, &CDSoundEngine::stopAllSounds> {
public:
    using CDTargetPropertyModifier::CDTargetPropertyModifier;
};

class CDLongAudioSourceFader
    : public CDTargetPropertyModifier<CDLongAudioSourceFader, CDLongAudioSource, &CDLongAudioSource::volume,
                                      &CDLongAudioSource::setVolume, &CDLongAudioSource::pause> {
public:
    using CDTargetPropertyModifier::CDTargetPropertyModifier;
};

} // namespace sound
