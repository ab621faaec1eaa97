#pragma once
// TextAtlas: a widget showing one label drawn from a character-map image
// (cells of one size; the first cell shows the start character, the next
// ones the characters after it). While the widget ignores its own size it
// takes the label's size; otherwise the label is scaled to fill the widget.
//
// The label is a protected child, re-fitted lazily before drawing. create()
// answers an autoreleased widget. Registered with the object factory as
// "TextAtlas". Main thread only.

#include "engine/widgets/Widget.h"

#include <string>

namespace e2d {

class Label;

namespace ui {

class TextAtlas : public Widget {
public:
    // Autoreleased; null when init fails.
    static TextAtlas* create();
    static TextAtlas* create(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                             int itemHeight, const std::string& startCharMap);
    // The no-argument create, for the class registry.
    static Ref* createInstance();

    // "TextAtlas".
    std::string getDescription() const override;

    // The text, the character-map image, its cell size in pixels, and the
    // character of its first cell (the first byte of `startCharMap`, 0 when
    // it is empty).
    void setProperty(const std::string& stringValue, const std::string& charMapFile, int itemWidth, int itemHeight,
                     const std::string& startCharMap);
    // The text alone.
    void setString(const std::string& value);
    const std::string& getString() const { return _stringValue; }

    // The label and its size.
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    TextAtlas();

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    Label* _labelAtlasRenderer = nullptr;
    std::string _stringValue;
    std::string _charMapFileName;
    int _itemWidth = 0; // pixels
    int _itemHeight = 0; // pixels
    std::string _startCharMap;
    bool _labelAtlasRendererAdaptDirty = true;
};

} // namespace ui
} // namespace e2d
