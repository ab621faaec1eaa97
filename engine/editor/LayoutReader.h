#pragma once
// LayoutReader: reads panels (ui::Layout; class names "Layout" and "Panel")
// from the editor's three export forms: clipping, a solid or gradient
// background colour, a background image (nine-sliced or not) and the layout
// type. A background image that cannot be found gives the layout a
// "<name> missed" label instead. Its background step, and its XML
// conversion of fields 0-11 of CsbLayoutOptions, serve the scroll, list and
// page view readers too.
//
// Singleton, registered as "LayoutReader". Main thread only.

#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/WidgetReader.h"

#include <functional>

namespace e2d::ui {
class Layout;
}

namespace editor {

class LayoutReader : public ReaderInstance<LayoutReader, WidgetReader> {
public:
    // The widget step, content size, clipping, colours (defaults by the
    // container's class), colour vector, colour type (solid by default) and
    // opacity (100 by default), image, cap insets, layout type, image colour
    // and opacity, then the colour step.
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    // The widget step, then a second walk of the common, colour and layout
    // keys.
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;
    // A CsbLayoutOptions table.
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbLayoutOptions table: the background step.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A layout (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

protected:
    LayoutReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();

    // Fields 0-11 of the layout's options as the XML conversion reads them;
    // the resource and widget options already written into the builder.
    struct LayoutConversion {
        flatbuffers::Offset<CsbNodeOptions> widgetOptions;
        flatbuffers::Offset<CsbResourceData> backGroundImageData;
        bool clipEnabled = false;
        CsbColor bgColor{255, 0, 0, 0};
        CsbColor bgStartColor{255, 0, 0, 0};
        CsbColor bgEndColor{255, 0, 0, 0};
        int colorType = 0;
        int bgColorOpacity = 255;
        CsbVec2 colorVector{0.0f, -0.5f};
        CsbCapInsets capInsets{0, 0, 0, 0};
        CsbSize scale9Size{0, 0};
        bool backGroundScale9Enabled = false;

        // Adds the twelve fields to a table builder of any of the four
        // container tables (they share the field numbers).
        template <class TableBuilder>
        void addTo(TableBuilder& table) const
        {
            table.add_widgetOptions(widgetOptions);
            table.add_backGroundImageData(backGroundImageData);
            table.add_clipEnabled(clipEnabled);
            table.add_bgColor(&bgColor);
            table.add_bgStartColor(&bgStartColor);
            table.add_bgEndColor(&bgEndColor);
            table.add_colorType(colorType);
            table.add_bgColorOpacity(static_cast<uint8_t>(bgColorOpacity));
            table.add_colorVector(&colorVector);
            table.add_capInsets(&capInsets);
            table.add_scale9Size(&scale9Size);
            table.add_backGroundScale9Enabled(backGroundScale9Enabled);
        }
    };
    static LayoutConversion convertLayoutOptions(const tinyxml2::XMLElement* objectData,
                                                 flatbuffers::FlatBufferBuilder* builder);

    // The background step on fields 0-11 of any container table; `ownFields`
    // runs between the colour and the common properties.
    void applyLayoutOptions(e2d::ui::Layout* layout, const CsbLayoutOptions* options,
                            const std::function<void()>& ownFields);
};

} // namespace editor
