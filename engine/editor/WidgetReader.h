#pragma once
// WidgetReader: the base of every widget reader. It applies the properties
// all widgets share from each of the editor's three export forms -- a JSON
// object of a JSON export, an object node of its binary-tree form, and the
// CsbNodeOptions table of a flatbuffers scene file -- and holds what the
// widget readers have in common: resource paths, the check that loads an
// image or font resource or shows a "<name> missed" label in its place, and
// the binary-tree walk with its common and colour keys. Subclass readers
// apply the common properties first and then their own.
//
// It also builds plain widgets ("Widget"), converts widget elements of the
// editor's XML scene document (the node conversion plus "CallBackType" and
// "CallBackName"), and applies the common options to the labels the text
// readers make in place of widgets.
//
// The binary-tree operations keep their values between the steps of one
// read in scratch fields of the reader, so they are not reentrant; they are
// never nested. Singleton, registered as "WidgetReader". Main thread only.

#include "engine/core/Color.h"
#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"
#include "engine/editor/CsbSchema_generated.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/WidgetReaderProtocol.h"
#include "engine/widgets/Widget.h"

#include <functional>
#include <string>
#include <vector>

namespace e2d {
class Label;
}

namespace editor {

class WidgetReader : public ReaderInstance<WidgetReader, e2d::Ref>,
                     public WidgetReaderProtocol,
                     public NodeReaderProtocol {
public:
    using TextureResType = e2d::ui::Widget::TextureResType;
    // A widget's load operation for one image: (path, kind).
    using ImageLoad = std::function<void(const std::string& path, TextureResType type)>;
    // One image of a widget that shows several (a check box's, a slider's):
    // its key in JSON and binary-tree records, its element in the XML
    // document, its field of the options table and the widget's load
    // operation. The readers keep them in a table in the order every form
    // applies them.
    template <class WidgetClass, class Options>
    struct ImageSlot {
        const char* key;
        const char* element;
        const CsbResourceData* (Options::*field)() const;
        void (WidgetClass::*load)(const std::string&, TextureResType);

        ImageLoad loaderOf(WidgetClass* widget) const
        {
            auto operation = load;
            return [widget, operation](const std::string& path, TextureResType type) {
                (widget->*operation)(path, type);
            };
        }
    };

    // --- JSON form ----------------------------------------------------------------------
    // Size and position rules, content size (the window's with "adaptScreen"),
    // tag, action tag, touch, name ("default" when absent), position, scale,
    // rotation, visibility, z order and the layout parameter.
    void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) override;
    // Opacity, colour (absent channels 255), anchor point (an absent
    // coordinate keeps the widget's) and flips.
    virtual void setColorPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options);

    // --- binary-tree form ---------------------------------------------------------------
    // The common keys of the node's children, between beginSetBasicProperties
    // and endSetBasicProperties.
    void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) override;

    // --- flatbuffers form ---------------------------------------------------------------
    // The widget node conversion of the element (a CsbNodeOptions table).
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // `options` is a CsbNodeOptions table; every value is applied, defaults
    // included. A node that is not a widget gets the node reader's options.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // A plain widget (autoreleased) with the options applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

    // The common options a label made in place of a widget takes: name,
    // position, scale, rotation skew, visibility, z order, opacity, tag,
    // editor data and anchor point (not colour, size, flips, touch or the
    // layout component).
    static void setLabelPropsWithFlatBuffers(e2d::Label* label, const CsbNodeOptions* nodeOptions);

    // --- resource paths -----------------------------------------------------------------
    // The text under `key`: type 0 (a file) behind the GUI reader's design
    // path, type 1 (a sprite frame) as it stands; "" for any other type or
    // an absent key.
    std::string getResourcePath(const rapidjson::Value& dict, const char* key, int resourceType) const;
    // The same for a binary resource record, whose first child holds the
    // text; a text shorter than 3 characters reads as "".
    std::string getResourcePath(const CsbTreeLoader* loader, const CsbTreeNode* node, int resourceType) const;

    // --- binary-tree values -------------------------------------------------------------
    // The leading decimal integer (0 when none), clamped to the int range.
    static int valueToInt(const char* value);
    // True exactly when valueToInt gives 1 ("1"; not "true").
    static bool valueToBool(const char* value);
    // The decimal, cut seven digits after the point; 0 when none.
    static float valueToFloat(const char* value);

protected:
    WidgetReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();

    using Widget = e2d::ui::Widget;

    // The common options of another reader's table (its field 0).
    void applyWidgetOptions(e2d::Node* node, const CsbNodeOptions* widgetOptions);
    // The widget conversion of an element, for the subclasses' tables.
    static flatbuffers::Offset<CsbNodeOptions> convertWidgetOptions(const tinyxml2::XMLElement* objectData,
                                                                    flatbuffers::FlatBufferBuilder* builder);

    // The nine-slice attributes of an element: "Scale9Enable" and the cap
    // insets "Scale9OriginX", "Scale9OriginY", "Scale9Width", "Scale9Height".
    struct Scale9Attributes {
        bool enabled = false;
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;

        // Takes one attribute; false when it is not a nine-slice one.
        bool read(const char* name, const char* value);
        CsbCapInsets capInsets() const { return CsbCapInsets(x, y, width, height); }
    };

    // "R", "G" and "B" of a colour element of the XML document; absent
    // attributes, and the alpha, keep `current`'s.
    static CsbColor xmlColor(const tinyxml2::XMLElement* element, const CsbColor& current);

    // --- the binary-tree walk ---------------------------------------------------------
    // Scratch position, colour (white, also set on the widget), opacity and
    // anchor point from the widget.
    void beginSetBasicProperties(Widget* widget);
    // Percentages, colour, opacity, content size (unless the widget ignores
    // it), position and anchor point from the scratch fields.
    void endSetBasicProperties(Widget* widget);
    // Calls `visit(child, key, value)` for each child of the node.
    static void forEachChild(const CsbTreeLoader* loader, const CsbTreeNode* node,
                             const std::function<void(const CsbTreeNode* child, const std::string& key,
                                                      const char* value)>& visit);
    // One common key ("ignoreSize" .. "ZOrder", "layoutParameter"); false
    // when the key is not one.
    bool setBasicPropertyFromBinary(Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* child,
                                    const std::string& key, const char* value);
    // One colour key ("opacity", "colorR/G/B", "flipX/Y", "anchorPointX/Y");
    // false when the key is not one.
    bool setColorPropertyFromBinary(Widget* widget, const std::string& key, const char* value);
    // Begin, every common, colour and own key (`own` answers whether it knew
    // the key), and, when `finish` is set, the end step.
    void walkBinary(Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node,
                    const std::function<bool(const CsbTreeNode* child, const std::string& key, const char* value)>& own,
                    bool finish = true);

    // One of the keys "capInsetsX", "capInsetsY", "capInsetsWidth",
    // "capInsetsHeight" into `capInsets`; false for any other key.
    static bool setCapInsetsFromBinary(const std::string& key, const char* value, e2d::Rect& capInsets);
    // The same four keys of a JSON record; absent ones read as 0 for the
    // origin and `size` for the width and height.
    static e2d::Rect capInsetsFromJson(const rapidjson::Value& options, float size);

    // --- widgets with several images --------------------------------------------------
    // The image resources of the slots' elements (empty ones for elements
    // the element lacks; the last of a repeated name), in slot order;
    // sprite-frame atlases are recorded.
    template <class WidgetClass, class Options, size_t N>
    static std::vector<flatbuffers::Offset<CsbResourceData>> convertImageSlots(
        const ImageSlot<WidgetClass, Options> (&slots)[N], const tinyxml2::XMLElement* objectData,
        flatbuffers::FlatBufferBuilder* builder)
    {
        std::vector<const char*> names;
        for (const auto& slot : slots) {
            names.push_back(slot.element);
        }
        return convertImageElements(objectData, builder, names);
    }
    // The resource check of every slot's field, in slot order.
    template <class WidgetClass, class Options, size_t N>
    static void loadImageSlots(const ImageSlot<WidgetClass, Options> (&slots)[N], WidgetClass* widget,
                               const Options* options)
    {
        for (const auto& slot : slots) {
            loadResource(widget, (options->*slot.field)(), slot.loaderOf(widget));
        }
    }
    // The binary resource record of the slot whose key is `key`; false when
    // no slot has that key.
    template <class WidgetClass, class Options, size_t N>
    bool loadBinaryImageSlot(const ImageSlot<WidgetClass, Options> (&slots)[N], WidgetClass* widget,
                             const CsbTreeLoader* loader, const CsbTreeNode* record, const std::string& key) const
    {
        for (const auto& slot : slots) {
            if (key == slot.key) {
                loadBinaryResource(loader, record, slot.loaderOf(widget));
                return true;
            }
        }
        return false;
    }
    static std::vector<flatbuffers::Offset<CsbResourceData>> convertImageElements(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder,
        const std::vector<const char*>& names);

    // --- resources --------------------------------------------------------------------
    // A resource record of the binary tree: its type from the third child
    // (0 without one), its path as getResourcePath reads it.
    void loadBinaryResource(const CsbTreeLoader* loader, const CsbTreeNode* record, const ImageLoad& load) const;
    int binaryResourceType(const CsbTreeLoader* loader, const CsbTreeNode* record) const;
    // The sub-object `key` of a JSON record: its "resourceType" [0] and the
    // path under its "path".
    void loadJsonResource(const rapidjson::Value& options, const char* key, const ImageLoad& load) const;
    // The image a scene file's resource names: nothing for an empty path;
    // `load` with (path, type) when the file exists (type 0) or the sprite
    // frame is cached (type 1); otherwise a "<name> missed" label on `widget`
    // naming what is absent. Answers whether it loaded.
    static bool loadResource(e2d::Node* widget, const CsbResourceData* resource, const ImageLoad& load);
    // A scene file's font resource: nothing for an empty path; `setFont`
    // with the path when the file exists; otherwise a "<path> missed" label.
    static void loadFont(e2d::Node* widget, const CsbResourceData* resource,
                         const std::function<void(const std::string& path)>& setFont);
    // The design path followed by `fontName` when such a file exists, else
    // `fontName` as given.
    static std::string fontWithDesignPath(const std::string& fontName);

    // Scratch fields of the binary-tree walk.
    float _sizePercentX = 0.0f;
    float _sizePercentY = 0.0f;
    float _positionPercentX = 0.0f;
    float _positionPercentY = 0.0f;
    float _width = 0.0f;
    float _height = 0.0f;
    e2d::Color3B _color{0, 0, 0};
    int _opacity = 255;
    e2d::Vec2 _position;
    bool _isAdaptScreen = false;
    e2d::Vec2 _savedAnchorPoint;
};

} // namespace editor
