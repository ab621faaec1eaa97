/*
 * Reads scroll views from the editor's JSON, binary tree and flatbuffers exports, and writes their
 * flatbuffers table from XML. Each form first runs the layout reader's step and then sets the
 * inner container size, direction and bouncing on the view. When the widget or node is not a
 * ScrollView, only the base step runs. The flatbuffers table repeats the layout table's leading
 * fields, so the layout's conversion fills them, and its application reads them through a cast,
 * with the scroll fields applied in a callback.
 */
#include "engine/editor/ScrollViewReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/core/Utils.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/XmlValues.h"
#include "engine/widgets/ScrollView.h"

#include <tinyxml2.h>

#include <cstring>

namespace editor {
namespace {

const e2d::ObjectFactory::TypeEntry s_registration("ScrollViewReader", &ScrollViewReader::createInstance);

using e2d::ui::ScrollView;

// The direction codes of "ScrollDirectionType"; other texts give 0.
int scrollDirectionCode(const char* text)
{
    // Matches are exact and case-sensitive, so "vertical" gives 0.
    if (std::strcmp(text, "Vertical") == 0) {
        return 1;
    }
    if (std::strcmp(text, "Horizontal") == 0) {
        return 2;
    }
    return std::strcmp(text, "Vertical_Horizontal") == 0 ? 3 : 0;
}

} // namespace

void ScrollViewReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    LayoutReader::setPropsFromJsonDictionary(widget, options);
    auto* view = dynamic_cast<ScrollView*>(widget);
    if (!view) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    view->setInnerContainerSize(
        e2d::Size(json->getFloatValue(options, "innerWidth", 200.0f), json->getFloatValue(options, "innerHeight", 200.0f)));
    // The JSON number is truncated to an int, so 2.0 gives direction 2; an absent key gives 1.
    view->setDirection(
        static_cast<ScrollView::Direction>(e2d::utils::truncateToInt(json->getFloatValue(options, "direction", 1.0f))));
    view->setBounceEnabled(json->getBooleanValue(options, "bounceEnable", false));
    setColorPropsFromJsonDictionary(view, options);
}

void ScrollViewReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    LayoutReader::setPropsFromBinary(widget, loader, node);
    auto* view = dynamic_cast<ScrollView*>(widget);
    if (!view) {
        return;
    }
    // Width and height are gathered over all children and set once after the scan, so an absent
    // key leaves 0 and key order does not matter. Direction and bouncing are set as they are met,
    // so a repeated key's last value wins.
    e2d::Size inner;
    forEachChild(loader, node, [&](const CsbTreeNode*, const std::string& key, const char* value) {
        if (key == "innerWidth") {
            inner.width = valueToFloat(value);
        } else if (key == "innerHeight") {
            inner.height = valueToFloat(value);
        } else if (key == "direction") {
            view->setDirection(static_cast<ScrollView::Direction>(valueToInt(value)));
        } else if (key == "bounceEnable") {
            view->setBounceEnabled(valueToBool(value));
        }
    });
    view->setInnerContainerSize(inner);
}

ScrollViewReader::ScrollConversion ScrollViewReader::convertScrollOptions(const tinyxml2::XMLElement* objectData)
{
    ScrollConversion scroll;
    // A null element converts to the defaults: zero size, direction 0 and bouncing off.
    if (!objectData) {
        return scroll;
    }
    if (const char* direction = objectData->Attribute("ScrollDirectionType")) {
        scroll.direction = scrollDirectionCode(direction);
    }
    scroll.bounceEnabled = xml::isTrue(objectData->Attribute("IsBounceEnabled"));
    if (const tinyxml2::XMLElement* inner = objectData->FirstChildElement("InnerNodeSize")) {
        const char* width = inner->Attribute("Width");
        const char* height = inner->Attribute("Height");
        // A missing "Width" or "Height" is 0 on its own; without "InnerNodeSize" the size stays
        // (0, 0).
        scroll.innerSize = CsbSize(width ? xml::toFloat(width) : 0.0f, height ? xml::toFloat(height) : 0.0f);
    }
    return scroll;
}

flatbuffers::Offset<flatbuffers::Table> ScrollViewReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // The layout conversion is given the builder and may write strings or sub-tables, so it runs
    // before the table builder opens. The scroll values are plain and are added inline, the size
    // as a struct.
    const LayoutConversion layout = convertLayoutOptions(objectData, builder);
    const ScrollConversion scroll = convertScrollOptions(objectData);
    CsbScrollViewOptionsBuilder table(*builder);
    layout.addTo(table);
    table.add_innerSize(&scroll.innerSize);
    table.add_direction(scroll.direction);
    table.add_bounceEnabled(scroll.bounceEnabled);
    return tableOffset(table.Finish());
}

void ScrollViewReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* scrollOptions = reinterpret_cast<const CsbScrollViewOptions*>(options);
    auto* view = dynamic_cast<ScrollView*>(node);
    if (!view) {
        // A node that is not a scroll view still receives the common widget fields.
        applyWidgetOptions(node, scrollOptions ? scrollOptions->widgetOptions() : nullptr);
        return;
    }
    // Fields 0-11 are the layout's, field for field.
    applyLayoutOptions(view, reinterpret_cast<const CsbLayoutOptions*>(options), [view, scrollOptions] {
        view->setInnerContainerSize(csbSize(scrollOptions ? scrollOptions->innerSize() : nullptr));
        // Without a table, the direction is 0 and bouncing is off.
        view->setDirection(static_cast<ScrollView::Direction>(scrollOptions ? scrollOptions->direction() : 0));
        view->setBounceEnabled(scrollOptions && scrollOptions->bounceEnabled());
    });
}

e2d::Node* ScrollViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    ScrollView* view = ScrollView::create();
    // Options are applied only when creation succeeded; a null view is returned as it is.
    if (view) {
        setPropsWithFlatBuffers(view, options);
    }
    return view;
}

} // namespace editor
