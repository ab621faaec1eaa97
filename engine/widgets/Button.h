#pragma once
// Button: a widget showing one of three images for its normal, pressed and
// disabled looks, each plain or nine-sliced (stretched keeping its borders
// by its cap insets), with a text title centred on it. Without a pressed
// image, pressing enlarges the normal image and the title by the zoom scale
// (0.1); without a disabled image the disabled look is the normal image in
// grey. While the button ignores its own size it takes the normal image's
// size (the title's when it has no image); otherwise the images are fitted
// to it. An image that cannot be loaded leaves that look's current image
// in place (logged).
// Touches and clicks are the widget's.
//
// The title is a label drawn with a system font (a font name) or a TrueType
// file (a font name that is an existing file). The renderers are protected
// children, re-fitted lazily before drawing.
// create() answers an autoreleased button. Registered with the object
// factory as "Button". Main thread only.

#include "engine/core/Color.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/detail/LabelFont.h"
#include "engine/widgets/detail/Scale9Sizing.h"

#include <string>

namespace e2d {

class Label;

namespace ui {

class Scale9Sprite;

class Button : public detail::Scale9Sizing<Widget> {
public:
    // Autoreleased; null when init fails.
    static Button* create();
    static Button* create(const std::string& normalImage, const std::string& selectedImage = "",
                          const std::string& disableImage = "", TextureResType texType = TextureResType::LOCAL);

    // "Button".
    std::string getDescription() const override;

    // The three loads with one kind.
    virtual bool initWithImages(const std::string& normal, const std::string& selected, const std::string& disabled,
                                TextureResType texType = TextureResType::LOCAL);

    // An empty name, or the name and kind already loaded, change nothing.
    void loadTextures(const std::string& normal, const std::string& selected, const std::string& disabled,
                      TextureResType texType = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& normal, TextureResType texType = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& selected, TextureResType texType = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& disabled, TextureResType texType = TextureResType::LOCAL);

    // Off at first. Turning it on holds the button at its set size; turning
    // it off brings back the earlier ignore-size setting.
    virtual void setScale9Enabled(bool enabled);
    // All three images' insets, each cut to its image (an axis where the
    // image is smaller than the insets gets offset and size 0). Applied
    // while nine-slice is on.
    void setCapInsets(const Rect& capInsets);
    void setCapInsetsNormal(const Rect& capInsets);
    void setCapInsetsPressed(const Rect& capInsets);
    void setCapInsetsDisabled(const Rect& capInsets);
    const Rect& getCapInsetsNormal() const { return _capInsets[NORMAL]; }
    const Rect& getCapInsetsPressed() const { return _capInsets[PRESSED]; }
    const Rect& getCapInsetsDisabled() const { return _capInsets[DISABLED]; }

    // --- the title ------------------------------------------------------------------------
    // The same text again changes nothing; a new one resizes a button that
    // takes its size from its renderers.
    void setTitleText(const std::string& text);
    const std::string& getTitleText() const;
    // Opaque. The colour the title shows (a TrueType title's text colour,
    // any other title's node colour).
    void setTitleColor(const Color3B& color);
    Color3B getTitleColor() const;
    // Points, truncated to an integer.
    void setTitleFontSize(float size);
    float getTitleFontSize() const { return static_cast<float>(_fontSize); }
    // A TrueType file when a file of that name exists, else a system font
    // name; drawn at the title font size.
    void setTitleFontName(const std::string& fontName);
    const std::string& getTitleFontName() const { return _fontName; }
    Label* getTitleRenderer() const { return _titleRenderer; }

    // Added to the scale while pressed without a pressed image.
    void setZoomScale(float scale) { _zoomScale = scale; }
    float getZoomScale() const { return _zoomScale; }

    // The normal image's own size.
    virtual Size getNormalImageSize() const;
    // The larger of the title's and the normal renderer's sizes, per axis.
    virtual Size getUnifiedSize() const;

    void ignoreContentAdaptWithSize(bool ignore) override;
    // The renderer of the look shown: disabled, normal or pressed.
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

protected:
    Button();

    // The three looks, in the order of the per-look fields.
    enum Look { NORMAL = 0, PRESSED, DISABLED, LOOKS };
    using FontType = detail::FontType;

    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    void loadTexture(Look look, const std::string& name, TextureResType texType);
    void setLookCapInsets(Look look, const Rect& capInsets);
    // Fits one look's image to the button.
    void fitImage(Look look);
    // The content size after the title changed.
    void refreshContentSize();

    Scale9Sprite* _renderers[LOOKS] = {};
    Label* _titleRenderer = nullptr;
    float _zoomScale = 0.1f;
    std::string _fileNames[LOOKS];
    Rect _capInsets[LOOKS];
    TextureResType _texTypes[LOOKS] = {};
    Size _textureSizes[LOOKS];
    // The scale that fits each image (the disabled one's is not kept).
    Vec2 _textureScales[LOOKS] = {Vec2(1, 1), Vec2(1, 1), Vec2(1, 1)};
    bool _textureLoaded[LOOKS] = {};
    bool _textureAdaptDirty[LOOKS] = {true, true, true};
    std::string _fontName = "Thonburi";
    int _fontSize = 10; // points
    FontType _type = FontType::SYSTEM;
};

} // namespace ui
} // namespace e2d
