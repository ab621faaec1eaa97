#pragma once
// Mirrored<Base>: a node class that mirrors itself through the sign of its
// scale. A mirrored axis keeps its scale negated in the node, so the node's
// transform (and everything drawn under it) flips; the scale getters and
// setters deal in the unmirrored value, so callers never see the sign.
// The widgets and the nine-slice sprite derive through it. Main thread only.

namespace e2d {
namespace ui {
namespace detail {

template <class Base>
class Mirrored : public Base {
public:
    // The unmirrored scale is kept.
    virtual void setFlippedX(bool flippedX)
    {
        const float scale = getScaleX();
        _flippedX = flippedX;
        setScaleX(scale);
    }
    virtual bool isFlippedX() const { return _flippedX; }
    virtual void setFlippedY(bool flippedY)
    {
        const float scale = getScaleY();
        _flippedY = flippedY;
        setScaleY(scale);
    }
    virtual bool isFlippedY() const { return _flippedY; }

    void setScaleX(float scaleX) override { Base::setScaleX(_flippedX ? -scaleX : scaleX); }
    void setScaleY(float scaleY) override { Base::setScaleY(_flippedY ? -scaleY : scaleY); }
    // X, Y and Z.
    void setScale(float scale) override
    {
        setScaleX(scale);
        setScaleY(scale);
        this->setScaleZ(scale);
    }
    void setScale(float scaleX, float scaleY) override
    {
        setScaleX(scaleX);
        setScaleY(scaleY);
    }
    float getScaleX() const override { return _flippedX ? -Base::getScaleX() : Base::getScaleX(); }
    float getScaleY() const override { return _flippedY ? -Base::getScaleY() : Base::getScaleY(); }
    // The x scale.
    float getScale() const override { return getScaleX(); }

protected:
    bool _flippedX = false;
    bool _flippedY = false;
};

} // namespace detail
} // namespace ui
} // namespace e2d
