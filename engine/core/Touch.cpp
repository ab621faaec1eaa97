/*
 * Records a finger's new position, keeping the old one as previous; on the first record the delta
 * is zero.
 */
#include "engine/core/Touch.h"

namespace e2d {

void Touch::setTouchInfo(int id, float x, float y)
{
    _id = id;
    _prevPoint = _point;
    _point.set(x, y);
    if (!_startPointCaptured) {
        _startPoint = _point;
        _startPointCaptured = true;
        _prevPoint = _point;
    }
}

} // namespace e2d
