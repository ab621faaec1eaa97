#pragma once
// CheckBoxReader: builds check boxes (ui::CheckBox, class name "CheckBox")
// from the editor's three export forms: the five images (background,
// background selected, cross, background disabled, cross disabled), and, in
// scene files, the checked and display states. An image that cannot be
// found gives the box a "<name> missed" label instead.
//
// Singleton, registered as "CheckBoxReader". Main thread only.

#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/WidgetReader.h"

namespace editor {

class CheckBoxReader : public ReaderInstance<CheckBoxReader, WidgetReader> {
public:
    // The images; the checked state is not part of the record.
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbCheckBoxOptions table; an element without "CheckedState" is an
    // unchecked box.
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbCheckBoxOptions table (a table without the checked
    // state is a checked box).
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A check box (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    CheckBoxReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
