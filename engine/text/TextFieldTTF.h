#pragma once
// TextFieldTTF: a label that takes keyboard input. It is an IME client for
// its whole life (listed with the IME dispatcher); while attached it gets
// the typed text and the back-space key, keeps the input text, and shows
// the input -- or one bullet per byte of it when the entry is secure -- in
// the text colour, or, while the input is empty, the place-holder in the
// place-holder colour. A typed line feed ends input (detaches). Attaching
// shows the keyboard through the director's GL view, detaching hides it.
//
// A TextFieldDelegate may watch and veto attaching, detaching, insertion
// and deletion, and may draw the field itself.
//
// With a system font the colours reach the label as its node colour (the
// label's text colour serves TrueType labels only). create() answers an
// autoreleased field. Main thread only.

#include "engine/core/Color.h"
#include "engine/core/IMEDelegate.h"
#include "engine/text/Label.h"

#include <cstddef>
#include <string>

namespace e2d {

class Renderer;
class TextFieldTTF;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;

    // Each answers true to refuse the step (or, for onVisit, when it drew
    // the field itself).
    virtual bool onTextFieldAttachWithIME(TextFieldTTF* sender) { return false; }
    virtual bool onTextFieldDetachWithIME(TextFieldTTF* sender) { return false; }
    // `length` in bytes.
    virtual bool onTextFieldInsertText(TextFieldTTF* sender, const char* text, size_t length) { return false; }
    // The bytes of the last character, about to go.
    virtual bool onTextFieldDeleteBackward(TextFieldTTF* sender, const char* deleteText, size_t length)
    {
        return false;
    }
    virtual bool onVisit(TextFieldTTF* sender, Renderer* renderer, const Mat4& transform, uint32_t flags)
    {
        return false;
    }
};

class TextFieldTTF : public Label, public IMEDelegate {
public:
    // A field showing `placeholder` in the system font `fontName` at
    // `fontSize` points.
    static TextFieldTTF* create(const std::string& placeholder, const std::string& fontName, float fontSize);

    // Always true.
    bool initWithPlaceHolder(const std::string& placeholder, const std::string& fontName, float fontSize);

    // Not retained; set by the owner.
    void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }
    TextFieldDelegate* getDelegate() const { return _delegate; }
    // UTF-8 characters of the input.
    int getCharCount() const { return _charCount; }

    // Take and give up the keyboard; false (nothing changed) when the IME
    // dispatcher or the delegate refuses.
    bool attachWithIME() override;
    bool detachWithIME() override;

    virtual const Color4B& getColorSpaceHolder() const { return _colorSpaceHolder; }
    virtual void setColorSpaceHolder(const Color3B& color);
    virtual void setColorSpaceHolder(const Color4B& color);
    virtual void setPlaceHolder(const std::string& text);
    virtual const std::string& getPlaceHolder() const { return _placeHolder; }
    virtual void setSecureTextEntry(bool value);
    virtual bool isSecureTextEntry() const { return _secureTextEntry; }

    bool canAttachWithIME() override;
    bool canDetachWithIME() override;
    // UTF-8 bytes; cut at the first line feed, which then ends input.
    void insertText(const char* text, size_t length) override;
    // Removes the last UTF-8 character.
    void deleteBackward() override;
    // The input text (never the bullets or the place-holder).
    const std::string& getContentText() override { return _inputText; }

    // A non-empty text becomes the input; an empty one clears it.
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _inputText; }
    // The colour of the input (shown when there is input).
    void setTextColor(const Color4B& color) override;

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    TextFieldTTF();
    ~TextFieldTTF() override;

    TextFieldDelegate* _delegate = nullptr;
    int _charCount = 0;
    std::string _inputText;
    std::string _placeHolder;
    Color4B _colorSpaceHolder{127, 127, 127, 255};
    Color4B _colorText{255, 255, 255, 255};
    bool _secureTextEntry = false;
};

} // namespace e2d
