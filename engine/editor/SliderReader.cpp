/*
 * Reads sliders from three forms: a JSON dictionary, a binary tree of key/value records, and XML
 * converted into a CsbSliderOptions table that is later applied to a slider. One table of five
 * image slots ties each image's JSON key, XML element name, table field and slider loader
 * together. Every form goes through that table with the WidgetReader helpers, so the images load
 * in one order everywhere. A widget or node that is not a slider gets only the base widget
 * handling. In the JSON and binary forms, nine-slice decides whether the bar's width is set from
 * "length".
 */
#include "engine/editor/SliderReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/XmlValues.h"
#include "engine/widgets/Slider.h"

namespace editor {
namespace {

// Registers createInstance under "SliderReader" so the reader can be made by name.
const e2d::ObjectFactory::TypeEntry s_registration("SliderReader", &SliderReader::createInstance);

using e2d::ui::Slider;

// The five images in the order every form applies them.
const WidgetReader::ImageSlot<Slider, CsbSliderOptions> kImages[] = {
    {"barFileNameData", "BackGroundData", &CsbSliderOptions::barFileNameData, &Slider::loadBarTexture},
    {"ballNormalData", "BallNormalData", &CsbSliderOptions::ballNormalData, &Slider::loadSlidBallTextureNormal},
    {"ballPressedData", "BallPressedData", &CsbSliderOptions::ballPressedData, &Slider::loadSlidBallTexturePressed},
    {"ballDisabledData", "BallDisabledData", &CsbSliderOptions::ballDisabledData,
     &Slider::loadSlidBallTextureDisabled},
    {"progressBarData", "ProgressBarData", &CsbSliderOptions::progressBarData, &Slider::loadProgressBarTexture},
};

// The bar's length over the slider's current height.
void setBarLength(Slider* slider, float length)
{
    // Only the width changes; the slider's current height is kept.
    slider->setContentSize(e2d::Size(length, slider->getContentSize().height));
}

} // namespace

void SliderReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    // The base widget properties come first, so a widget that is not a slider still gets them
    // before the early return.
    WidgetReader::setPropsFromJsonDictionary(widget, options);
    auto* slider = dynamic_cast<Slider*>(widget);
    if (!slider) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    // Nine-slice is switched on or off before any image is loaded.
    const bool scale9 = json->getBooleanValue(options, "scale9Enable", false);
    slider->setScale9Enabled(scale9);
    slider->setPercent(json->getIntValue(options, "percent", 0));
    const float length = json->getFloatValue(options, "length", 290.0f);
    // Images load in kImages order, so the bar's length is set right after the bar image and
    // before the ball and progress images.
    for (const auto& image : kImages) {
        loadJsonResource(options, image.key, image.loaderOf(slider));
        // The bar's length follows the bar image.
        if (scale9 && &image == &kImages[0]) {
            setBarLength(slider, length);
        }
    }
    setColorPropsFromJsonDictionary(slider, options);
}

void SliderReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    auto* slider = dynamic_cast<Slider*>(widget);
    if (!slider) {
        WidgetReader::setPropsFromBinary(widget, loader, node);
        return;
    }
    // Percent and length are gathered during the walk and applied afterwards, so nine-slice and
    // the bar length are in place before the percent is set.
    int percent = slider->getPercent();
    // With nine-slice on and no "length" record, the bar's width becomes 0.
    float length = 0.0f;
    walkBinary(
        slider, loader, node,
        [&](const CsbTreeNode* child, const std::string& key, const char* value) {
            if (key == "scale9Enable") {
                slider->setScale9Enabled(valueToBool(value));
                return true;
            }
            if (key == "percent") {
                percent = valueToInt(value);
                return true;
            }
            if (key == "length") {
                length = valueToFloat(value);
                return true;
            }
            // Any other key is offered to the image slots, and their answer tells walkBinary
            // whether the key was taken.
            return loadBinaryImageSlot(kImages, slider, loader, child, key);
        },
        false);
    // This reads the slider's state after the walk, so a "scale9Enable" record counts wherever it
    // sits among the records.
    if (slider->isScale9Enabled()) {
        setBarLength(slider, length);
    }
    slider->setPercent(percent);
    endSetBasicProperties(slider);
}

flatbuffers::Offset<flatbuffers::Table> SliderReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto widgetOptions = convertWidgetOptions(objectData, builder);
    // The converter starts at 0, not at the table's 50.
    int percent = 0;
    // An element without "DisplayState" leaves the slider bright and enabled.
    bool displayState = true;
    xml::forEachAttribute(objectData, [&](const char* name, const char* value) {
        if (xml::named(name, "PercentInfo")) {
            percent = xml::toInt(value);
        } else if (xml::named(name, "DisplayState")) {
            displayState = xml::isTrue(value);
        }
    });
    // The offsets come back in kImages order, which the indices below rely on.
    const auto resources = convertImageSlots(kImages, objectData, builder);
    CsbSliderOptionsBuilder table(*builder);
    table.add_widgetOptions(widgetOptions);
    table.add_barFileNameData(resources[0]);
    table.add_ballNormalData(resources[1]);
    table.add_ballPressedData(resources[2]);
    table.add_ballDisabledData(resources[3]);
    table.add_progressBarData(resources[4]);
    table.add_percent(percent);
    table.add_displayState(displayState);
    return tableOffset(table.Finish());
}

void SliderReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* sliderOptions = reinterpret_cast<const CsbSliderOptions*>(options);
    auto* slider = dynamic_cast<Slider*>(node);
    if (!slider || !sliderOptions) {
        applyWidgetOptions(node, sliderOptions ? sliderOptions->widgetOptions() : nullptr);
        return;
    }
    slider->setPercent(sliderOptions->percent());
    loadImageSlots(kImages, slider, sliderOptions);
    // One flag drives both the bright look and whether the slider takes input.
    slider->setBright(sliderOptions->displayState());
    slider->setEnabled(sliderOptions->displayState());
    // The common widget options are applied after the slider's own values.
    applyWidgetOptions(slider, sliderOptions->widgetOptions());
}

e2d::Node* SliderReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    // If creation fails, null is returned and no options are applied.
    Slider* slider = Slider::create();
    if (slider) {
        setPropsWithFlatBuffers(slider, options);
    }
    return slider;
}

} // namespace editor
