#pragma once
// EditBox: a one-line text input widget edited in a platform text field laid
// over the GL view; while it is not being edited the engine draws its text
// (or its place-holder) itself, on a nine-slice background. A touch that
// ends on the box opens the keyboard over it; when the keyboard would cover
// the box, the whole GL view slides up by the covered height plus a 4-point
// margin, and slides back when the keyboard hides. Editing events go to the
// EditBoxDelegate: begin, text changed, and at the end did-end then return.
//
// The platform side is an EditBoxImpl made for the box (on Linux
// EditBoxImplLinux) and owned by it. Every edit box is an IMEDelegate for
// its whole life (it hears every keyboard notice; it never takes typed text
// through the IME path). Leaving the running scene closes the keyboard.
//
// create() answers an autoreleased box. Main thread only.

#include "engine/core/Color.h"
#include "engine/core/IMEDelegate.h"
#include "engine/widgets/Widget.h"

#include <string>

namespace e2d {
namespace ui {

class EditBox;
class EditBoxImpl;
class Scale9Sprite;

class EditBoxDelegate {
public:
    virtual ~EditBoxDelegate() = default;
    virtual void editBoxEditingDidBegin(EditBox* editBox) {}
    virtual void editBoxEditingDidEnd(EditBox* editBox) {}
    virtual void editBoxTextChanged(EditBox* editBox, const std::string& text) {}
    virtual void editBoxReturn(EditBox* editBox) = 0;
};

class EditBox : public Widget, public IMEDelegate {
public:
    // The keyboard's kind.
    enum class InputMode {
        ANY = 0,
        EMAIL_ADDRESS = 1,
        NUMERIC = 2,
        PHONE_NUMBER = 3,
        URL = 4,
        DECIMAL = 5,
        SINGLE_LINE = 6,
    };
    // How the text is entered.
    enum class InputFlag {
        PASSWORD = 0,
        SENSITIVE = 1,
        INITIAL_CAPS_WORD = 2,
        INITIAL_CAPS_SENTENCE = 3,
        INTIAL_CAPS_ALL_CHARACTERS = 4,
    };
    // The return key's label.
    enum class KeyboardReturnType {
        DEFAULT = 0,
        DONE = 1,
        SEND = 2,
        SEARCH = 3,
        GO = 4,
    };

    // A box of `size` points on the image `backgroundImage` (a file, or a
    // sprite frame's name for TextureResType::PLIST) nine-sliced to it;
    // autoreleased, null when the widget cannot be made.
    static EditBox* create(const Size& size, const std::string& backgroundImage,
                           TextureResType texType = TextureResType::LOCAL);

    // Deletes the platform side.
    ~EditBox() override;

    // False only when the widget's own init fails. An image that cannot be
    // loaded leaves the box without a background, as does an empty name.
    bool initWithSizeAndBackgroundSprite(const Size& size, const std::string& backgroundImage,
                                         TextureResType texType = TextureResType::LOCAL);

    // Not owned; also given to the platform side.
    void setDelegate(EditBoxDelegate* delegate);
    EditBoxDelegate* getDelegate() const { return _delegate; }

    // Null is ignored.
    void setText(const char* text);
    // The text as the platform field holds it (never with U+FFFC); empty
    // without a platform side.
    std::string getText() const;
    // Font name and size in points, for the text while it is edited and
    // while it is not.
    void setFont(const std::string& fontName, int fontSize);
    const std::string& getFontName() const { return _fontName; }
    int getFontSize() const { return _fontSize; }

    // The settings the box keeps and hands to its platform side.
    void setFontColor(const Color3B& color);
    const Color3B& getFontColor() const { return _colText; }
    void setPlaceHolder(const std::string& placeholder);
    const std::string& getPlaceHolder() const { return _placeHolder; }
    void setPlaceholderFont(const std::string& fontName, int fontSize);
    void setPlaceholderFontColor(const Color3B& color);
    const Color3B& getPlaceholderFontColor() const { return _colPlaceHolder; }
    void setInputMode(InputMode mode);
    InputMode getInputMode() const { return _editBoxInputMode; }
    void setInputFlag(InputFlag flag);
    InputFlag getInputFlag() const { return _editBoxInputFlag; }
    void setReturnType(KeyboardReturnType type);
    KeyboardReturnType getReturnType() const { return _keyboardReturnType; }
    // UTF-16 units the platform field takes (no limit until set).
    void setMaxLength(int maxLength);
    int getMaxLength() const { return _maxLength; }

    // The platform side (null before init).
    EditBoxImpl* getImpl() const { return _editBoxImpl; }
    Scale9Sprite* getBackgroundSprite() const { return _backgroundSprite; }
    // How far (design points) the GL view was last moved up for this box.
    float getAdjustHeight() const { return _adjustHeight; }

    // "EditBox".
    std::string getDescription() const override;

    // Each runs the base, then tells the platform side.
    using Widget::setPosition;
    void setPosition(const Vec2& position) override;
    void setAnchorPoint(const Vec2& anchorPoint) override;
    void setContentSize(const Size& size) override;
    void setVisible(bool visible) override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    // Places the platform field and keeps it placed every 0.1 seconds.
    void onEnter() override;
    // Closes the keyboard.
    void onExit() override;

    // Keyboard notices (IMEDelegate). Will-show slides the GL view up when
    // the keyboard's final frame meets the box (4 points below it included);
    // will-hide slides it back.
    void keyboardWillShow(KeyboardNotificationInfo& info) override;
    void keyboardDidShow(KeyboardNotificationInfo& info) override;
    void keyboardWillHide(KeyboardNotificationInfo& info) override;
    void keyboardDidHide(KeyboardNotificationInfo& info) override;

protected:
    EditBox();

    // The background fitted to the box when its size changed.
    void adaptRenderers() override;
    // A touch ending on the box opens the keyboard.
    void handleTouchEvent(Ref* sender, TouchEventType type);
    void updatePosition(float dt);

    EditBoxImpl* _editBoxImpl = nullptr; // owned
    EditBoxDelegate* _delegate = nullptr;
    InputMode _editBoxInputMode = InputMode::SINGLE_LINE;
    InputFlag _editBoxInputFlag = InputFlag::INTIAL_CAPS_ALL_CHARACTERS;
    KeyboardReturnType _keyboardReturnType = KeyboardReturnType::DEFAULT;
    Scale9Sprite* _backgroundSprite = nullptr;
    std::string _text;
    std::string _placeHolder;
    std::string _fontName;
    std::string _placeholderFontName;
    int _fontSize = -1;
    int _placeholderFontSize = -1;
    Color3B _colText{255, 255, 255};
    Color3B _colPlaceHolder{166, 166, 166};
    int _maxLength = 0;
    float _adjustHeight = 0.0f; // points
    bool _backgroundSizeDirty = true;
};

} // namespace ui
} // namespace e2d
