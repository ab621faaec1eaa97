#include "engine/editor/PlaceholderLabel.h"

#include "engine/core/Log.h"

namespace editor {

std::string missingResourceText(const std::string& name)
{
    return name + " missed";
}

void addPlaceholderLabel(e2d::Node* node, const std::string& text)
{
    // The label itself comes with the text library's labels; until then the
    // log line is all that shows the missing resource.
    e2d::log("Editor reader: %s", text.c_str());
}

} // namespace editor
