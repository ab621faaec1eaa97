#pragma once
// TextFieldReader: builds text fields (ui::TextField, class name
// "TextField") from the editor's three export forms: place-holder, text,
// font size and font name or file, maximum length, password mode with its
// style character, and, in the JSON and binary-tree forms, the touch area.
// A font file that cannot be found gives the field a "<path> missed" label
// and keeps the font name.
//
// Singleton, registered as "TextFieldReader". Main thread only.

#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/WidgetReader.h"

namespace editor {

class TextFieldReader : public ReaderInstance<TextFieldReader, WidgetReader> {
public:
    // A record without "text" reads "Text Tield"; one without "placeHolder"
    // keeps the field's own; a font file under the design path is preferred
    // to the font name as given.
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    // The font name is used as given.
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbTextFieldOptions table (the font resource written as a file, no
    // text area).
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbTextFieldOptions table; the field always takes the
    // node's size, its lines breaking anywhere.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A text field (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    TextFieldReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
