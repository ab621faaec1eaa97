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

#include <cstring>

namespace editor {
namespace {

template <class Reader>
NodeReaderProtocol* readerOf()
{
    return Reader::getInstance();
}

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
    for (const SceneReaderRow& row : kRows) {
        if (std::strcmp(classname, row.classname) == 0) {
            return row.reader();
        }
    }
    return nullptr;
}

} // namespace editor
