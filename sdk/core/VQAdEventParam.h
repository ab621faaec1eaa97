#pragma once
// VQAdEventParam: one house-ad event as the house-ad event queue keeps and
// posts it: "a" the resource id, "b" the interstitial's ad id, "c" the event
// type, "d" the time of the event (whole seconds since 1970), "e" the
// advertising identifier, "f" 2. A property without a value is written as "".
// A plain value; one thread at a time.

#include "engine/core/Value.h"

#include <cstdint>
#include <optional>
#include <string>

class VQAdEventParam {
public:
    std::optional<std::string> a;
    std::optional<std::string> b;
    std::optional<int> c;
    std::optional<int64_t> d;
    std::optional<std::string> e;
    std::optional<int> f;

    // The record dictionary: the six keys "a" to "f", strings and integers.
    e2d::ValueMap dictionary() const;
};
