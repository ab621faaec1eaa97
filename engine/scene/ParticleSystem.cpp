/*
 * Turns a property-list particle description into a running emitter and ages its particles each
 * frame. initWithFile resolves the file and passes its map to initWithDictionary. That function
 * calls initWithTotalParticles for the array, copies the emitter settings, then calls loadTexture
 * for a named or embedded image. After onEnter schedules it, update emits through addParticle and
 * initParticle at _emissionRate, moves each live particle, passes its drawing position to
 * updateQuadWithParticle, and calls postStep while visible. setTexture and setBlendFunc both go
 * through updateBlendFunc, which keeps the blend function and the opacity-modifies-RGB flag in
 * line with the texture.
 */
#include "engine/scene/ParticleSystem.h"

#include "engine/core/Base64.h"
#include "engine/core/Log.h"
#include "engine/core/ZipUtils.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Image.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace e2d {

namespace {

// π/180, applied to the file's degree values before cos and sin.
constexpr float kDegreesToRadians = 0.017453292f;
// −180/π: turns atan2's radians into degrees with the sign flipped.
constexpr float kRadiansToNegatedDegrees = -57.29578f;
// Capacity used by init().
constexpr int kDefaultCapacity = 150;
// Priority handed to scheduleUpdateWithPriority in onEnter.
constexpr int kUpdatePriority = 1;

// A uniform value in [-1, 1) from the C library's generator.
float randomMinus1To1()
{
    // rand() is scaled by 1/2^31, doubled and shifted down by one; a draw of 0 gives −1.
    return static_cast<float>(std::rand()) * (1.0f / 2147483648.0f) * 2.0f - 1.0f;
}

// value ± variance.
float vary(float value, float variance)
{
    // Example: a draw of 0.5 makes vary(2, 0.5) give 2.25. A variance of 0 returns the value
    // unchanged but still uses one rand() draw, so the sequence of later draws does not shift.
    return value + variance * randomMinus1To1();
}

float clamp01(float value)
{
    // 1.3 becomes 1 and −0.2 becomes 0. A NaN becomes 0, because std::max(0, NaN) returns its
    // first argument when the comparison is false.
    return std::min(1.0f, std::max(0.0f, value));
}

// A colour with each channel varied and held to 0 … 1.
Color4F varyColor(const Color4F& color, const Color4F& variance)
{
    // Channels are drawn in r, g, b, a order, four rand() draws per colour.
    Color4F result;
    result.r = clamp01(vary(color.r, variance.r));
    result.g = clamp01(vary(color.g, variance.g));
    result.b = clamp01(vary(color.b, variance.b));
    result.a = clamp01(vary(color.a, variance.a));
    return result;
}

// Keys are read as a missing key would be through the index operator: an
// empty value.
const Value& valueOf(const ValueMap& map, const char* key)
{
    // Uses find rather than operator[] because the map is const and must not gain keys. The result
    // refers either into the map or to the static Value::Null, so it stays valid as long as the
    // map does.
    auto it = map.find(key);
    return it == map.end() ? Value::Null : it->second;
}

float floatOf(const ValueMap& map, const char* key)
{
    return valueOf(map, key).asFloat();
}

// The directory part of a name, through its last '/'; empty without one.
std::string directoryOf(const std::string& name)
{
    // "fx/fire.plist" gives "fx/" and "fire.plist" gives "". Only '/' counts as a separator.
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// free() for the buffers of the base64 and inflate steps.
struct FreeDeleter {
    // The decode and inflate calls return buffers that are released with free(), so unique_ptr
    // needs this deleter instead of delete.
    void operator()(unsigned char* bytes) const { std::free(bytes); }
};
using MallocBytes = std::unique_ptr<unsigned char, FreeDeleter>;

} // namespace

ParticleSystem::ParticleSystem() = default;

ParticleSystem::~ParticleSystem()
{
    // The array came from calloc, so it is released with free.
    std::free(_particles);
    _particles = nullptr;
    E2D_SAFE_RELEASE(_texture);
}

bool ParticleSystem::init()
{
    return initWithTotalParticles(kDefaultCapacity);
}

bool ParticleSystem::initWithTotalParticles(int count)
{
    // Negatives are rejected before the size_t cast below, where they would wrap to huge sizes.
    // The upper bound caps the allocation that a file's maxParticles can request.
    if (count < 0 || count > kMaxParticles) {
        e2d::log("ParticleSystem: a capacity of %d particles is not usable", count);
        return false;
    }
    _totalParticles = count;
    // Any earlier array is freed, so a second init replaces the storage.
    std::free(_particles);
    // One slot more than the capacity, so a capacity of 0 never asks calloc for zero bytes, which
    // may return null and would be reported as out of memory. calloc also zero-fills every
    // particle.
    _particles = static_cast<Particle*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(Particle)));
    if (!_particles) {
        e2d::log("ParticleSystem: out of memory for %d particles", count);
        // Keeps the recorded size in line with the null array.
        _allocatedParticles = 0;
        return false;
    }
    _allocatedParticles = count;
    // Defaults that initWithDictionary then overrides with the file's emitter mode and blend
    // factors.
    _isActive = true;
    _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    _positionType = PositionType::FREE;
    _emitterMode = Mode::GRAVITY;
    _isAutoRemoveOnFinish = false;
    return true;
}

// --- particle files -------------------------------------------------------------------------

bool ParticleSystem::initWithFile(const std::string& plistFile)
{
    // _plistFile keeps the full path. It appears in log messages and serves as the cache key for
    // an embedded texture with no name.
    _plistFile = FileUtils::getInstance()->fullPathForFilename(plistFile);
    const ValueMap dictionary = FileUtils::getInstance()->getValueMapFromFile(_plistFile);
    // An empty map covers both a missing file and one that parses to nothing.
    if (dictionary.empty()) {
        e2d::log("ParticleSystem: no particle file in \"%s\"", plistFile.c_str());
        return false;
    }
    // Texture names are relative to the name as given, not to the full path.
    return initWithDictionary(dictionary, directoryOf(plistFile));
}

bool ParticleSystem::initWithDictionary(const ValueMap& dictionary, const std::string& dirname)
{
    // Must come first: initWithTotalParticles resets mode, blend and flags, and every field read
    // after it overwrites those defaults.
    if (!initWithTotalParticles(valueOf(dictionary, "maxParticles").asInt())) {
        return false;
    }
    _configName = valueOf(dictionary, "configName").asString();
    // A non-empty configName marks the newer format, which changes how blendFuncSource and three
    // radius keys are read.
    const bool newConfig = !_configName.empty();

    _angle = floatOf(dictionary, "angle");
    _angleVar = floatOf(dictionary, "angleVariance");
    _duration = floatOf(dictionary, "duration");

    // Newer files write the source factor as a real.
    // (through Value, which holds a real outside the int range, or NaN, in range).
    _blendFunc.src = newConfig ? static_cast<GLenum>(Value(floatOf(dictionary, "blendFuncSource")).asInt())
                               : static_cast<GLenum>(valueOf(dictionary, "blendFuncSource").asInt());
    // The destination factor is read as an int in both formats.
    _blendFunc.dst = static_cast<GLenum>(valueOf(dictionary, "blendFuncDestination").asInt());

    // Reads the four keys in the order given into one Color4F.
    auto colorOf = [&](const char* red, const char* green, const char* blue, const char* alpha) {
        return Color4F(floatOf(dictionary, red), floatOf(dictionary, green), floatOf(dictionary, blue),
                       floatOf(dictionary, alpha));
    };
    _startColor = colorOf("startColorRed", "startColorGreen", "startColorBlue", "startColorAlpha");
    _startColorVar = colorOf("startColorVarianceRed", "startColorVarianceGreen", "startColorVarianceBlue",
                             "startColorVarianceAlpha");
    _endColor = colorOf("finishColorRed", "finishColorGreen", "finishColorBlue", "finishColorAlpha");
    _endColorVar = colorOf("finishColorVarianceRed", "finishColorVarianceGreen", "finishColorVarianceBlue",
                           "finishColorVarianceAlpha");

    _startSize = floatOf(dictionary, "startParticleSize");
    _startSizeVar = floatOf(dictionary, "startParticleSizeVariance");
    _endSize = floatOf(dictionary, "finishParticleSize");
    _endSizeVar = floatOf(dictionary, "finishParticleSizeVariance");

    // The source position places the node itself.
    setPosition(floatOf(dictionary, "sourcePositionx"), floatOf(dictionary, "sourcePositiony"));
    // Per-axis spread applied around _sourcePosition in initParticle. The file does not set
    // _sourcePosition itself, only the node's position.
    _posVar.set(floatOf(dictionary, "sourcePositionVariancex"), floatOf(dictionary, "sourcePositionVariancey"));

    _startSpin = floatOf(dictionary, "rotationStart");
    _startSpinVar = floatOf(dictionary, "rotationStartVariance");
    _endSpin = floatOf(dictionary, "rotationEnd");
    _endSpinVar = floatOf(dictionary, "rotationEndVariance");

    // Compared with the Mode values 0 and 1. Any other number fails the whole init after the
    // fields above are already overwritten.
    const int emitterType = valueOf(dictionary, "emitterType").asInt();
    if (emitterType == static_cast<int>(Mode::GRAVITY)) {
        _emitterMode = Mode::GRAVITY;
        _gravity.set(floatOf(dictionary, "gravityx"), floatOf(dictionary, "gravityy"));
        _speed = floatOf(dictionary, "speed");
        _speedVar = floatOf(dictionary, "speedVariance");
        _radialAccel = floatOf(dictionary, "radialAcceleration");
        _radialAccelVar = floatOf(dictionary, "radialAccelVariance");
        _tangentialAccel = floatOf(dictionary, "tangentialAcceleration");
        _tangentialAccelVar = floatOf(dictionary, "tangentialAccelVariance");
        _rotationIsDir = valueOf(dictionary, "rotationIsDir").asBool();
    } else if (emitterType == static_cast<int>(Mode::RADIUS)) {
        _emitterMode = Mode::RADIUS;
        // Newer files store three of the radius values as whole numbers.
        auto radiusValue = [&](const char* key) {
            // In a newer file these three keys pass through asInt and come back as a whole-number
            // float.
            return newConfig ? static_cast<float>(valueOf(dictionary, key).asInt()) : floatOf(dictionary, key);
        };
        _startRadius = radiusValue("maxRadius");
        _startRadiusVar = floatOf(dictionary, "maxRadiusVariance");
        _endRadius = radiusValue("minRadius");
        // The count check gives an absent minRadiusVariance an explicit 0.
        _endRadiusVar = dictionary.count("minRadiusVariance") ? floatOf(dictionary, "minRadiusVariance") : 0.0f;
        _rotatePerSecond = radiusValue("rotatePerSecond");
        _rotatePerSecondVar = floatOf(dictionary, "rotatePerSecondVariance");
    } else {
        e2d::log("ParticleSystem: emitter type %d is neither gravity (0) nor radius (1)", emitterType);
        return false;
    }

    _life = floatOf(dictionary, "particleLifespan");
    _lifeVar = floatOf(dictionary, "particleLifespanVariance");
    // Fills the capacity over one mean lifetime: 150 particles with a life of 3 s emit 50 per
    // second.
    _emissionRate = static_cast<float>(_totalParticles) / _life;

    // A texture failure returns false even though every emitter field is already set.
    if (!loadTexture(dictionary, dirname)) {
        return false;
    }
    // An absent key means 1. update multiplies the y motion by this value.
    _yCoordFlipped = dictionary.count("yCoordFlipped") ? valueOf(dictionary, "yCoordFlipped").asInt() : 1;
    return true;
}

bool ParticleSystem::loadTexture(const ValueMap& dictionary, const std::string& dirname)
{
    // Starts false. setTexture, through updateBlendFunc, may set it again.
    _opacityModifyRGB = false;

    // A bare name lives beside the particle file; a name with a directory
    // of its own is moved there too when that directory differs.
    std::string textureName = valueOf(dictionary, "textureFileName").asString();
    // With dirname "fx/": "spark.png" becomes "fx/spark.png"; "img/spark.png" becomes
    // "fx/spark.png" because its directory differs; "fx/spark.png" stays as it is.
    const std::string textureDir = directoryOf(textureName);
    if (textureDir.empty()) {
        if (!dirname.empty() && !textureName.empty()) {
            textureName = dirname + textureName;
        }
    } else if (!dirname.empty() && textureDir != dirname) {
        textureName = dirname + textureName.substr(textureDir.size());
    }

    // Without a cache the file route is skipped, and only embedded data can supply a texture.
    TextureCache* cache = _director->getTextureCache();
    if (!textureName.empty() && cache) {
        // A missing file is normal when the image is embedded: no popup.
        FileUtils* fileUtils = FileUtils::getInstance();
        const bool notify = fileUtils->isPopupNotify();
        // The popup setting is restored right after addImage, so later loads keep their own
        // behaviour.
        fileUtils->setPopupNotify(false);
        Texture2D* texture = cache->addImage(textureName);
        fileUtils->setPopupNotify(notify);
        // A texture found by name wins, and any embedded data is ignored.
        if (texture) {
            setTexture(texture);
            return true;
        }
    }

    const std::string encoded = valueOf(dictionary, "textureImageData").asString();
    if (encoded.empty()) {
        return true; // no texture: the system still works
    }

    unsigned char* decodedBytes = nullptr;
    // base64Decode allocates the output. The returned length, not a terminator, bounds the data.
    const int decodedLength = base64Decode(reinterpret_cast<const unsigned char*>(encoded.data()),
                                           static_cast<unsigned int>(encoded.size()), &decodedBytes);
    // Owned at once, so every early return below frees it.
    MallocBytes decoded(decodedBytes);
    if (!decoded || decodedLength <= 0) {
        e2d::log("ParticleSystem: textureImageData of \"%s\" is not base64", _plistFile.c_str());
        return false;
    }
    // What inflates is an image file: it may be as large as one.
    unsigned char* inflatedBytes = nullptr;
    bool tooLong = false;
    // Inflation stops at Image::kMaxFileBytes. tooLong is checked before the length so an oversize
    // result gets its own message.
    const ssize_t inflatedLength = ZipUtils::inflateMemory(decoded.get(), decodedLength, &inflatedBytes,
                                                           Image::kMaxFileBytes, &tooLong);
    MallocBytes inflated(inflatedBytes);
    if (tooLong) {
        e2d::log("ParticleSystem: %s",
                 ZipUtils::describeTooLong("the textureImageData of \"" + _plistFile + "\"", Image::kMaxFileBytes)
                     .c_str());
        return false;
    }
    if (!inflated || inflatedLength <= 0) {
        e2d::log("ParticleSystem: textureImageData of \"%s\" does not inflate", _plistFile.c_str());
        return false;
    }

    // Each path after this point releases the image once, balancing this new.
    auto* image = new Image();
    if (!image->initWithImageData(inflated.get(), inflatedLength)) {
        e2d::log("ParticleSystem: textureImageData of \"%s\" is not an image", _plistFile.c_str());
        image->release();
        return false;
    }
    // The image is cached under the texture's name; one without a name is
    // cached under its particle file, so two files never share the key "".
    const std::string key = !textureName.empty() ? textureName : _plistFile;
    Texture2D* texture = nullptr;
    // Without a key or a cache, a texture is built directly and autoreleased, so the retain in
    // setTexture is what keeps it.
    if (!key.empty() && cache) {
        texture = cache->addImage(image, key);
    } else {
        texture = new Texture2D();
        if (texture->initWithImage(image)) {
            texture->autorelease();
        } else {
            texture->release();
            texture = nullptr;
        }
    }
    image->release();
    if (!texture) {
        e2d::log("ParticleSystem: no texture from the textureImageData of \"%s\"", _plistFile.c_str());
        return false;
    }
    setTexture(texture);
    return true;
}

// --- running ----------------------------------------------------------------------------------

bool ParticleSystem::addParticle()
{
    // At capacity nothing is written. update's emission loop checks the same bound before calling
    // here.
    if (isFull()) {
        return false;
    }
    // The new particle takes the first free slot, so live particles stay packed from 0 to
    // _particleCount − 1.
    initParticle(&_particles[_particleCount]);
    ++_particleCount;
    return true;
}

void ParticleSystem::initParticle(Particle* particle)
{
    // The draws happen in this order, so a seeded generator repeats an effect.
    particle->timeToLive = std::max(0.0f, vary(_life, _lifeVar));

    // Relative to the emitter origin: _sourcePosition plus a per-axis spread.
    particle->pos.x = vary(_sourcePosition.x, _posVar.x);
    particle->pos.y = vary(_sourcePosition.y, _posVar.y);

    // Both colours are drawn before the per-second step that reaches the end colour at death.
    // Example: start r 1, end r 0, life 2 s gives deltaColor.r −0.5.
    const Color4F start = varyColor(_startColor, _startColorVar);
    const Color4F end = varyColor(_endColor, _endColorVar);
    const float ttl = particle->timeToLive;
    particle->color = start;
    particle->deltaColor =
        Color4F((end.r - start.r) / ttl, (end.g - start.g) / ttl, (end.b - start.b) / ttl, (end.a - start.a) / ttl);

    const float startSize = std::max(0.0f, vary(_startSize, _startSizeVar));
    particle->size = startSize;
    // The sentinel keeps the size constant and skips the end-size draw, so every later draw moves
    // one place earlier in the sequence.
    if (_endSize == START_SIZE_EQUAL_TO_END_SIZE) {
        particle->deltaSize = 0.0f;
    } else {
        const float endSize = std::max(0.0f, vary(_endSize, _endSizeVar));
        // Example: 10 to 30 over 4 s gives deltaSize 5 per second.
        particle->deltaSize = (endSize - startSize) / ttl;
    }

    const float startSpin = vary(_startSpin, _startSpinVar);
    const float endSpin = vary(_endSpin, _endSpinVar);
    particle->rotation = startSpin;
    particle->deltaRotation = (endSpin - startSpin) / ttl;

    // Records the reference point at birth. GROUPED leaves it unset because update never reads it
    // in that case.
    if (_positionType == PositionType::FREE) {
        particle->startPos = convertToWorldSpace(Vec2::ZERO);
    } else if (_positionType == PositionType::RELATIVE) {
        particle->startPos = _position;
    }

    // A single angle draw. Gravity mode turns it into a direction; radius mode keeps it as the
    // starting angle.
    const float angle = vary(_angle, _angleVar) * kDegreesToRadians;

    if (_emitterMode == Mode::GRAVITY) {
        const float speed = vary(_speed, _speedVar);
        // Example: angle 90° and speed 100 give dir ≈ (0, 100).
        particle->dir = Vec2(std::cos(angle), std::sin(angle)) * speed;
        particle->radialAccel = vary(_radialAccel, _radialAccelVar);
        particle->tangentialAccel = vary(_tangentialAccel, _tangentialAccelVar);
        if (_rotationIsDir) {
            // Overrides the start spin, but both spin draws above have already happened and
            // deltaRotation still applies.
            particle->rotation = std::atan2(particle->dir.y, particle->dir.x) * kRadiansToNegatedDegrees;
        }
    } else {
        const float startRadius = vary(_startRadius, _startRadiusVar);
        const float endRadius = vary(_endRadius, _endRadiusVar);
        particle->radius = startRadius;
        // Same sentinel as for size, but both radius draws have already happened here, so the draw
        // order does not change.
        particle->deltaRadius =
            _endRadius == START_RADIUS_EQUAL_TO_END_RADIUS ? 0.0f : (endRadius - startRadius) / ttl;
        particle->angle = angle;
        particle->degreesPerSecond = vary(_rotatePerSecond, _rotatePerSecondVar) * kDegreesToRadians;
    }
}

void ParticleSystem::resetSystem()
{
    _isActive = true;
    _elapsed = 0.0f;
    // Particles stay counted; with zero time left, the next update's swap-removal retires each
    // one. _emitCounter is kept, so leftover time carries over.
    for (int i = 0; i < _particleCount; ++i) {
        _particles[i].timeToLive = 0.0f;
    }
}

void ParticleSystem::stopSystem()
{
    _isActive = false;
    // _elapsed equals _duration, so the system reads as finished. The counter is cleared because
    // resetSystem does not clear it.
    _elapsed = _duration;
    _emitCounter = 0.0f;
}

void ParticleSystem::updateWithNoTime()
{
    update(0.0f);
}

void ParticleSystem::update(float dt)
{
    // Emission.
    if (_isActive && _emissionRate != 0.0f) {
        if (_particleCount < _totalParticles) {
            // Example: rate 50 gives 0.02 s; dt 0.05 with an empty counter emits 2 particles and
            // leaves 0.01. The comparison is strict, so a counter exactly at the interval waits.
            const float rate = 1.0f / _emissionRate;
            _emitCounter += dt;
            // When the system is full the counter does not grow, so no backlog builds up to burst
            // out later.
            while (_particleCount < _totalParticles && _emitCounter > rate) {
                addParticle();
                _emitCounter -= rate;
            }
        }
        // Checked after this frame's emission. A duration of −1 never stops the system.
        _elapsed += dt;
        if (_duration != DURATION_INFINITY && _duration < _elapsed) {
            stopSystem();
        }
    }

    // Serves as the loop cursor and, afterwards, as the count of particles drawn.
    _particleIdx = 0;
    Vec2 currentPosition = Vec2::ZERO;
    if (_positionType == PositionType::FREE) {
        currentPosition = convertToWorldSpace(Vec2::ZERO);
    } else if (_positionType == PositionType::RELATIVE) {
        currentPosition = _position;
    }
    // FREE particles are drawn shifted by how far the emitter's origin moved
    // since each was born, measured in this node's space: the matrix and the
    // origin's place now are the same for every particle.
    Mat4 worldToNode;
    Vec3 originNow;
    if (_positionType == PositionType::FREE) {
        worldToNode = getWorldToNodeTransform();
        originNow.set(currentPosition.x, currentPosition.y, 0.0f);
        worldToNode.transformPoint(&originNow);
    }

    while (_particleIdx < _particleCount) {
        Particle* p = &_particles[_particleIdx];
        // Ages first, so a particle with 0.01 s left and dt 0.02 is removed this update without
        // moving.
        p->timeToLive -= dt;

        if (p->timeToLive > 0.0f) {
            if (_emitterMode == Mode::GRAVITY) {
                // Radial acceleration pushes away from the origin, tangential
                // turns about it; both and gravity change the velocity.
                Vec2 radial = Vec2::ZERO;
                // A particle exactly at the origin has no radial direction, so zero avoids
                // normalising a zero vector.
                if (p->pos.x != 0.0f || p->pos.y != 0.0f) {
                    radial = p->pos.getNormalized();
                }
                // Radial turned 90° counter-clockwise: (1, 0) gives (0, 1).
                Vec2 tangential(-radial.y, radial.x);
                radial *= p->radialAccel;
                tangential *= p->tangentialAccel;
                p->dir += (radial + tangential + _gravity) * dt;
                // −1 mirrors only the position step. The velocity keeps its sign.
                p->pos += p->dir * dt * static_cast<float>(_yCoordFlipped);
            } else {
                p->angle += p->degreesPerSecond * dt;
                p->radius += p->deltaRadius * dt;
                // Recomputed from angle and radius each frame instead of integrated. The minus
                // signs place angle 0 at (−radius, 0).
                p->pos.x = -std::cos(p->angle) * p->radius;
                p->pos.y = -std::sin(p->angle) * p->radius * static_cast<float>(_yCoordFlipped);
            }

            p->color.r += p->deltaColor.r * dt;
            p->color.g += p->deltaColor.g * dt;
            p->color.b += p->deltaColor.b * dt;
            p->color.a += p->deltaColor.a * dt;
            // Size is floored at 0. Colour gets no such clamp here.
            p->size = std::max(0.0f, p->size + p->deltaSize * dt);
            p->rotation += p->deltaRotation * dt;

            Vec2 newPosition;
            if (_positionType == PositionType::FREE) {
                Vec3 then(p->startPos.x, p->startPos.y, 0.0f);
                worldToNode.transformPoint(&then);
                // Example: if the origin moved 5 right in node space since birth, the particle is
                // drawn 5 further left and so holds its place in the world.
                newPosition = p->pos - Vec2(originNow.x - then.x, originNow.y - then.y);
            } else if (_positionType == PositionType::RELATIVE) {
                // The same shift measured with the node position instead of the world origin.
                newPosition = p->pos - (currentPosition - p->startPos);
            } else {
                newPosition = p->pos;
            }
            updateQuadWithParticle(p, newPosition);
            ++_particleIdx;
        } else {
            // The last live particle takes the dead one's place and is
            // handled next.
            if (_particleIdx != _particleCount - 1) {
                // Swap-remove keeps the array packed. _particleIdx does not advance, so the moved
                // particle is aged in this same update, and the order of particles changes.
                _particles[_particleIdx] = _particles[_particleCount - 1];
            }
            --_particleCount;
            // Returns immediately after the removal, so no member is touched afterwards and
            // postStep is skipped.
            if (_particleCount == 0 && _isAutoRemoveOnFinish) {
                unscheduleUpdate();
                if (_parent) {
                    _parent->removeChild(this, true);
                }
                return;
            }
        }
    }

    // Invisible systems still emit and age; only the subclass hook is skipped.
    if (_visible) {
        postStep();
    }
}

void ParticleSystem::updateQuadWithParticle(Particle* /*particle*/, const Vec2& /*newPosition*/) {}

void ParticleSystem::postStep() {}

// --- node -------------------------------------------------------------------------------------

void ParticleSystem::onEnter()
{
    // Node's work first; onExit undoes the two steps in reverse order.
    Node::onEnter();
    scheduleUpdateWithPriority(kUpdatePriority);
}

void ParticleSystem::onExit()
{
    unscheduleUpdate();
    Node::onExit();
}

// --- texture and blending -----------------------------------------------------------------

void ParticleSystem::setTexture(Texture2D* texture)
{
    // Passing the same pointer again does not rerun updateBlendFunc.
    if (texture == _texture) {
        return;
    }
    replaceLink(_texture, texture);
    updateBlendFunc();
}

void ParticleSystem::setBlendFunc(const BlendFunc& blendFunc)
{
    // A changed function can still be rewritten there: ALPHA_PREMULTIPLIED with a
    // non-premultiplied texture becomes ALPHA_NON_PREMULTIPLIED.
    if (blendFunc != _blendFunc) {
        _blendFunc = blendFunc;
        updateBlendFunc();
    }
}

void ParticleSystem::updateBlendFunc()
{
    // Without a texture nothing changes, including _opacityModifyRGB.
    if (!_texture) {
        return;
    }
    _opacityModifyRGB = false;
    // Only the premultiplied function is adjusted. Additive or custom functions are kept, with the
    // opacity flag false.
    if (_blendFunc == BlendFunc::ALPHA_PREMULTIPLIED) {
        if (_texture->hasPremultipliedAlpha()) {
            _opacityModifyRGB = true;
        } else {
            _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
        }
    }
}

bool ParticleSystem::isBlendAdditive() const
{
    return _blendFunc == BlendFunc::ADDITIVE;
}

void ParticleSystem::setBlendAdditive(bool additive)
{
    // Sets the function directly without updateBlendFunc, so _opacityModifyRGB keeps its previous
    // value.
    if (additive) {
        _blendFunc = BlendFunc::ADDITIVE;
    } else if (_texture && !_texture->hasPremultipliedAlpha()) {
        _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    } else {
        _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    }
}

} // namespace e2d
