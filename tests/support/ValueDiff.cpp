/*
 * Finds the first place where two Values differ by recursing through vectors and maps, extending a
 * slash-separated path at each level. shown renders each side as its type name plus a size or a
 * quoted string for the message. Comparison stops at the first mismatch, so only one difference is
 * ever reported. For maps, keys are checked in the left map's iteration order, then keys that only
 * the right side has.
 */
#include "tests/support/ValueDiff.h"

#include <cstring>

namespace e2d::test {

namespace {

const char* typeName(Value::Type type)
{
    static const char* const names[] = {"NONE",    "BYTE",   "INTEGER", "FLOAT", "DOUBLE",
                                        "BOOLEAN", "STRING", "VECTOR",  "MAP",   "INT_KEY_MAP"};
    // Indexed by the enum's numeric value, so this table must follow Value::Type's order.
    return names[static_cast<int>(type)];
}

std::string shown(const Value& v)
{
    std::string text = typeName(v.getType());
    switch (v.getType()) {
    case Value::Type::VECTOR:
        return text + " of " + std::to_string(v.asValueVector().size());
    case Value::Type::MAP:
        return text + " of " + std::to_string(v.asValueMap().size());
    case Value::Type::INT_KEY_MAP:
    case Value::Type::NONE:
        return text;
    default:
        // Scalars are rendered through asString and quoted.
        return text + " \"" + v.asString() + "\"";
    }
}

std::string diff(const Value& a, const Value& b, const std::string& path)
{
    // The message is built for every case up front; an empty path, meaning the root, is shown as
    // "/".
    const std::string differ = (path.empty() ? "/" : path) + ": " + shown(a) + " vs " + shown(b);
    if (a.getType() != b.getType()) {
        return differ;
    }
    switch (a.getType()) {
    case Value::Type::NONE:
        return "";
    case Value::Type::BYTE:
        return a.asByte() == b.asByte() ? "" : differ;
    case Value::Type::INTEGER:
        return a.asInt() == b.asInt() ? "" : differ;
    case Value::Type::FLOAT: {
        const float x = a.asFloat(), y = b.asFloat();
        // The comparison is bitwise: 0.0 and -0.0 differ, and a NaN equals another NaN only when
        // their bits match.
        return std::memcmp(&x, &y, sizeof(x)) == 0 ? "" : differ;
    }
    case Value::Type::DOUBLE: {
        const double x = a.asDouble(), y = b.asDouble();
        return std::memcmp(&x, &y, sizeof(x)) == 0 ? "" : differ;
    }
    case Value::Type::BOOLEAN:
        return a.asBool() == b.asBool() ? "" : differ;
    case Value::Type::STRING:
        return a.asString() == b.asString() ? "" : differ;
    case Value::Type::VECTOR: {
        const ValueVector& x = a.asValueVector();
        const ValueVector& y = b.asValueVector();
        // A length mismatch is reported at the vector itself, not at the first missing index.
        if (x.size() != y.size()) {
            return differ;
        }
        for (size_t i = 0; i < x.size(); ++i) {
            std::string inner = diff(x[i], y[i], path + "/" + std::to_string(i));
            if (!inner.empty()) {
                return inner;
            }
        }
        return "";
    }
    case Value::Type::MAP: {
        const ValueMap& x = a.asValueMap();
        const ValueMap& y = b.asValueMap();
        for (const auto& [key, value] : x) {
            const auto other = y.find(key);
            if (other == y.end()) {
                return path + "/" + key + ": only on the left";
            }
            std::string inner = diff(value, other->second, path + "/" + key);
            if (!inner.empty()) {
                return inner;
            }
        }
        // The first loop only finds keys that x has; this pass catches keys that only y has.
        for (const auto& entry : y) {
            if (!x.count(entry.first)) {
                return path + "/" + entry.first + ": only on the right";
            }
        }
        return "";
    }
    case Value::Type::INT_KEY_MAP: {
        const ValueMapIntKey& x = a.asIntKeyMap();
        const ValueMapIntKey& y = b.asIntKeyMap();
        // Unlike MAP, a size mismatch here is reported at the map itself without naming the extra
        // key.
        if (x.size() != y.size()) {
            return differ;
        }
        for (const auto& [key, value] : x) {
            const auto other = y.find(key);
            if (other == y.end()) {
                return path + "/" + std::to_string(key) + ": only on the left";
            }
            std::string inner = diff(value, other->second, path + "/" + std::to_string(key));
            if (!inner.empty()) {
                return inner;
            }
        }
        return "";
    }
    }
    // Reached only for a type value outside the cases above, which is then reported as a
    // difference.
    return differ;
}

} // namespace

std::string valueDiff(const Value& a, const Value& b)
{
    return diff(a, b, "");
}

} // namespace e2d::test
