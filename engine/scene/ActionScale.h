#pragma once
// The scale actions: ScaleTo moves the node's three scales to fixed values,
// ScaleBy multiplies them by factors. Both read the node's scales when they
// start and set x, y and z on every update, through the node's virtual scale
// operations. create() answers an autoreleased action. Main thread only.

#include "engine/scene/Action.h"

namespace e2d {

class ScaleTo : public ActionInterval {
public:
    // All three scales to `scale`.
    static ScaleTo* create(float duration, float scale);
    // x and y to the given scales, z to 1.
    static ScaleTo* createXY(float duration, float scaleX, float scaleY);
    static ScaleTo* createXYZ(float duration, float scaleX, float scaleY, float scaleZ);

    ScaleTo* clone() const override;
    // Null: scaling to fixed values has no reverse.
    ScaleTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    ScaleTo() = default;
    bool initWithScales(float duration, float scaleX, float scaleY, float scaleZ);

    float _startScaleX = 1.0f;
    float _startScaleY = 1.0f;
    float _startScaleZ = 1.0f;
    // Target scales (ScaleBy: the factors).
    float _endScaleX = 1.0f;
    float _endScaleY = 1.0f;
    float _endScaleZ = 1.0f;
    // Change over the whole action, worked out at the start.
    float _deltaX = 0.0f;
    float _deltaY = 0.0f;
    float _deltaZ = 0.0f;
};

class ScaleBy : public ScaleTo {
public:
    // All three scales times `scale`.
    static ScaleBy* create(float duration, float scale);
    // x and y times the given factors, z unchanged.
    static ScaleBy* createXY(float duration, float scaleX, float scaleY);
    static ScaleBy* createXYZ(float duration, float scaleX, float scaleY, float scaleZ);

    ScaleBy* clone() const override;
    // A ScaleBy by the inverse factors.
    ScaleBy* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    ScaleBy() = default;
};

} // namespace e2d
