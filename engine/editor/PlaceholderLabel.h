#pragma once
// What the readers put in place of a resource they cannot load, so that the
// scene still loads and shows what is missing: a label child reading the
// missing name followed by " missed" (or a reader's own message).
// Main thread only.

#include <string>

namespace e2d {
class Node;
}

namespace editor {

// "<name> missed".
std::string missingResourceText(const std::string& name);
// Gives `node` a child label reading `text`, and logs the text.
void addPlaceholderLabel(e2d::Node* node, const std::string& text);

} // namespace editor
