#pragma once
// ButtonReader: builds buttons (ui::Button; class names "Button" and
// "TextButton") from the editor's three export forms: the normal, pressed
// and disabled images, nine-slice with its cap insets and size, the title
// (text, colour, font size, font name or font file) and the display state.
// An image or font file that cannot be found gives the button a
// "<name> missed" label instead, and the read goes on.
//
// Singleton, registered as "ButtonReader". Main thread only.

#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/WidgetReader.h"

namespace editor {

class ButtonReader : public ReaderInstance<ButtonReader, WidgetReader> {
public:
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    // The title colour is always applied (white when the record has none).
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbButtonOptions table. Every attribute is read before any child
    // element, so "Size" counts whenever "Scale9Enable" is "True".
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbButtonOptions table.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A button (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    ButtonReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
