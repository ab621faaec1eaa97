/*
 * Turns the record's six optional fields into a dictionary with one key per field, through one
 * helper that picks a string, int or double Value.
 */
#include "sdk/core/VQAdEventParam.h"

#include <limits>
#include <type_traits>

using e2d::Value;

namespace {

template <class T>
Value valueOf(const std::optional<T>& field)
{
    // An absent field of any type becomes "", not 0.
    if (!field) {
        return Value("");
    }
    if constexpr (std::is_same_v<T, std::string>) {
        return Value(*field);
    } else if (*field >= std::numeric_limits<int>::min() && *field <= std::numeric_limits<int>::max()) {
        return Value(static_cast<int>(*field));
    } else {
        return Value(static_cast<double>(*field)); // beyond 32 bits: a whole real, as property lists carry it
    }
}

} // namespace

e2d::ValueMap VQAdEventParam::dictionary() const
{
    return e2d::ValueMap{{"a", valueOf(a)}, {"b", valueOf(b)}, {"c", valueOf(c)},
                         {"d", valueOf(d)}, {"e", valueOf(e)}, {"f", valueOf(f)}};
}
