#include "engine/editor/CheckBoxReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/XmlValues.h"
#include "engine/widgets/CheckBox.h"

namespace editor {
namespace {

const e2d::ObjectFactory::TypeEntry s_registration("CheckBoxReader", &CheckBoxReader::createInstance);

using e2d::ui::CheckBox;
using TextureResType = e2d::ui::Widget::TextureResType;

// The five images in the order every form applies them: the record key,
// the XML element, the options field and the box's load operation.
struct CheckBoxImage {
    const char* key;
    const char* element;
    const CsbResourceData* (CsbCheckBoxOptions::*field)() const;
    void (CheckBox::*load)(const std::string&, TextureResType);
};
const CheckBoxImage kImages[] = {
    {"backGroundBoxData", "NormalBackFileData", &CsbCheckBoxOptions::backGroundBoxData,
     &CheckBox::loadTextureBackGround},
    {"backGroundBoxSelectedData", "PressedBackFileData", &CsbCheckBoxOptions::backGroundBoxSelectedData,
     &CheckBox::loadTextureBackGroundSelected},
    {"frontCrossData", "NodeNormalFileData", &CsbCheckBoxOptions::frontCrossData, &CheckBox::loadTextureFrontCross},
    {"backGroundBoxDisabledData", "DisableBackFileData", &CsbCheckBoxOptions::backGroundBoxDisabledData,
     &CheckBox::loadTextureBackGroundDisabled},
    {"frontCrossDisabledData", "NodeDisableFileData", &CsbCheckBoxOptions::frontCrossDisabledData,
     &CheckBox::loadTextureFrontCrossDisabled},
};

} // namespace

CheckBoxReader* CheckBoxReader::getInstance()
{
    return readerSingleton<CheckBoxReader>();
}

e2d::Ref* CheckBoxReader::createInstance()
{
    return getInstance();
}

void CheckBoxReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* box = dynamic_cast<CheckBox*>(widget);
    if (!box) {
        return;
    }
    for (const CheckBoxImage& image : kImages) {
        loadJsonResource(options, image.key,
                         [box, &image](const std::string& path, TextureResType type) { (box->*image.load)(path, type); });
    }
    setColorPropsFromJsonDictionary(box, options);
}

void CheckBoxReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CocoNode* node)
{
    auto* box = dynamic_cast<CheckBox*>(widget);
    if (!box) {
        WidgetReader::setPropsFromBinary(widget, loader, node);
        return;
    }
    walkBinary(box, loader, node, [&](const CocoNode* child, const std::string& key, const char*) {
        for (const CheckBoxImage& image : kImages) {
            if (key == image.key) {
                loadBinaryResource(loader, child, [box, &image](const std::string& path, TextureResType type) {
                    (box->*image.load)(path, type);
                });
                return true;
            }
        }
        return false;
    });
}

flatbuffers::Offset<flatbuffers::Table> CheckBoxReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto widgetOptions = convertWidgetOptions(objectData, builder);
    // Unchecked unless the element says otherwise.
    bool checkedState = false, displayState = true;
    xml::forEachAttribute(objectData, [&](const char* name, const char* value) {
        if (xml::named(name, "CheckedState")) {
            checkedState = xml::isTrue(value);
        } else if (xml::named(name, "DisplayState")) {
            displayState = xml::isTrue(value);
        }
    });
    std::vector<const char*> names;
    for (const auto& image : kImages) {
        names.push_back(image.element);
    }
    const auto resources = convertImageElements(objectData, builder, names);
    return tableOffset(CreateCsbCheckBoxOptions(*builder, widgetOptions, resources[0], resources[1], resources[2],
                                                resources[3], resources[4], checkedState, displayState));
}

void CheckBoxReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* boxOptions = reinterpret_cast<const CsbCheckBoxOptions*>(options);
    auto* box = dynamic_cast<CheckBox*>(node);
    if (!box || !boxOptions) {
        applyWidgetOptions(node, boxOptions ? boxOptions->widgetOptions() : nullptr);
        return;
    }
    for (const CheckBoxImage& image : kImages) {
        loadResource(box, (boxOptions->*image.field)(),
                     [box, &image](const std::string& path, TextureResType type) { (box->*image.load)(path, type); });
    }
    box->setSelected(boxOptions->checkedState());
    box->setBright(boxOptions->displayState());
    box->setEnabled(boxOptions->displayState());
    applyWidgetOptions(box, boxOptions->widgetOptions());
}

e2d::Node* CheckBoxReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    CheckBox* box = CheckBox::create();
    if (box) {
        setPropsWithFlatBuffers(box, options);
    }
    return box;
}

} // namespace editor
