/*
 * Reads check-box properties from a JSON dictionary, a binary node tree, and an XML element that
 * is converted into a CsbCheckBoxOptions flatbuffers table and later applied from it. The five
 * images come from the shared kImages table, so every path loads them from the same keys in the
 * same order. Only the flatbuffers paths carry the checked and display states; the display state
 * drives both the bright and the enabled flags.
 */
#include "engine/editor/CheckBoxReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/XmlValues.h"
#include "engine/widgets/CheckBox.h"

namespace editor {
namespace {

// Registered at static initialisation under the reader's own name.
const e2d::ObjectFactory::TypeEntry s_registration("CheckBoxReader", &CheckBoxReader::createInstance);

using e2d::ui::CheckBox;

// The five images in the order every form applies them.
const WidgetReader::ImageSlot<CheckBox, CsbCheckBoxOptions> kImages[] = {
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

void CheckBoxReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    // The common properties come first, then the images and colour properties.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* box = dynamic_cast<CheckBox*>(widget);
    if (!box) {
        return;
    }
    for (const auto& image : kImages) {
        loadJsonResource(options, image.key, image.loaderOf(box));
    }
    setColorPropsFromJsonDictionary(box, options);
}

void CheckBoxReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    auto* box = dynamic_cast<CheckBox*>(widget);
    // Anything other than a check box gets only the base reader's handling.
    if (!box) {
        WidgetReader::setPropsFromBinary(widget, loader, node);
        return;
    }
    // Only the image keys are consumed here; the value string is not needed because each slot
    // reads its own child node.
    walkBinary(box, loader, node, [&](const CsbTreeNode* child, const std::string& key, const char*) {
        return loadBinaryImageSlot(kImages, box, loader, child, key);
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
    // Indexed in kImages order: background, background selected, cross, background disabled, cross
    // disabled.
    const auto resources = convertImageSlots(kImages, objectData, builder);
    return tableOffset(CreateCsbCheckBoxOptions(*builder, widgetOptions, resources[0], resources[1], resources[2],
                                                resources[3], resources[4], checkedState, displayState));
}

void CheckBoxReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* boxOptions = reinterpret_cast<const CsbCheckBoxOptions*>(options);
    auto* box = dynamic_cast<CheckBox*>(node);
    // The common options are still applied to a node of another type; a null table passes null.
    if (!box || !boxOptions) {
        applyWidgetOptions(node, boxOptions ? boxOptions->widgetOptions() : nullptr);
        return;
    }
    loadImageSlots(kImages, box, boxOptions);
    // The checked state is set after the images, once all five textures are in place.
    box->setSelected(boxOptions->checkedState());
    // One flag drives both states, so a box that is not displayed is also disabled.
    box->setBright(boxOptions->displayState());
    box->setEnabled(boxOptions->displayState());
    // The common options are applied last, so their values win over anything set above.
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
