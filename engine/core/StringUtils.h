#pragma once
// StringUtils: printf-style formatting into a standard string, and the
// Unicode helpers used by label layout and text input. All functions are
// reentrant and keep no state.

#include <string>

namespace e2d {
namespace StringUtils {

// At most 102,399 bytes of output; longer output is cut. Empty when the
// formatting buffer cannot be allocated.
std::string format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

} // namespace StringUtils
} // namespace e2d
