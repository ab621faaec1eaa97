#pragma once
// ProgressTimer: shows part of a sprite according to a percentage, radially
// (a pie growing clockwise, or counter-clockwise, from 12 o'clock around a
// midpoint) or as a bar growing from a midpoint along one or both axes. The
// sprite (retained, not a child) is only a template: the timer reads its
// quad, texture, blend function and colour and builds its own small vertex
// array inside the sprite's quad, regenerated when the percentage changes,
// drawn as a triangle fan (radial) or triangle strips (bar).
//
// Alpha points are positions in the unit square of the sprite's quad: (0, 0)
// its bottom-left corner, (1, 1) its top-right one. Without a sprite nothing
// is generated or drawn.
//
// create() answers an autoreleased timer. Main thread only.

#include "engine/core/Color.h"
#include "engine/core/Vec2.h"
#include "engine/render/CustomCommand.h"
#include "engine/render/QuadVertex.h"
#include "engine/scene/Node.h"

namespace e2d {

class Sprite;

class ProgressTimer : public Node {
public:
    enum class Type {
        RADIAL = 0,
        BAR = 1,
    };

    // Autoreleased; null when init fails.
    static ProgressTimer* create(Sprite* sprite);

    // Frees the vertices and releases the sprite.
    ~ProgressTimer() override;

    // Percentage 0, radial, clockwise, midpoint (0.5, 0.5), bar change rate
    // (1, 1), anchor (0.5, 0.5), the sprite, the "ShaderPositionTextureColor"
    // program; true.
    bool initWithSprite(Sprite* sprite);

    // 0 … 100 (held to the range); regenerates the geometry when changed.
    void setPercentage(float percentage);
    float getPercentage() const { return _percentage; }

    // Drops the geometry: nothing is drawn until the percentage changes.
    void setType(Type type);
    Type getType() const { return _type; }

    // The template; its content size becomes the timer's. Drops the geometry.
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return _sprite; }

    // Radial: counter-clockwise; bar: the part outside the bar shows. Drops
    // the geometry.
    void setReverseProgress(bool reverse);
    // Stores the flag only (the geometry follows at the next regeneration).
    void setReverseDirection(bool reverse) { _reverseDirection = reverse; }
    bool isReverseDirection() const { return _reverseDirection; }

    // Radial: the pivot; bar: where the bar grows from. Each component is
    // held to 0 … 1.
    void setMidpoint(const Vec2& point);
    const Vec2& getMidpoint() const { return _midpoint; }
    // Bar: how much each axis grows with the percentage (1 grows, 0 stays full).
    void setBarChangeRate(const Vec2& rate) { _barChangeRate = rate; }
    const Vec2& getBarChangeRate() const { return _barChangeRate; }

    // The generated geometry (null and 0 when there is none).
    const ColorVertex2D* getVertexData() const { return _vertexData; }
    int getVertexCount() const { return _vertexDataCount; }

    // Colour and opacity are the sprite's.
    void setColor(const Color3B& color) override;
    const Color3B& getColor() const override;
    void setOpacity(uint8_t opacity) override;
    uint8_t getOpacity() const override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;

protected:
    ProgressTimer() = default;

    // Every vertex takes the colour of the sprite quad's top-left corner.
    void updateColor() override;
    void updateProgress();
    void updateRadial();
    void updateBar();

    // An alpha point as a position, and as texture coordinates, in the quad.
    Vec2 vertexFromAlphaPoint(const Vec2& alpha) const;
    Tex2F textureCoordFromAlphaPoint(Vec2 alpha) const;
    // Corner i (0 … 3) of the unit square, clockwise from the top-right, or
    // counter-clockwise from the top-left when reversed.
    Vec2 boundaryTexCoord(int index) const;

    void onDraw(const Mat4& transform, uint32_t flags);

private:
    // Frees the vertices; the next regeneration builds them anew.
    void discardVertexData();
    // A new array of `count` vertices (the old one freed); false when it
    // cannot be allocated (logged).
    bool allocateVertexData(int count);
    // Position and texture coordinates of vertex `index` from an alpha point.
    void setVertex(int index, const Vec2& alpha);

    Type _type = Type::RADIAL;
    Vec2 _midpoint;
    Vec2 _barChangeRate;
    float _percentage = 0.0f;
    Sprite* _sprite = nullptr;
    int _vertexDataCount = 0;
    ColorVertex2D* _vertexData = nullptr; // malloc'd
    CustomCommand _customCommand;
    bool _reverseDirection = false;
};

} // namespace e2d
