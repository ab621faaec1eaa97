#pragma once
// Helper: small functions the widgets share. doLayout re-applies the layout
// components of a node's children (and, through them, of their whole
// subtrees); utf8Substring cuts text by characters; clampCapInsets keeps
// nine-slice insets inside the image they cut. Main thread only.

#include "engine/core/Geometry.h"

#include <string>

namespace e2d {

class Node;

namespace ui {

class Helper {
public:
    // Refreshes the layout component ("__ui_layout") of every direct child
    // of `rootNode`, in child order; each refresh goes on down its own
    // subtree. Nothing for a null node.
    static void doLayout(Node* rootNode);

    // `length` characters of `text` from character `start` (a character is
    // one UTF-8 sequence). Empty when `length` is 0, when `start` is at or
    // past the end, or when the text is malformed (a stray continuation
    // byte, a lead byte of five or more, or a sequence cut short at the
    // end). A length reaching past the end (std::string::npos among them)
    // takes everything to the end.
    static std::string utf8Substring(const std::string& text, std::string::size_type start,
                                     std::string::size_type length);

    // The insets unchanged, except that an axis where the texture is
    // smaller than the insets' centre size gets offset and size 0 (the
    // whole image stretches along it).
    static Rect clampCapInsets(const Rect& capInsets, const Size& textureSize);
};

} // namespace ui
} // namespace e2d
