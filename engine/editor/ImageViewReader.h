#pragma once
// ImageViewReader: builds image views (ui::ImageView, class name
// "ImageView") from the editor's three export forms: the image, and
// nine-slice with its cap insets and size. An image that cannot be found
// gives the view a "<name> missed" label instead.
//
// Singleton, registered as "ImageViewReader". Main thread only.

#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/WidgetReader.h"

namespace editor {

class ImageViewReader : public ReaderInstance<ImageViewReader, WidgetReader> {
public:
    // An absent or empty "path" loads nothing; nine-slice sizes default to
    // 80 x 80 and cap insets to (0, 0, 1, 1).
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbImageViewOptions table ("Size" counts only with nine-slice on).
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbImageViewOptions table; with nine-slice on the size
    // is the nine-slice size, set before the cap insets.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // An image view (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    ImageViewReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
