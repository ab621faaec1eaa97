#pragma once
// ParticleSystem: the particle emitter node. While active it creates
// particles at a fixed rate up to its capacity, moves each one in gravity
// mode (speed, gravity, radial and tangential acceleration) or radius mode
// (circling an origin with a changing radius), interpolates its colour, size
// and spin over its lifetime, removes the dead, and hands every live particle
// with its drawing position to the drawing subclass (ParticleSystemQuad, the
// only concrete one).
//
// Particle files are property lists ("maxParticles", "emitterType",
// "textureFileName", ...) whose texture is a file next to the particle file
// or a base64 text of gzip or zlib image data embedded in it.
//
// Random values are drawn from the C library's rand(), so srand() makes an
// effect repeatable. Particles live in one array of the capacity; a dead
// particle is replaced by the last live one. Main thread only.

#include "engine/core/BlendFunc.h"
#include "engine/core/Color.h"
#include "engine/core/Value.h"
#include "engine/core/Vec2.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

#include <string>

namespace e2d {

class Texture2D;

class ParticleSystem : public Node, public TextureProtocol {
public:
    enum class Mode {
        GRAVITY = 0,
        RADIUS = 1,
    };

    enum class PositionType {
        FREE = 0,     // particles stay where they were emitted in the world
        RELATIVE = 1, // particles stay in the emitter's parent's space
        GROUPED = 2,  // particles move with the emitter
    };

    // A duration that never ends; an end size (end radius) that keeps the
    // start size (start radius).
    static constexpr float DURATION_INFINITY = -1.0f;
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1.0f;
    static constexpr float START_RADIUS_EQUAL_TO_END_RADIUS = -1.0f;

    // Largest capacity a system takes (particle files are outside input).
    static constexpr int kMaxParticles = 1 << 20;

    struct Particle {
        Vec2 pos;      // relative to the emitter origin
        Vec2 startPos; // emitter reference at emission: world (FREE) or node position (RELATIVE)
        Color4F color;
        Color4F deltaColor; // per second
        float size = 0.0f;  // points
        float deltaSize = 0.0f;
        float rotation = 0.0f; // degrees
        float deltaRotation = 0.0f;
        float timeToLive = 0.0f; // seconds
        // Gravity mode.
        Vec2 dir; // points per second
        float radialAccel = 0.0f;
        float tangentialAccel = 0.0f;
        // Radius mode.
        float angle = 0.0f;            // radians
        float degreesPerSecond = 0.0f; // radians per second
        float radius = 0.0f;
        float deltaRadius = 0.0f;
    };

    // Frees the particles and releases the texture.
    ~ParticleSystem() override;

    // --- hooks of the drawing subclass ------------------------------------------------
    // One live particle and where it is drawn (node space); nothing here.
    virtual void updateQuadWithParticle(Particle* particle, const Vec2& newPosition);
    // After each update's particles; nothing here.
    virtual void postStep();

    // update(0).
    virtual void updateWithNoTime();

    // --- properties (read and written whatever the mode) ----------------------------
    virtual bool isAutoRemoveOnFinish() const { return _isAutoRemoveOnFinish; }
    // Removes the system from its parent when its last particle dies.
    virtual void setAutoRemoveOnFinish(bool value) { _isAutoRemoveOnFinish = value; }

    virtual const Vec2& getGravity() const { return _gravity; }
    virtual void setGravity(const Vec2& gravity) { _gravity = gravity; }
    virtual float getSpeed() const { return _speed; }
    virtual void setSpeed(float speed) { _speed = speed; }
    virtual float getSpeedVar() const { return _speedVar; }
    virtual void setSpeedVar(float speedVar) { _speedVar = speedVar; }
    virtual float getTangentialAccel() const { return _tangentialAccel; }
    virtual void setTangentialAccel(float value) { _tangentialAccel = value; }
    virtual float getTangentialAccelVar() const { return _tangentialAccelVar; }
    virtual void setTangentialAccelVar(float value) { _tangentialAccelVar = value; }
    virtual float getRadialAccel() const { return _radialAccel; }
    virtual void setRadialAccel(float value) { _radialAccel = value; }
    virtual float getRadialAccelVar() const { return _radialAccelVar; }
    virtual void setRadialAccelVar(float value) { _radialAccelVar = value; }
    virtual bool getRotationIsDir() const { return _rotationIsDir; }
    virtual void setRotationIsDir(bool value) { _rotationIsDir = value; }

    virtual float getStartRadius() const { return _startRadius; }
    virtual void setStartRadius(float value) { _startRadius = value; }
    virtual float getStartRadiusVar() const { return _startRadiusVar; }
    virtual void setStartRadiusVar(float value) { _startRadiusVar = value; }
    virtual float getEndRadius() const { return _endRadius; }
    virtual void setEndRadius(float value) { _endRadius = value; }
    virtual float getEndRadiusVar() const { return _endRadiusVar; }
    virtual void setEndRadiusVar(float value) { _endRadiusVar = value; }
    // Degrees per second.
    virtual float getRotatePerSecond() const { return _rotatePerSecond; }
    virtual void setRotatePerSecond(float degrees) { _rotatePerSecond = degrees; }
    virtual float getRotatePerSecondVar() const { return _rotatePerSecondVar; }
    virtual void setRotatePerSecondVar(float degrees) { _rotatePerSecondVar = degrees; }

    virtual bool isActive() const { return _isActive; }
    // True exactly for {GL_SRC_ALPHA, GL_ONE}.
    virtual bool isBlendAdditive() const;
    // On: {GL_SRC_ALPHA, GL_ONE}; off: {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}
    // with a texture without premultiplied alpha, else {GL_ONE,
    // GL_ONE_MINUS_SRC_ALPHA}.
    virtual void setBlendAdditive(bool value);

    virtual int getTotalParticles() const { return _totalParticles; }
    virtual void setTotalParticles(int totalParticles) { _totalParticles = totalParticles; }

    // --- texture and blending (also through TextureProtocol) ---------------------------
    virtual Texture2D* getTexture() const override { return _texture; }
    // Retains the new texture, releases the old one, then updateBlendFunc.
    virtual void setTexture(Texture2D* texture) override;
    // A new function is stored, then updateBlendFunc.
    virtual void setBlendFunc(const BlendFunc& blendFunc) override;
    virtual const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // Capacity `count` (0 … kMaxParticles), zeroed particles, active, blend
    // {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}, FREE, gravity mode. False (logged)
    // for a count out of range or when the particles cannot be allocated.
    virtual bool initWithTotalParticles(int count);
    // With a texture: opacity-modifies-RGB follows the texture's
    // premultiplied alpha when the blend is {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    // a texture without premultiplied alpha then blends with {GL_SRC_ALPHA,
    // GL_ONE_MINUS_SRC_ALPHA}.
    virtual void updateBlendFunc();

    // --- node -----------------------------------------------------------------------------
    // initWithTotalParticles(150).
    bool init() override;
    // Node's work, then the update at priority 1.
    void onEnter() override;
    // No more updates, then Node's work.
    void onExit() override;
    // Emits, moves and ages the particles (dt in seconds).
    void update(float dt) override;
    void setOpacityModifyRGB(bool value) override { _opacityModifyRGB = value; }
    bool isOpacityModifyRGB() const override { return _opacityModifyRGB; }

    // --- particle files -------------------------------------------------------------------
    // Reads the property list found for `plistFile`; texture names in it are
    // taken relative to the part of `plistFile` up to its last '/'. False
    // (logged) when the file is missing or holds nothing, and as
    // initWithDictionary.
    bool initWithFile(const std::string& plistFile);
    // Configures the system from a particle file's keys. False for an
    // emitter type other than 0 and 1, a capacity initWithTotalParticles
    // refuses, or an embedded texture that cannot be decoded (logged).
    bool initWithDictionary(const ValueMap& dictionary, const std::string& dirname);

    // --- running ----------------------------------------------------------------------------
    // Active again from time 0; every live particle dies at the next update.
    void resetSystem();
    // Stops emitting; the live particles live on.
    void stopSystem();
    // Emits one particle; false when the system is full.
    bool addParticle();
    // Gives a particle its start values, drawing the random values in order.
    void initParticle(Particle* particle);
    bool isFull() const { return _particleCount == _totalParticles; }

    // --- state and configuration --------------------------------------------------------------
    const std::string& getPlistFile() const { return _plistFile; }
    const std::string& getConfigName() const { return _configName; }
    int getParticleCount() const { return _particleCount; }
    // Particles handled by the last update (the ones drawn).
    int getParticleIndex() const { return _particleIdx; }
    const Particle* getParticles() const { return _particles; }
    int getAllocatedParticles() const { return _allocatedParticles; }
    float getElapsed() const { return _elapsed; }
    float getDuration() const { return _duration; }
    void setDuration(float seconds) { _duration = seconds; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setSourcePosition(const Vec2& position) { _sourcePosition = position; }
    const Vec2& getPosVar() const { return _posVar; }
    void setPosVar(const Vec2& variance) { _posVar = variance; }
    float getLife() const { return _life; }
    void setLife(float seconds) { _life = seconds; }
    float getLifeVar() const { return _lifeVar; }
    void setLifeVar(float seconds) { _lifeVar = seconds; }
    // Degrees.
    float getAngle() const { return _angle; }
    void setAngle(float degrees) { _angle = degrees; }
    float getAngleVar() const { return _angleVar; }
    void setAngleVar(float degrees) { _angleVar = degrees; }
    Mode getEmitterMode() const { return _emitterMode; }
    void setEmitterMode(Mode mode) { _emitterMode = mode; }
    float getStartSize() const { return _startSize; }
    void setStartSize(float size) { _startSize = size; }
    float getStartSizeVar() const { return _startSizeVar; }
    void setStartSizeVar(float size) { _startSizeVar = size; }
    float getEndSize() const { return _endSize; }
    void setEndSize(float size) { _endSize = size; }
    float getEndSizeVar() const { return _endSizeVar; }
    void setEndSizeVar(float size) { _endSizeVar = size; }
    const Color4F& getStartColor() const { return _startColor; }
    void setStartColor(const Color4F& color) { _startColor = color; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    void setStartColorVar(const Color4F& color) { _startColorVar = color; }
    const Color4F& getEndColor() const { return _endColor; }
    void setEndColor(const Color4F& color) { _endColor = color; }
    const Color4F& getEndColorVar() const { return _endColorVar; }
    void setEndColorVar(const Color4F& color) { _endColorVar = color; }
    // Degrees.
    float getStartSpin() const { return _startSpin; }
    void setStartSpin(float degrees) { _startSpin = degrees; }
    float getStartSpinVar() const { return _startSpinVar; }
    void setStartSpinVar(float degrees) { _startSpinVar = degrees; }
    float getEndSpin() const { return _endSpin; }
    void setEndSpin(float degrees) { _endSpin = degrees; }
    float getEndSpinVar() const { return _endSpinVar; }
    void setEndSpinVar(float degrees) { _endSpinVar = degrees; }
    // Particles per second.
    float getEmissionRate() const { return _emissionRate; }
    void setEmissionRate(float rate) { _emissionRate = rate; }
    PositionType getPositionType() const { return _positionType; }
    void setPositionType(PositionType type) { _positionType = type; }
    // 1, or -1 to mirror the motion.
    int getYCoordFlipped() const { return _yCoordFlipped; }
    void setYCoordFlipped(int flipped) { _yCoordFlipped = flipped; }

protected:
    ParticleSystem();

    // Loads the texture a particle file names or embeds (step of
    // initWithDictionary); false when embedded data cannot be decoded.
    bool loadTexture(const ValueMap& dictionary, const std::string& dirname);

    bool _isAutoRemoveOnFinish = false;
    std::string _plistFile;
    float _elapsed = 0.0f;

    // Gravity mode.
    Vec2 _gravity;
    float _speed = 0.0f;
    float _speedVar = 0.0f;
    float _tangentialAccel = 0.0f;
    float _tangentialAccelVar = 0.0f;
    float _radialAccel = 0.0f;
    float _radialAccelVar = 0.0f;
    bool _rotationIsDir = false;
    // Radius mode.
    float _startRadius = 0.0f;
    float _startRadiusVar = 0.0f;
    float _endRadius = 0.0f;
    float _endRadiusVar = 0.0f;
    float _rotatePerSecond = 0.0f;
    float _rotatePerSecondVar = 0.0f;

    Particle* _particles = nullptr; // calloc'd, _allocatedParticles records
    std::string _configName;
    float _emitCounter = 0.0f;
    int _particleIdx = 0;
    int _allocatedParticles = 0;
    bool _isActive = true;
    int _particleCount = 0;
    float _duration = 0.0f;
    Vec2 _sourcePosition;
    Vec2 _posVar;
    float _life = 0.0f;
    float _lifeVar = 0.0f;
    float _angle = 0.0f;
    float _angleVar = 0.0f;
    Mode _emitterMode = Mode::GRAVITY;
    float _startSize = 0.0f;
    float _startSizeVar = 0.0f;
    float _endSize = 0.0f;
    float _endSizeVar = 0.0f;
    Color4F _startColor;
    Color4F _startColorVar;
    Color4F _endColor;
    Color4F _endColorVar;
    float _startSpin = 0.0f;
    float _startSpinVar = 0.0f;
    float _endSpin = 0.0f;
    float _endSpinVar = 0.0f;
    float _emissionRate = 0.0f;
    int _totalParticles = 0;
    Texture2D* _texture = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    bool _opacityModifyRGB = false;
    int _yCoordFlipped = 1;
    PositionType _positionType = PositionType::FREE;
};

} // namespace e2d
