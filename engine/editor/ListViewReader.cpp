/*
 * Reads list view properties from the editor's export forms and applies them to a ListView after
 * the scroll view step has run. The JSON and binary-tree paths call the ScrollViewReader step
 * first, then set direction, gravity and item margin from numeric fields. The flatbuffers path has
 * two halves: createOptionsWithFlatBuffers builds a CsbListViewOptions table from XML, and
 * setPropsWithFlatBuffers reads it back, turning the direction and alignment texts into settings
 * through applyListDirection. createNodeWithFlatBuffers makes a new ListView and runs that same
 * apply step.
 */
#include "engine/editor/ListViewReader.h"

#include "engine/core/ObjectFactory.h"
#include "engine/core/Utils.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/JsonFieldReader.h"
#include "engine/editor/XmlValues.h"
#include "engine/widgets/ListView.h"

#include <tinyxml2.h>

namespace editor {
namespace {

// A namespace-scope object, so the factory is registered under "ListViewReader" during this file's
// static initialisation.
const e2d::ObjectFactory::TypeEntry s_registration("ListViewReader", &ListViewReader::createInstance);

using e2d::ui::ListView;
using Gravity = e2d::ui::ListView::Gravity;
using Direction = e2d::ui::ScrollView::Direction;

// Direction and gravity from the editor's direction, horizontal and vertical
// alignment texts.
void applyListDirection(ListView* list, const std::string& directionType, const std::string& horizontalType,
                        const std::string& verticalType)
{
    // An empty direction text means horizontal, and the gravity then depends only on the vertical
    // text. For example, "" with "Align_Bottom" gives HORIZONTAL and BOTTOM. An unrecognised
    // vertical text still sets the direction but leaves the gravity as it was.
    if (directionType.empty()) {
        list->setDirection(Direction::HORIZONTAL);
        if (verticalType.empty()) {
            list->setGravity(Gravity::TOP);
        } else if (verticalType == "Align_Bottom") {
            list->setGravity(Gravity::BOTTOM);
        } else if (verticalType == "Align_VerticalCenter") {
            list->setGravity(Gravity::CENTER_VERTICAL);
        }
    } else if (directionType == "Vertical") {
        // For example, "Vertical" with "Align_Right" gives VERTICAL and RIGHT, and the vertical
        // text is ignored.
        list->setDirection(Direction::VERTICAL);
        if (horizontalType.empty()) {
            list->setGravity(Gravity::LEFT);
        } else if (horizontalType == "Align_Right") {
            list->setGravity(Gravity::RIGHT);
        } else if (horizontalType == "Align_HorizontalCenter") {
            list->setGravity(Gravity::CENTER_HORIZONTAL);
        }
    }
}

} // namespace

void ListViewReader::setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options)
{
    // Runs before the cast, so a widget that is not a ListView still gets the scroll view's
    // properties and nothing more.
    ScrollViewReader::setPropsFromJsonDictionary(widget, options);
    auto* list = dynamic_cast<ListView*>(widget);
    if (!list) {
        return;
    }
    const JsonFieldReader* json = JsonFieldReader::getInstance();
    // The stored direction is a float that is truncated to an int, so 1.0 gives enum value 1. A
    // missing field defaults to 2.0, which gives 2.
    list->setDirection(
        static_cast<Direction>(e2d::utils::truncateToInt(json->getFloatValue(options, "direction", 2.0f))));
    list->setGravity(static_cast<Gravity>(json->getIntValue(options, "gravity", 3)));
    list->setItemsMargin(json->getFloatValue(options, "itemMargin", 0.0f));
}

void ListViewReader::setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node)
{
    ScrollViewReader::setPropsFromBinary(widget, loader, node);
    auto* list = dynamic_cast<ListView*>(widget);
    if (!list) {
        return;
    }
    // Only these three keys are handled here. The order of the child records decides which setter
    // runs first.
    forEachChild(loader, node, [list](const CsbTreeNode*, const std::string& key, const char* value) {
        if (key == "direction") {
            list->setDirection(static_cast<Direction>(valueToInt(value)));
        } else if (key == "gravity") {
            list->setGravity(static_cast<Gravity>(valueToInt(value)));
        } else if (key == "itemMargin") {
            list->setItemsMargin(valueToFloat(value));
        }
    });
}

flatbuffers::Offset<flatbuffers::Table> ListViewReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // The layout conversion writes into the builder, and so do the three strings below.
    // Flatbuffers forbids creating objects while a table is under construction, so all of them
    // must come before the table is started.
    const LayoutConversion layout = convertLayoutOptions(objectData, builder);
    const ScrollConversion scroll = convertScrollOptions(objectData);
    // A missing element or attribute becomes an empty string, which the apply step reads as
    // horizontal with top gravity.
    auto text = [objectData](const char* name) {
        const char* value = objectData ? objectData->Attribute(name) : nullptr;
        return std::string(value ? value : "");
    };
    auto directionType = builder->CreateString(text("DirectionType"));
    auto horizontalType = builder->CreateString(text("HorizontalType"));
    auto verticalType = builder->CreateString(text("VerticalType"));
    const int itemMargin = xml::toInt(objectData ? objectData->Attribute("ItemMargin") : nullptr);

    CsbListViewOptionsBuilder table(*builder);
    layout.addTo(table);
    table.add_innerSize(&scroll.innerSize);
    // The numeric direction is always written as 0. The apply step takes the direction from
    // directionType instead.
    table.add_direction(0);
    table.add_bounceEnabled(scroll.bounceEnabled);
    table.add_itemMargin(itemMargin);
    table.add_directionType(directionType);
    table.add_horizontalType(horizontalType);
    table.add_verticalType(verticalType);
    return tableOffset(table.Finish());
}

void ListViewReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    // The table is taken to be a CsbListViewOptions without any check. A null table stays null.
    const auto* listOptions = reinterpret_cast<const CsbListViewOptions*>(options);
    auto* list = dynamic_cast<ListView*>(node);
    if (!list) {
        // A node that is not a ListView gets only the widget options, or a null widget table when
        // options is null.
        applyWidgetOptions(node, listOptions ? listOptions->widgetOptions() : nullptr);
        return;
    }
    // Fields 0-11 are the layout's, field for field.
    applyLayoutOptions(list, reinterpret_cast<const CsbLayoutOptions*>(options), [list, listOptions] {
        // With a null table, csbSize gets a null size, bounce is turned off and the margin becomes
        // 0, while direction and gravity are left unchanged.
        list->setInnerContainerSize(csbSize(listOptions ? listOptions->innerSize() : nullptr));
        list->setBounceEnabled(listOptions && listOptions->bounceEnabled());
        if (listOptions) {
            applyListDirection(list, csbString(listOptions->directionType()), csbString(listOptions->horizontalType()),
                               csbString(listOptions->verticalType()));
        }
        // The margin is stored as an int and widened here, so 5 becomes 5.0f.
        list->setItemsMargin(static_cast<float>(listOptions ? listOptions->itemMargin() : 0));
    });
}

e2d::Node* ListViewReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    // If create fails, null is returned and no options are applied.
    ListView* list = ListView::create();
    if (list) {
        setPropsWithFlatBuffers(list, options);
    }
    return list;
}

} // namespace editor
