#pragma once
// IMEDelegate: the base of every object that can take keyboard text (text
// fields, edit boxes). A delegate registers itself with the IME dispatcher
// for its whole life: the constructor adds it, the destructor removes it
// (silently detaching it when it holds the keyboard). At most one delegate is
// attached at a time and receives typed text and deletions; all of them hear
// the keyboard's show and hide notices. The base answers false to both
// "can attach" and "can detach", so a delegate that keeps them can never be
// attached. Main thread only.

#include "engine/core/Geometry.h"

#include <cstddef>
#include <string>

namespace e2d {

// The keyboard's frame before and after its animation, in design units of
// the GL view, and the animation time in seconds.
struct KeyboardNotificationInfo {
    Rect begin;
    Rect end;
    float duration = 0.0f;
};

class IMEDelegate {
public:
    virtual ~IMEDelegate();

    // Asks the dispatcher to give this delegate the keyboard / take it back.
    virtual bool attachWithIME();
    virtual bool detachWithIME();

protected:
    friend class IMEDispatcher;

    IMEDelegate();

    virtual bool canAttachWithIME() { return false; }
    virtual void didAttachWithIME() {}
    virtual bool canDetachWithIME() { return false; }
    virtual void didDetachWithIME() {}

    // UTF-8 text; `length` counts bytes.
    virtual void insertText(const char* text, size_t length) {}
    virtual void deleteBackward() {}
    virtual const std::string& getContentText();

    virtual void keyboardWillShow(KeyboardNotificationInfo& info) {}
    virtual void keyboardDidShow(KeyboardNotificationInfo& info) {}
    virtual void keyboardWillHide(KeyboardNotificationInfo& info) {}
    virtual void keyboardDidHide(KeyboardNotificationInfo& info) {}
};

} // namespace e2d
