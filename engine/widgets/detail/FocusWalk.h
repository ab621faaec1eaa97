#pragma once
// FocusWalk: a bound on the nesting of one focus search. The search hands
// itself between containers (a container passes focus into a child
// container, which hands a layout back to its parent, which enters its
// children again, ...); on trees where no step ever settles, that would
// recurse without end. Every search step holds a FocusWalk; past kMaxDepth
// nested steps the whole search is abandoned (logged once per process) and
// each step returns at once with the widget it started from. Main thread
// only.

#include "engine/core/Log.h"

namespace e2d {
namespace ui {
namespace detail {

class FocusWalk {
public:
    // Far deeper than any real widget tree's search needs.
    static constexpr int kMaxDepth = 256;

    FocusWalk()
    {
        if (++depth() > kMaxDepth && !abandoned()) {
            abandoned() = true;
            static bool reported = false;
            if (!reported) {
                reported = true;
                e2d::log("Widget: focus search abandoned after %d nested steps; the focus stays", kMaxDepth);
            }
        }
    }
    ~FocusWalk()
    {
        if (--depth() == 0) {
            abandoned() = false;
        }
    }
    FocusWalk(const FocusWalk&) = delete;
    FocusWalk& operator=(const FocusWalk&) = delete;

    // Whether the search this step belongs to was given up.
    bool isAbandoned() const { return abandoned(); }

private:
    static int& depth()
    {
        static int value = 0;
        return value;
    }
    static bool& abandoned()
    {
        static bool value = false;
        return value;
    }
};

} // namespace detail
} // namespace ui
} // namespace e2d
