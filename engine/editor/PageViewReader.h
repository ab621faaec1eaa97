#pragma once
// PageViewReader: reads page views (ui::PageView, class name "PageView").
// Their options are the layout's (CsbPageViewOptions has the same fields),
// read by the layout reader's steps in every form; the pages are the scene
// loader's to add.
//
// Singleton, registered as "PageViewReader". Main thread only.

#include "engine/editor/LayoutReader.h"

namespace editor {

class PageViewReader : public LayoutReader {
public:
    static PageViewReader* getInstance();
    static e2d::Ref* createInstance();

    // A CsbPageViewOptions table.
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // A page view (autoreleased) with the layout's background step applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    PageViewReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
