/*
 * Builds page views from flatbuffers scene files and writes their options table from the editor's
 * XML. The table holds only the layout's fields, so this reader converts and applies it with the
 * layout reader's steps and inherits setPropsWithFlatBuffers unchanged.
 */
#include "engine/editor/PageViewReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/ReaderSingleton.h"
#include "engine/widgets/PageView.h"

namespace editor {
namespace {

const e2d::ObjectFactory::TypeEntry s_registration("PageViewReader", &PageViewReader::createInstance);

} // namespace

PageViewReader* PageViewReader::getInstance()
{
    return readerSingleton<PageViewReader>();
}

e2d::Ref* PageViewReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table> PageViewReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // Converted before the table builder opens, because flatbuffers cannot create strings or
    // sub-tables while a table is being built.
    const LayoutConversion layout = convertLayoutOptions(objectData, builder);
    CsbPageViewOptionsBuilder table(*builder);
    layout.addTo(table);
    return tableOffset(table.Finish());
}

e2d::Node* PageViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    e2d::ui::PageView* pages = e2d::ui::PageView::create();
    if (pages) {
        setPropsWithFlatBuffers(pages, options);
    }
    return pages;
}

} // namespace editor
