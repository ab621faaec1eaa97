#pragma once
// TextReader: reads the editor's texts (class names "Text", "TextArea" and
// "Label"). The JSON, binary-tree and flatbuffers setters apply text, font
// size, font name or font file, text box, alignments and the press effect
// to a ui::Text widget. A scene file's text, however, becomes a plain
// Label (no widget behaviour): a TrueType label of the font resource, or,
// when that font is missing or cannot be loaded, a system-font label of the
// font name with the same text, size, box and alignments.
//
// Singleton, registered as "TextReader". Main thread only.

#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/WidgetReader.h"

namespace editor {

class TextReader : public ReaderInstance<TextReader, WidgetReader> {
public:
    // "Text Label" at size 20 by default; a font file under the design path
    // is preferred to the font name as given.
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbTextOptions table (the font resource written as a file).
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbTextOptions table, `node` a ui::Text. A font
    // resource naming a missing file adds a "<path> missed" label.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A Label (autoreleased), coloured and placed by the common options.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    TextReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
