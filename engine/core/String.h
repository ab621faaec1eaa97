#pragma once
// __String: a reference-counted, clonable text object, used where a string
// must travel as a Ref (the editor-file readers hand out formatted names this
// way). The text is a standard string; no encoding is implied.
// Main thread, like every Ref.

#include "engine/core/Ref.h"

#include <cstdarg>
#include <string>

namespace e2d {

class DataVisitor;

class __String : public Ref, public Clonable {
public:
    // Autoreleased; null only when allocation fails.
    static __String* create(const std::string& text);
    // printf-style; autoreleased. The object is returned even when the text
    // could not be formatted (it is then empty). At most 102,399 bytes.
    static __String* createWithFormat(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

    explicit __String(std::string text = std::string());
    ~__String() override;

    // False, leaving the text unchanged, when the formatting buffer cannot be
    // allocated.
    bool initWithFormatAndValist(const char* format, va_list args)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 0)))
#endif
        ;

    const char* getCString() const { return _string.c_str(); }
    const std::string& getString() const { return _string; }

    // True only for another __String holding the same bytes.
    virtual bool isEqual(const Ref* other) const;
    virtual void acceptVisitor(DataVisitor& visitor) const;
    // An autoreleased copy.
    __String* clone() const override;

private:
    std::string _string;
};

} // namespace e2d
