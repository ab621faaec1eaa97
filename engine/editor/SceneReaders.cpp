/*
 * Maps the class names a flatbuffers scene file's node tree may name to their reader singletons,
 * and attaches built children to their parents. Each row holds a function rather than a pointer,
 * so a reader singleton is made only when a row's function is first called. Several names share a
 * reader, as "Button" and "TextButton" do. sceneReaderFor gives the reader that builds a record's
 * node, and attachSceneChild places that node under its parent's node.
 */
#include "engine/editor/SceneReaders.h"

#include "engine/editor/ButtonReader.h"
#include "engine/editor/CheckBoxReader.h"
#include "engine/editor/GameMapReader.h"
#include "engine/editor/ImageViewReader.h"
#include "engine/editor/LayoutReader.h"
#include "engine/editor/ListViewReader.h"
#include "engine/editor/LoadingBarReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/PageViewReader.h"
#include "engine/editor/ParticleReader.h"
#include "engine/editor/ScrollViewReader.h"
#include "engine/editor/SingleNodeReader.h"
#include "engine/editor/SliderReader.h"
#include "engine/editor/SpriteReader.h"
#include "engine/editor/TextAtlasReader.h"
#include "engine/editor/TextBMFontReader.h"
#include "engine/editor/TextFieldReader.h"
#include "engine/editor/TextReader.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/PageView.h"

#include <cstring>

namespace editor {
namespace {

template <class Reader>
NodeReaderProtocol* readerOf()
{
    // Converts the reader singleton to the protocol pointer the rows hold; the result is null when
    // the singleton could not be made.
    return Reader::getInstance();
}

// There are 24 rows. The names are unique and lookup compares whole names, so the order matters
// only for listing.
const SceneReaderRow kRows[] = {
    {"Node", readerOf<NodeReader>},
    {"SingleNode", readerOf<SingleNodeReader>},
    {"Sprite", readerOf<SpriteReader>},
    {"Particle", readerOf<ParticleReader>},
    {"GameMap", readerOf<GameMapReader>},
    {"Button", readerOf<ButtonReader>},
    {"TextButton", readerOf<ButtonReader>},
    {"CheckBox", readerOf<CheckBoxReader>},
    {"ImageView", readerOf<ImageViewReader>},
    {"TextBMFont", readerOf<TextBMFontReader>},
    {"LabelBMFont", readerOf<TextBMFontReader>},
    {"Text", readerOf<TextReader>},
    {"TextArea", readerOf<TextReader>},
    {"Label", readerOf<TextReader>},
    {"TextField", readerOf<TextFieldReader>},
    {"TextAtlas", readerOf<TextAtlasReader>},
    {"LabelAtlas", readerOf<TextAtlasReader>},
    {"LoadingBar", readerOf<LoadingBarReader>},
    {"Slider", readerOf<SliderReader>},
    {"Layout", readerOf<LayoutReader>},
    {"Panel", readerOf<LayoutReader>},
    {"ScrollView", readerOf<ScrollViewReader>},
    {"PageView", readerOf<PageViewReader>},
    {"ListView", readerOf<ListViewReader>},
};

} // namespace

const SceneReaderRow* sceneReaderRows(size_t* count)
{
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

NodeReaderProtocol* sceneReaderFor(const char* classname)
{
    // A linear scan with exact, case-sensitive comparison; `classname` must not be null.
    for (const SceneReaderRow& row : kRows) {
        if (std::strcmp(classname, row.classname) == 0) {
            return row.reader();
        }
    }
    return nullptr;
}

void attachSceneChild(e2d::Node* parent, e2d::Node* child)
{
    // A page view is tested before a list view. A child that fails the cast is neither added nor
    // released here.
    if (auto* pages = dynamic_cast<e2d::ui::PageView*>(parent)) {
        if (auto* page = dynamic_cast<e2d::ui::Layout*>(child)) {
            pages->addPage(page);
        }
    } else if (auto* list = dynamic_cast<e2d::ui::ListView*>(parent)) {
        if (auto* item = dynamic_cast<e2d::ui::Widget*>(child)) {
            list->pushBackCustomItem(item);
        }
    } else {
        parent->addChild(child);
    }
}

} // namespace editor
