#pragma once
// ImageView: a widget showing one image, from an image file or a named
// sprite frame. While the widget ignores its own size it takes the image's
// size; otherwise the image is scaled to the widget, or, with nine-slice
// on, stretched to it keeping its borders (the cap insets). An image that
// cannot be loaded leaves the current image in place (logged).
//
// The image renderer is a protected child, re-fitted lazily before drawing.
// create() factories answer autoreleased views. Registered with the object
// factory as "ImageView". Main thread only.

#include "engine/widgets/Widget.h"
#include "engine/widgets/detail/Scale9Sizing.h"

#include <string>

namespace e2d {
namespace ui {

class Scale9Sprite;

class ImageView : public detail::Scale9Sizing<Widget> {
public:
    // Autoreleased; null when init fails.
    static ImageView* create();
    static ImageView* createWithFile(const std::string& imageFileName,
                                     TextureResType texType = TextureResType::LOCAL);

    // "ImageView".
    std::string getDescription() const override;

    virtual bool initWithImage(const std::string& imageFileName, TextureResType texType = TextureResType::LOCAL);

    // An empty name, or the name and kind already loaded, change nothing.
    void loadTexture(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    const std::string& getTextureFile() const { return _textureFile; }
    TextureResType getTextureResType() const { return _imageTexType; }

    // Turning it on keeps the view at its set size; turning it off brings
    // back the earlier ignore-size setting.
    void setScale9Enabled(bool enabled);
    // Cut to the image: an axis where the image is smaller than the insets
    // gets offset and size 0. Applied while nine-slice is on.
    void setCapInsets(const Rect& capInsets);
    const Rect& getCapInsets() const { return _capInsets; }

    Node* getVirtualRenderer() override;
    // The image's own size.
    Size getVirtualRendererSize() const override;

protected:
    ImageView();

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    Rect _capInsets;
    Scale9Sprite* _imageRenderer = nullptr;
    std::string _textureFile;
    TextureResType _imageTexType = TextureResType::LOCAL;
    Size _imageTextureSize;
    bool _imageRendererAdaptDirty = true;
};

} // namespace ui
} // namespace e2d
