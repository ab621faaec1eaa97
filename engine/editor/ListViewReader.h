#pragma once
// ListViewReader: reads list views (ui::ListView, class name "ListView")
// from the editor's three export forms: the scroll view's properties, then
// the direction with the items' gravity and the margin between items. The
// items themselves are the scene loader's to add.
//
// Singleton, registered as "ListViewReader". Main thread only.

#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/ScrollViewReader.h"

namespace editor {

class ListViewReader : public ReaderInstance<ListViewReader, ScrollViewReader> {
public:
    // The scroll view step; direction (horizontal by default), gravity (top
    // by default) and the items' margin.
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    // The scroll view step; then "direction", "gravity" and "itemMargin".
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbListViewOptions table.
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbListViewOptions table. An empty direction type makes
    // the list horizontal (gravity from the vertical type: "" top,
    // "Align_Bottom", "Align_VerticalCenter"); "Vertical" makes it vertical
    // (gravity from the horizontal type: "" left, "Align_Right",
    // "Align_HorizontalCenter"); other texts change neither, and other
    // gravity texts keep the gravity.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A list view (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    ListViewReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
