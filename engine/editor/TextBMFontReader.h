#pragma once
// TextBMFontReader: reads the editor's bitmap-font texts (class names
// "TextBMFont" and "LabelBMFont"). The JSON, binary-tree and flatbuffers
// setters apply the font file and the text to a ui::TextBMFont widget; a
// scene file's bitmap-font text, however, becomes a plain left-aligned
// Label (no widget behaviour). A font file that is missing, or that gives
// no glyphs, shows as a label reading its path and "missed" or "has
// problem": a child label of the widget, or, in a scene file, the label
// itself in the system font.
//
// Singleton, registered as "TextBMFontReader". Main thread only.

#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/WidgetReader.h"

namespace editor {

class TextBMFontReader : public ReaderInstance<TextBMFontReader, WidgetReader> {
public:
    // A file font (resource type 0) under the design path; "Text Label" by
    // default.
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbTextBMFontOptions table (the font written as a file).
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbTextBMFontOptions table, `node` a ui::TextBMFont,
    // which then follows its label's size.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A Label (autoreleased) of the font file, coloured and placed by the
    // common options; when the font cannot be loaded, a system-font label
    // reading "<path> missed" (or "<path> has problem") in its place.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    TextBMFontReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
