#pragma once
// CheckBox: a widget that toggles between selected and unselected each time
// a touch is released on it, and reports the new state (SELECTED 0,
// UNSELECTED 1) to its check-box callback and then to the editor callback,
// after the touch-ended event and the click of that release. It draws up
// to five images: the background, a background shown while pressed, the
// front cross (the check mark, shown when selected), and disabled variants
// of the background and the cross. Without a pressed background, pressing
// enlarges background and cross by the zoom scale (0.1); without both
// disabled images the disabled look is the normal one in grey. An image
// file that cannot be loaded leaves that image blank, an unknown sprite
// frame leaves it as it was (both logged).
//
// The five renderers are protected children, re-fitted lazily before
// drawing. create() factories answer autoreleased check boxes, unselected.
// Registered with the object factory as "CheckBox". Main thread only.

#include "engine/widgets/Widget.h"

#include <functional>
#include <string>

namespace e2d {

class Sprite;

namespace ui {

class CheckBox : public Widget {
public:
    enum class EventType {
        SELECTED = 0,
        UNSELECTED,
    };
    using CheckBoxCallback = std::function<void(Ref*, EventType)>;

    // Autoreleased; null when init fails.
    static CheckBox* create();
    static CheckBox* createWithTextures(const std::string& backGround, const std::string& backGroundSelected,
                                        const std::string& cross, const std::string& backGroundDisabled,
                                        const std::string& frontCrossDisabled,
                                        TextureResType texType = TextureResType::LOCAL);

    // "CheckBox".
    std::string getDescription() const override;

    // The five loads in argument order, all of one kind.
    virtual bool initWithImages(const std::string& backGround, const std::string& backGroundSelected,
                                const std::string& cross, const std::string& backGroundDisabled,
                                const std::string& frontCrossDisabled, TextureResType texType = TextureResType::LOCAL);

    // An empty name, or the name and kind already loaded, change nothing.
    // The background's size is the check box's while it ignores its size.
    void loadTextureBackGround(const std::string& backGround, TextureResType texType = TextureResType::LOCAL);
    void loadTextureBackGroundSelected(const std::string& backGroundSelected,
                                       TextureResType texType = TextureResType::LOCAL);
    void loadTextureFrontCross(const std::string& cross, TextureResType texType = TextureResType::LOCAL);
    void loadTextureBackGroundDisabled(const std::string& backGroundDisabled,
                                       TextureResType texType = TextureResType::LOCAL);
    void loadTextureFrontCrossDisabled(const std::string& frontCrossDisabled,
                                       TextureResType texType = TextureResType::LOCAL);

    // Shows the cross exactly when selected; fires nothing.
    void setSelected(bool selected);
    bool isSelected() const { return _isSelected; }
    // Replaces the check-box callback.
    void addEventListener(const CheckBoxCallback& callback) { _checkBoxEventCallback = callback; }

    // The background renderer and its size.
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;

    // Unselected, the cross hidden.
    bool init() override;

protected:
    CheckBox();

    void initRenderer() override;
    void onPressStateChangedToNormal() override;
    void onPressStateChangedToPressed() override;
    void onPressStateChangedToDisabled() override;
    // The release toggles the state and reports it.
    void releaseUpEvent() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    // The images, in drawing and fitting order.
    enum Image { BACKGROUND = 0, BACKGROUND_SELECTED, FRONT_CROSS, BACKGROUND_DISABLED, FRONT_CROSS_DISABLED, IMAGES };
    // Loads one of the five images.
    void loadImage(Image image, const std::string& name, TextureResType texType);
    void dispatchSelectChangedEvent(EventType event);
    // Whether all five renderers were made.
    bool hasRenderers() const;
    // Background and cross at (scale x, scale y).
    void scaleBackGroundAndCross(float scaleX, float scaleY);

    // One renderer per image (protected children).
    Sprite* _renderers[IMAGES] = {};
    bool _isSelected = true;
    CheckBoxCallback _checkBoxEventCallback;
    TextureResType _texTypes[IMAGES] = {};
    float _zoomScale = 0.1f;
    // The background's fit, also used for the cross.
    float _backgroundTextureScaleX = 1.0f;
    float _backgroundTextureScaleY = 1.0f;
    std::string _fileNames[IMAGES];
    bool _rendererAdaptDirty[IMAGES] = {true, true, true, true, true};
};

} // namespace ui
} // namespace e2d
