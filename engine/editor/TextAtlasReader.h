#pragma once
// TextAtlasReader: builds character-map texts (ui::TextAtlas; class names
// "TextAtlas" and "LabelAtlas") from the editor's three export forms: the
// text, the character-map image (used as given: never tested, so a missing
// image shows whatever the widget's label makes of it), the cell size and
// the first character of the map.
//
// Singleton, registered as "TextAtlasReader". Main thread only.

#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/WidgetReader.h"

namespace editor {

class TextAtlasReader : public ReaderInstance<TextAtlasReader, WidgetReader> {
public:
    // A file map (resource type 0) only; "12345678" in 24 x 32 cells by
    // default.
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    // The same, with the JSON form's defaults for keys the record lacks.
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbTextAtlasOptions table (the map written as a file).
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbTextAtlasOptions table; the widget then follows its
    // label's size.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A character-map text (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    TextAtlasReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
