#pragma once
// TextField: a widget for typed input that the engine draws itself. Its
// renderer, UIE2DTextField, is an IME text label (TextFieldTTF) and its own
// delegate; the pair adds a maximum length counted in characters, a password
// mode that shows one style character per typed character while keeping the
// text, touch handling that takes the keyboard when the field is touched and
// gives it up on a touch elsewhere, an optional fixed touch area, and the
// widget's content adaptation.
//
// The IME callbacks only raise four pending flags; the widget turns them
// into events once a frame while it is in a running scene, in the order
// detach, attach, insert, delete (event codes 0 attach, 1 detach, 2 insert,
// 3 delete), so listeners hear of each kind at most once a frame, a frame
// late. Until the renderer has first entered a running scene it is not its
// own delegate: no flag is raised and nothing is refused (the length limit
// still cuts).
//
// The renderer is a protected child, made with the font "Thonburi" at 20
// points and the place-holder "input words here"; the stored font name and
// size (initially "Thonburi", 10) reach it only through setFontName and
// setFontSize. create() factories answer autoreleased objects. Registered
// with the object factory as "TextField". Main thread only.

#include "engine/text/TextFieldTTF.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/detail/LabelFont.h"

#include <functional>
#include <string>

namespace e2d {
namespace ui {

class UIE2DTextField : public TextFieldTTF, public TextFieldDelegate {
public:
    // An IME label in the system font `fontName` at `fontSize` points,
    // showing `placeholder`; autoreleased, null on failure.
    static UIE2DTextField* create(const std::string& placeholder, const std::string& fontName, float fontSize);

    // Makes the field its own delegate; nothing else of entering runs (the
    // label itself is never marked running).
    void onEnter() override;

    // Typed text, limited to the maximum length in characters: text that
    // would go past it is cut after the last character that fits (never
    // inside one), and typing at the limit inserts nothing.
    void insertText(const char* text, size_t length) override;
    // The last character goes; the mask follows in password mode.
    void deleteBackward() override;

    void setMaxLengthEnabled(bool enabled) { _maxLengthEnabled = enabled; }
    bool isMaxLengthEnabled() const { return _maxLengthEnabled; }
    // Characters.
    void setMaxLength(int length) { _maxLength = length; }
    int getMaxLength() const { return _maxLength; }

    void setPasswordEnabled(bool enabled) { _passwordEnabled = enabled; }
    bool isPasswordEnabled() const { return _passwordEnabled; }
    // Taken only when it is one printable ASCII character (bytes 33-126);
    // anything else is refused and the old style text stays.
    void setPasswordStyleText(const std::string& styleText);
    const std::string& getPasswordStyleText() const { return _passwordStyleText; }
    // Shows the style text once per character of `text` (no more than the
    // maximum length while it is on), keeping the input text.
    void setPasswordText(const std::string& text);

    // The four pending flags.
    void setAttachWithIME(bool attach) { _attachWithIME = attach; }
    bool getAttachWithIME() const { return _attachWithIME; }
    void setDetachWithIME(bool detach) { _detachWithIME = detach; }
    bool getDetachWithIME() const { return _detachWithIME; }
    void setInsertText(bool insert) { _insertText = insert; }
    bool getInsertText() const { return _insertText; }
    void setDeleteBackward(bool deleteBackward) { _deleteBackward = deleteBackward; }
    bool getDeleteBackward() const { return _deleteBackward; }

    // The delegate's side: each raises its flag and refuses nothing, except
    // that insertion is refused at the maximum length (a lone line feed
    // raises nothing).
    bool onTextFieldAttachWithIME(TextFieldTTF* sender) override;
    bool onTextFieldDetachWithIME(TextFieldTTF* sender) override;
    bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t length) override;
    bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* deleteText, size_t length) override;

protected:
    UIE2DTextField() = default;

private:
    bool _maxLengthEnabled = false;
    int _maxLength = 0;
    bool _passwordEnabled = false;
    std::string _passwordStyleText = "*";
    bool _attachWithIME = false;
    bool _detachWithIME = false;
    bool _insertText = false;
    bool _deleteBackward = false;
};

class TextField : public Widget {
public:
    enum class EventType {
        ATTACH_WITH_IME = 0,
        DETACH_WITH_IME,
        INSERT_TEXT,
        DELETE_BACKWARD,
    };
    // Old-style listener: a method of the target, called with the sender and
    // the event.
    using SEL_TextFieldEvent = void (Ref::*)(Ref*, EventType);
    using TextFieldCallback = std::function<void(Ref*, EventType)>;

    // Autoreleased; null when init fails.
    static TextField* create();
    // The font name and size (stored and given to the renderer) and the
    // place-holder.
    static TextField* createWithPlaceHolder(const std::string& placeholder, const std::string& fontName,
                                            int fontSize);
    // The no-argument create, for the class registry.
    static Ref* createInstance();

    // "TextField".
    std::string getDescription() const override;
    bool init() override;
    // Starts the per-frame events.
    void onEnter() override;
    // Turns the pending flags into events.
    void update(float dt) override;

    // --- text ---------------------------------------------------------------------------
    // Limited to the maximum length (cut in characters); in password mode
    // the mask is shown and a non-empty text reports an insertion next frame.
    void setString(const std::string& text);
    // The input text (never the mask or the place-holder).
    const std::string& getString() const;
    void setPlaceHolder(const std::string& placeholder);
    const std::string& getPlaceHolder() const;
    // A TrueType file when a file of that name exists, else a system font.
    void setFontName(const std::string& name);
    const std::string& getFontName() const { return _fontName; }
    // Points.
    void setFontSize(int size);
    int getFontSize() const { return _fontSize; }

    void setMaxLengthEnabled(bool enabled);
    bool isMaxLengthEnabled() const;
    // Characters; the current text is cut to it at once.
    void setMaxLength(int length);
    int getMaxLength() const;
    // The shown text changes with the next change of text.
    void setPasswordEnabled(bool enabled);
    bool isPasswordEnabled() const;
    // The renderer takes it only when it is one printable ASCII character;
    // the widget remembers it either way (for cloning), then shows the text
    // again.
    void setPasswordStyleText(const std::string& styleText);
    const std::string& getPasswordStyleText() const { return _passwordStyleText; }

    // --- touch --------------------------------------------------------------------------
    // Points.
    void setTouchSize(const Size& size);
    Size getTouchSize() const { return Size(_touchWidth, _touchHeight); }
    // Hit testing by the touch area (centred on the anchor) instead of the
    // content rectangle.
    void setTouchAreaEnabled(bool enabled) { _useTouchArea = enabled; }
    bool isTouchAreaEnabled() const { return _useTouchArea; }
    bool hitTest(const Vec2& point) override;
    // A hit takes the keyboard; a miss gives it up.
    bool onTouchBegan(Touch* touch, Event* unusedEvent) override;
    // Gives the keyboard up.
    virtual void onTouchMissed();
    // The renderer's size laid out on one line, unbounded.
    virtual Size getUnwrappedSize() const;

    // --- events -------------------------------------------------------------------------
    void addEventListener(const TextFieldCallback& callback) { _eventCallback = callback; }
    // Old style: `selector` on `target` (not retained).
    void addEventListenerTextField(Ref* target, SEL_TextFieldEvent selector);

    // --- renderer -----------------------------------------------------------------------
    Node* getVirtualRenderer() override;
    Size getVirtualRendererSize() const override;
    UIE2DTextField* getTextFieldRenderer() const { return _textFieldRenderer; }

protected:
    TextField();

    void initRenderer() override;
    void onSizeChanged() override;
    void adaptRenderers() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;

    // Fires `event` to the old-style listener, the callback and the
    // editor's callback, keeping the widget alive meanwhile.
    void fireEvent(EventType event);
    // The renderer laid out in the widget's size (unless the widget ignores
    // its size), at the widget's centre.
    void fitRendererToContentSize();
    // Marks the renderer for re-fitting and takes its size.
    void rendererChanged();

    UIE2DTextField* _textFieldRenderer = nullptr;
    float _touchWidth = 0.0f;
    float _touchHeight = 0.0f;
    bool _useTouchArea = false;
    Ref* _textFieldEventListener = nullptr;
    SEL_TextFieldEvent _textFieldEventSelector = nullptr;
    TextFieldCallback _eventCallback;
    std::string _passwordStyleText;
    bool _textFieldRendererAdaptDirty = true;
    std::string _fontName = "Thonburi";
    int _fontSize = 10; // points
    detail::FontType _fontType = detail::FontType::SYSTEM;
};

} // namespace ui
} // namespace e2d
