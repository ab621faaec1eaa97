#pragma once
// KeepAlive: holds a reference to an object for the length of a scope. A
// widget handling a touch or a frame calls back into the game, and a
// callback may remove the widget from the scene, dropping the scene's
// reference; the guard lets the rest of the handler finish on a live
// object, which then goes when the guard does. Main thread only.

#include "engine/core/Ref.h"

namespace e2d {
namespace ui {
namespace detail {

class KeepAlive {
public:
    explicit KeepAlive(Ref* object) : _object(object) { _object->retain(); }
    ~KeepAlive() { _object->release(); }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    Ref* _object;
};

} // namespace detail
} // namespace ui
} // namespace e2d
