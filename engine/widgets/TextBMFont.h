#pragma once
// TextBMFont: a widget showing one label drawn with a bitmap-font file.
// While the widget ignores its own size it takes the label's size;
// otherwise the label is scaled to fill the widget. Before a font file is
// given the text is kept (and shown with the label's default font) but does
// not size the widget.
//
// The label is a protected child, re-fitted lazily before drawing. create()
// answers an autoreleased widget. Registered with the object factory as
// "TextBMFont". Main thread only.

#include "engine/widgets/Widget.h"

#include <string>

namespace e2d {

class Label;

namespace ui {

class TextBMFont : public Widget {
public:
    // Autoreleased; null when init fails.
    static TextBMFont* create();
    static TextBMFont* create(const std::string& text, const std::string& fntFile);
    // The no-argument create, for the class registry.
    static Ref* createInstance();

    // "TextBMFont".
    std::string getDescription() const override;

    // An empty name is ignored.
    void setFntFile(const std::string& fileName);
    const std::string& getFntFile() const { return _fntFileName; }
    // The same text as the label's changes nothing.
    void setString(const std::string& value);
    // The text last given.
    const std::string& getString() const { return _stringValue; }

    // The label and its size.
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    TextBMFont();

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    Label* _labelBMFontRenderer = nullptr;
    bool _fntFileHasInit = false;
    std::string _fntFileName;
    std::string _stringValue;
    bool _labelBMFontRendererAdaptDirty = true;
};

} // namespace ui
} // namespace e2d
