#pragma once
// MotionStreak: a fading ribbon behind a moving point, such as a trail behind
// a flying object. Setting the streak's position does not move the node: it
// records the ribbon's head. Every update ages the recorded points, drops
// those that have faded out, appends the head once it has moved far enough,
// and rebuilds a textured triangle strip of constant width through the
// remaining points. The texture runs along the ribbon from the oldest point
// (v = 0) towards the newest; each point's opacity falls linearly from 255 to
// 0 over the fade time.
//
// The node stays at (0, 0) with anchor (0, 0), so the ribbon lies in its
// parent's space. All arrays are allocated once at initialisation; appending
// stops at the capacity (fade × 60 points, plus 2). A streak without a
// texture draws nothing.
//
// create() answers an autoreleased streak. Main thread only.

#include "engine/core/BlendFunc.h"
#include "engine/core/Color.h"
#include "engine/core/Vec2.h"
#include "engine/render/CustomCommand.h"
#include "engine/render/QuadVertex.h"
#include "engine/scene/Node.h"
#include "engine/scene/TextureProtocol.h"

#include <string>

namespace e2d {

class Texture2D;

class MotionStreak : public Node, public TextureProtocol {
public:
    // fade: seconds until a point has faded out (greater than 0); minSeg:
    // minimum distance between recorded points, or -1 for stroke / 5; stroke:
    // the ribbon's width (points). The texture is loaded through the
    // director's texture cache; a file that cannot be loaded leaves the
    // streak without texture. Null when the fade is not positive or the
    // arrays cannot be allocated (logged).
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color,
                                const std::string& path);
    static MotionStreak* create(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);

    // Releases the texture and frees the arrays.
    ~MotionStreak() override;

    bool initWithFadeAndFile(float fade, float minSeg, float stroke, const Color3B& color, const std::string& path);
    // See create; false for a fade that is not positive or too long to
    // allocate for, and when an allocation fails.
    bool initWithFade(float fade, float minSeg, float stroke, const Color3B& color, Texture2D* texture);

    // --- texture and blending (also through TextureProtocol) ---------------------------
    virtual Texture2D* getTexture() const override { return _texture; }
    // Retains the new texture and releases the old one.
    virtual void setTexture(Texture2D* texture) override;
    virtual void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    virtual const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    // --- the head: setting the position records it, the node stays put -----------
    void setPosition(const Vec2& position) override;
    void setPosition(float x, float y) override;
    void setPositionX(float x) override;
    void setPositionY(float y) override;
    const Vec2& getPosition() const override { return _positionR; }
    void getPosition(float* x, float* y) const override;
    float getPositionX() const override { return _positionR.x; }
    float getPositionY() const override { return _positionR.y; }
    Vec3 getPosition3D() const override;

    // --- opacity does not apply: each point has its own ----------------------------------
    uint8_t getOpacity() const override { return 0; }
    void setOpacity(uint8_t) override {}
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() const override { return false; }

    // Ages, drops, appends and rebuilds (delta in seconds); nothing before the
    // first position is set.
    void update(float delta) override;
    // Queues the strip when it has two points or more and a texture.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

    // Forgets every point.
    void reset() { _nuPoints = 0; }
    // Fast mode computes only the newest point's strip vertices on append.
    bool isFastMode() const { return _fastMode; }
    void setFastMode(bool fastMode) { _fastMode = fastMode; }
    bool isStartingPositionInitialized() const { return _startingPositionInitialized; }
    float getStroke() const { return _stroke; }
    void setStroke(float stroke) { _stroke = stroke; }

    // The ribbon as it stands: points oldest first, and two strip vertices,
    // texture coordinates and RGBA colours per point.
    unsigned int getMaxPoints() const { return _maxPoints; }
    unsigned int getPointCount() const { return _nuPoints; }
    // Squared minimum distance between appended points.
    float getMinSegSquared() const { return _minSeg; }
    const Vec2* getPoints() const { return _pointVertexes; }
    const float* getPointStates() const { return _pointState; }
    const Vec2* getStripVertices() const { return _vertices; }
    const Tex2F* getStripTexCoords() const { return _texCoords; }
    const uint8_t* getStripColors() const { return _colorPointer; }

protected:
    MotionStreak();

    void onDraw(const Mat4& transform, uint32_t flags);

private:
    void freeArrays();

    bool _fastMode = false;
    bool _startingPositionInitialized = false;
    Texture2D* _texture = nullptr;
    BlendFunc _blendFunc = BlendFunc::ALPHA_NON_PREMULTIPLIED;
    Vec2 _positionR;

    float _stroke = 0.0f;
    float _fadeDelta = 0.0f;
    float _minSeg = 0.0f;

    unsigned int _maxPoints = 0;
    unsigned int _nuPoints = 0;
    unsigned int _previousNuPoints = 0;

    // Owned, malloc'd, sized for _maxPoints points.
    Vec2* _pointVertexes = nullptr;
    float* _pointState = nullptr;
    Vec2* _vertices = nullptr;
    uint8_t* _colorPointer = nullptr;
    Tex2F* _texCoords = nullptr;

    CustomCommand _customCommand;
};

} // namespace e2d
