#pragma once
// LabelProtocol: the text interface shared by the engine's labels.

#include <string>

namespace e2d {

class LabelProtocol {
public:
    virtual ~LabelProtocol() = default;

    // UTF-8 text.
    virtual void setString(const std::string& label) = 0;
    virtual const std::string& getString() const = 0;
};

} // namespace e2d
