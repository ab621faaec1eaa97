#pragma once
// ScrollViewReader: reads scroll views (ui::ScrollView, class name
// "ScrollView") from the editor's three export forms: the layout's
// background, then the inner container's size, the scroll direction and
// bouncing. Its steps are the base of the list view reader's.
//
// Singleton, registered as "ScrollViewReader". Main thread only.

#include "engine/editor/LayoutReader.h"
#include "engine/editor/ReaderSingleton.h"

namespace e2d::ui {
class ScrollView;
}

namespace editor {

class ScrollViewReader : public ReaderInstance<ScrollViewReader, LayoutReader> {
public:
    // The layout step; inner size ("innerWidth", "innerHeight", 200 each by
    // default), direction (vertical by default), bouncing; the colour step.
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    // The layout step; then "innerWidth", "innerHeight" (0 when absent),
    // "direction" and "bounceEnable".
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbScrollViewOptions table.
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbScrollViewOptions table.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A scroll view (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    ScrollViewReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();

    // "InnerNodeSize" ("Width", "Height"), "ScrollDirectionType" and
    // "IsBounceEnabled" of a container element.
    struct ScrollConversion {
        CsbSize innerSize{0, 0};
        int direction = 0;
        bool bounceEnabled = false;
    };
    static ScrollConversion convertScrollOptions(const tinyxml2::XMLElement* objectData);
};

} // namespace editor
