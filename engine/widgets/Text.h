#pragma once
// Text: a widget showing one label drawn with a system font (a font name)
// or a TrueType file (a font name that is an existing file). While the
// widget ignores its own size it takes the label's size; otherwise the
// label is laid out in the widget's size and scaled to fill it. With the
// press effect on, the label grows by half its scale while the widget is
// pressed.
//
// The stored font name and size reach the label only through setFontName
// and setFontSize: a Text made with create() draws with the label's own
// defaults until they are called. The label is a protected child, re-fitted
// lazily before drawing. create() factories answer autoreleased widgets.
// Registered with the object factory as "Text". Main thread only.

#include "engine/text/TextAlignment.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/detail/LabelFont.h"

#include <string>

namespace e2d {

class Label;

namespace ui {

class Text : public Widget {
public:
    // Autoreleased; null when init fails.
    static Text* create();
    static Text* create(const std::string& textContent, const std::string& fontName, int fontSize);
    // The no-argument create, for the class registry.
    static Ref* createInstance();

    // "Label".
    std::string getDescription() const override;

    // The widget's init, then the font name, the font size and the text.
    virtual bool init(const std::string& textContent, const std::string& fontName, int fontSize);
    bool init() override;

    // The same text (byte for byte) changes nothing.
    void setString(const std::string& text);
    const std::string& getString() const;
    // A TrueType file when a file of that name exists, else a system font
    // name.
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    // Points.
    void setFontSize(int size);
    int getFontSize() const { return _fontSize; }
    // The label's text box; also the widget's size unless it ignores its
    // size.
    void setTextAreaSize(const Size& size);
    Size getTextAreaSize() const;
    void setTextHorizontalAlignment(TextHAlignment alignment);
    TextHAlignment getTextHorizontalAlignment() const;
    void setTextVerticalAlignment(TextVAlignment alignment);
    TextVAlignment getTextVerticalAlignment() const;

    // The press effect.
    void setTouchScaleChangeEnabled(bool enabled) { _touchScaleChangeEnabled = enabled; }
    bool isTouchScaleChangeEnabled() const { return _touchScaleChangeEnabled; }

    // The label's size laid out on one line, unbounded.
    virtual Size getUnwrappedSize() const;

    // The label and its size.
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    Text();

    using FontType = detail::FontType;

    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override {}
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    // The label laid out in (or, ignoring the size, around) the widget.
    void fitLabelToContentSize();

    bool _touchScaleChangeEnabled = false;
    float _normalScaleValueX = 1.0f;
    float _normalScaleValueY = 1.0f;
    std::string _fontName = "Thonburi";
    int _fontSize = 10; // points
    float _onSelectedScaleOffset = 0.5f;
    Label* _labelRenderer = nullptr;
    bool _labelRendererAdaptDirty = true;
    FontType _type = FontType::SYSTEM;
};

} // namespace ui
} // namespace e2d
