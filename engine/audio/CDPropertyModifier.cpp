#include "engine/audio/CDPropertyModifier.h"

#include "engine/audio/CDLongAudioSource.h"
#include "engine/audio/CDSoundEngine.h"
#include "engine/audio/CDSoundSource.h"

#include <cmath>

namespace sound {

CDFloatInterpolator::CDFloatInterpolator(int type, float startVal, float endVal)
    : start(startVal), end(endVal), interpolationType(type)
{
}

float CDFloatInterpolator::interpolate(float t) const
{
    if (!(t < 1.0f)) {
        return end;
    }
    const float s = start;
    const float e = end;
    switch (interpolationType) {
    case kIT_Linear:
        return s + (e - s) * t;
    case kIT_SCurve: {
        const double td = t;
        return static_cast<float>(s + (td * td * (3.0 - 2.0 * td)) * (e - s));
    }
    case kIT_Exponential:
        if (e > s) {
            if (t == 0.0f) {
                return s;
            }
            return s + (std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f) * (e - s);
        }
        return s + (e - s) * (1.0f - std::pow(2.0f, -10.0f * t));
    default:
        return 0.0f;
    }
}

CDPropertyModifier::CDPropertyModifier(e2d::Ref* target, int interpolationType, float startVal, float endVal)
    : _interpolator(interpolationType, startVal, endVal), _startValue(startVal), _endValue(endVal), _target(target)
{
    if (_target) {
        _target->retain();
    }
}

CDPropertyModifier::~CDPropertyModifier()
{
    if (_target) {
        _target->release();
    }
}

void CDPropertyModifier::modify(float t)
{
    if (t < 1.0f) {
        setTargetProperty(_interpolator.interpolate(t));
        return;
    }
    setTargetProperty(_endValue);
    if (_stopTargetWhenComplete) {
        stopTarget();
    }
}

void CDPropertyModifier::setStartValue(float value)
{
    _startValue = value;
    _interpolator.start = value;
}

void CDPropertyModifier::setEndValue(float value)
{
    _endValue = value;
    _interpolator.end = value;
}

namespace {

template <class Modifier, class Target>
Modifier* makeModifier(Target* target, int interpolationType, float startVal, float endVal)
{
    auto* modifier = new Modifier(target, interpolationType, startVal, endVal);
    modifier->autorelease();
    return modifier;
}

} // namespace

// Each modifier knows its target's class: it was made for it.

CDSoundSourceFader* CDSoundSourceFader::create(CDSoundSource* target, int interpolationType, float startVal,
                                               float endVal)
{
    return makeModifier<CDSoundSourceFader>(target, interpolationType, startVal, endVal);
}

void CDSoundSourceFader::setTargetProperty(float value)
{
    static_cast<CDSoundSource*>(_target)->setGain(value);
}

float CDSoundSourceFader::getTargetProperty() const
{
    return static_cast<CDSoundSource*>(_target)->gain();
}

void CDSoundSourceFader::stopTarget()
{
    static_cast<CDSoundSource*>(_target)->stop();
}

CDSoundSourcePanner* CDSoundSourcePanner::create(CDSoundSource* target, int interpolationType, float startVal,
                                                 float endVal)
{
    return makeModifier<CDSoundSourcePanner>(target, interpolationType, startVal, endVal);
}

void CDSoundSourcePanner::setTargetProperty(float value)
{
    static_cast<CDSoundSource*>(_target)->setPan(value);
}

float CDSoundSourcePanner::getTargetProperty() const
{
    return static_cast<CDSoundSource*>(_target)->pan();
}

void CDSoundSourcePanner::stopTarget()
{
    static_cast<CDSoundSource*>(_target)->stop();
}

CDSoundSourcePitchBender* CDSoundSourcePitchBender::create(CDSoundSource* target, int interpolationType,
                                                           float startVal, float endVal)
{
    return makeModifier<CDSoundSourcePitchBender>(target, interpolationType, startVal, endVal);
}

void CDSoundSourcePitchBender::setTargetProperty(float value)
{
    static_cast<CDSoundSource*>(_target)->setPitch(value);
}

float CDSoundSourcePitchBender::getTargetProperty() const
{
    return static_cast<CDSoundSource*>(_target)->pitch();
}

void CDSoundSourcePitchBender::stopTarget()
{
    static_cast<CDSoundSource*>(_target)->stop();
}

CDSoundEngineFader* CDSoundEngineFader::create(CDSoundEngine* target, int interpolationType, float startVal,
                                               float endVal)
{
    return makeModifier<CDSoundEngineFader>(target, interpolationType, startVal, endVal);
}

void CDSoundEngineFader::setTargetProperty(float value)
{
    static_cast<CDSoundEngine*>(_target)->setMasterGain(value);
}

float CDSoundEngineFader::getTargetProperty() const
{
    return static_cast<CDSoundEngine*>(_target)->masterGain();
}

void CDSoundEngineFader::stopTarget()
{
    static_cast<CDSoundEngine*>(_target)->stopAllSounds();
}

CDLongAudioSourceFader* CDLongAudioSourceFader::create(CDLongAudioSource* target, int interpolationType,
                                                       float startVal, float endVal)
{
    return makeModifier<CDLongAudioSourceFader>(target, interpolationType, startVal, endVal);
}

void CDLongAudioSourceFader::setTargetProperty(float value)
{
    static_cast<CDLongAudioSource*>(_target)->setVolume(value);
}

float CDLongAudioSourceFader::getTargetProperty() const
{
    return static_cast<CDLongAudioSource*>(_target)->volume();
}

void CDLongAudioSourceFader::stopTarget()
{
    static_cast<CDLongAudioSource*>(_target)->pause();
}

} // namespace sound
