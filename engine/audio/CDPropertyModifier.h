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

#include "engine/core/Ref.h"

namespace sound {

class CDLongAudioSource;
class CDSoundEngine;
class CDSoundSource;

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

class CDSoundSourceFader : public CDPropertyModifier {
public:
    // Autoreleased.
    static CDSoundSourceFader* create(CDSoundSource* target, int interpolationType, float startVal, float endVal);

protected:
    using CDPropertyModifier::CDPropertyModifier;
    void setTargetProperty(float value) override;
    float getTargetProperty() const override;
    void stopTarget() override;
};

class CDSoundSourcePanner : public CDPropertyModifier {
public:
    static CDSoundSourcePanner* create(CDSoundSource* target, int interpolationType, float startVal, float endVal);

protected:
    using CDPropertyModifier::CDPropertyModifier;
    void setTargetProperty(float value) override;
    float getTargetProperty() const override;
    void stopTarget() override;
};

class CDSoundSourcePitchBender : public CDPropertyModifier {
public:
    static CDSoundSourcePitchBender* create(CDSoundSource* target, int interpolationType, float startVal,
                                            float endVal);

protected:
    using CDPropertyModifier::CDPropertyModifier;
    void setTargetProperty(float value) override;
    float getTargetProperty() const override;
    void stopTarget() override;
};

class CDSoundEngineFader : public CDPropertyModifier {
public:
    static CDSoundEngineFader* create(CDSoundEngine* target, int interpolationType, float startVal, float endVal);

protected:
    using CDPropertyModifier::CDPropertyModifier;
    void setTargetProperty(float value) override;
    float getTargetProperty() const override;
    void stopTarget() override;
};

class CDLongAudioSourceFader : public CDPropertyModifier {
public:
    static CDLongAudioSourceFader* create(CDLongAudioSource* target, int interpolationType, float startVal,
                                          float endVal);

protected:
    using CDPropertyModifier::CDPropertyModifier;
    void setTargetProperty(float value) override;
    float getTargetProperty() const override;
    void stopTarget() override;
};

} // namespace sound
