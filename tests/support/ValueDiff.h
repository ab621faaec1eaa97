#pragma once
// valueDiff: where two Values differ, for tests that compare what two readers
// made of the same content. Types must match exactly (a FLOAT is no DOUBLE),
// numbers compare bit for bit, maps by key regardless of order.

#include "engine/core/Value.h"

#include <string>

namespace e2d::test {

// Empty when `a` and `b` are the same; else the path of the first difference
// and both sides, as "/frames/a.png/x: INTEGER 1 vs DOUBLE 1".
std::string valueDiff(const Value& a, const Value& b);

} // namespace e2d::test
