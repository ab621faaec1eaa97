#pragma once
// LoadingBarReader: builds loading bars (ui::LoadingBar, class name
// "LoadingBar") from the editor's three export forms: the bar image, the
// direction it fills in and its percent, and, in the JSON and binary-tree
// forms, nine-slice with its cap insets. An image that cannot be found
// gives the bar a "<name> missed" label instead.
//
// Singleton, registered as "LoadingBarReader". Main thread only.

#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/WidgetReader.h"

namespace editor {

class LoadingBarReader : public ReaderInstance<LoadingBarReader, WidgetReader> {
public:
    // A record without "percent" fills the bar.
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    // A record without "percent" keeps the bar's.
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbLoadingBarOptions table: "ProgressType" other than
    // "Left_To_Right" fills from the right; "ProgressInfo" is the percent
    // (80 without it).
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbLoadingBarOptions table.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A loading bar (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    LoadingBarReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
