/*
 * Registers the widget readers and the widget classes they build with the object factory, under
 * their class names, when the GUIReader singleton is first made. The factory then creates either
 * kind by name: a reader through its createInstance, a widget through the createWidget template,
 * which wraps the widget class's create.
 */
#include "engine/editor/GUIReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/ButtonReader.h"
#include "engine/editor/CheckBoxReader.h"
#include "engine/editor/ImageViewReader.h"
#include "engine/editor/LayoutReader.h"
#include "engine/editor/ListViewReader.h"
#include "engine/editor/LoadingBarReader.h"
#include "engine/editor/PageViewReader.h"
#include "engine/editor/ScrollViewReader.h"
#include "engine/editor/SliderReader.h"
#include "engine/editor/TextAtlasReader.h"
#include "engine/editor/TextBMFontReader.h"
#include "engine/editor/TextFieldReader.h"
#include "engine/editor/TextReader.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/Layout.h"
#include "engine/widgets/ListView.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/PageView.h"
#include "engine/widgets/ScrollView.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextAtlas.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/TextField.h"

#include <new>

namespace editor {
namespace {

// A creator of the object factory that makes a new autoreleased widget.
template <class WidgetClass>
e2d::Ref* createWidget()
{
    // Returned as e2d::Ref* so every widget class fits the factory's single creator signature.
    return WidgetClass::create();
}

} // namespace

GUIReader* GUIReader::getInstance()
{
    // A function-local static is made once, on the first call; with nothrow new it stays null if
    // that allocation fails, and the instance is never deleted.
    static GUIReader* const instance = new (std::nothrow) GUIReader();
    return instance;
}

GUIReader::GUIReader()
{
    using e2d::ObjectFactory;
    // Reader and widget names differ only by the "Reader" suffix, so both sets share one name
    // space without clashing.
    const ObjectFactory::TypeEntry entries[] = {
        // The readers...
        {"ButtonReader", &ButtonReader::createInstance},
        {"CheckBoxReader", &CheckBoxReader::createInstance},
        {"SliderReader", &SliderReader::createInstance},
        {"ImageViewReader", &ImageViewReader::createInstance},
        {"LoadingBarReader", &LoadingBarReader::createInstance},
        {"TextAtlasReader", &TextAtlasReader::createInstance},
        {"TextReader", &TextReader::createInstance},
        {"TextBMFontReader", &TextBMFontReader::createInstance},
        {"TextFieldReader", &TextFieldReader::createInstance},
        {"LayoutReader", &LayoutReader::createInstance},
        {"PageViewReader", &PageViewReader::createInstance},
        {"ScrollViewReader", &ScrollViewReader::createInstance},
        {"ListViewReader", &ListViewReader::createInstance},
        // ... and the widgets they build.
        {"Button", &createWidget<e2d::ui::Button>},
        {"CheckBox", &createWidget<e2d::ui::CheckBox>},
        {"ImageView", &createWidget<e2d::ui::ImageView>},
        {"Text", &createWidget<e2d::ui::Text>},
        {"TextAtlas", &createWidget<e2d::ui::TextAtlas>},
        {"TextBMFont", &createWidget<e2d::ui::TextBMFont>},
        {"LoadingBar", &createWidget<e2d::ui::LoadingBar>},
        {"Slider", &createWidget<e2d::ui::Slider>},
        {"TextField", &createWidget<e2d::ui::TextField>},
        {"Layout", &createWidget<e2d::ui::Layout>},
        {"ListView", &createWidget<e2d::ui::ListView>},
        {"PageView", &createWidget<e2d::ui::PageView>},
        {"ScrollView", &createWidget<e2d::ui::ScrollView>},
    };
    // Making an entry registers it; registering it again changes nothing, as
    // the factory keeps the first entry of a name.
    for (const ObjectFactory::TypeEntry& entry : entries) {
        ObjectFactory::getInstance()->registerType(entry);
    }
}

} // namespace editor
