/*
 * Implements the shared widget helpers. utf8Substring classifies lead bytes with sequenceLength to
 * map character indices to byte offsets in one pass over the text. doLayout only hands each direct
 * child to its layout component. clampCapInsets compares the inset and texture sizes axis by axis.
 */
#include "engine/widgets/Helper.h"

#include "engine/scene/Node.h"
#include "engine/widgets/LayoutComponent.h"

#include <vector>

namespace e2d {
namespace ui {

namespace {

// The length of the UTF-8 sequence that `lead` starts; 0 when no sequence
// starts with it.
size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    // Continuation bytes (10xxxxxx) and lead bytes from 0xF8 up fall through to 0, which makes
    // utf8Substring return an empty string.
    return 0;
}

} // namespace

void Helper::doLayout(Node* rootNode)
{
    if (!rootNode) {
        return;
    }
    for (Node* child : rootNode->getChildren()) {
        auto* component = dynamic_cast<LayoutComponent*>(child->getComponent(LayoutComponent::COMPONENT_NAME));
        if (component && child->getParent()) {
            component->refreshLayout();
        }
    }
}

std::string Helper::utf8Substring(const std::string& text, std::string::size_type start,
                                  std::string::size_type length)
{
    if (length == 0) {
        return std::string();
    }
    // The byte offset of every character, then of the end.
    std::vector<size_t> offsets;
    for (size_t at = 0; at < text.size();) {
        const size_t bytes = sequenceLength(static_cast<unsigned char>(text[at]));
        if (bytes == 0 || at + bytes > text.size()) {
            return std::string();
        }
        offsets.push_back(at);
        at += bytes;
    }
    const size_t count = offsets.size();
    offsets.push_back(text.size());
    if (start >= count) {
        return std::string();
    }
    // Example: "aé" (three bytes) with start 1 and length 5 gives offsets 0, 1 and the end 3 and a
    // count of 2; 5 >= 2 - 1, so last is 2 and the result is bytes 1 to 3, the é. count - start
    // cannot wrap here because start < count was checked above.
    const size_t last = length >= count - start ? count : start + length;
    return text.substr(offsets[start], offsets[last] - offsets[start]);
}

Rect Helper::clampCapInsets(const Rect& capInsets, const Size& textureSize)
{
    Rect clamped = capInsets;
    if (textureSize.width < capInsets.size.width) {
        clamped.origin.x = 0;
        clamped.size.width = 0;
    }
    if (textureSize.height < capInsets.size.height) {
        clamped.origin.y = 0;
        clamped.size.height = 0;
    }
    return clamped;
}

} // namespace ui
} // namespace e2d
