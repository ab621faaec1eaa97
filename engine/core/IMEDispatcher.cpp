/*
 * Keeps the list of live delegates and the single one holding the keyboard, and routes the
 * platform's keyboard input to them. Delegates join and leave the list through their own
 * constructor and destructor. Attaching and detaching go through the can/did callback pairs, with
 * the pointer updated before any did-callback runs. Text and deletions reach only the attached
 * delegate; show and hide notices reach every listed one through broadcast.
 */
#include "engine/core/IMEDispatcher.h"

#include <algorithm>

namespace e2d {

IMEDispatcher* IMEDispatcher::sharedDispatcher()
{
    // A function-local static, so the instance is built once, on the first call.
    static IMEDispatcher instance;
    return &instance;
}

bool IMEDispatcher::isListed(IMEDelegate* delegate) const
{
    return std::find(_delegates.begin(), _delegates.end(), delegate) != _delegates.end();
}

void IMEDispatcher::addDelegate(IMEDelegate* delegate)
{
    if (!delegate || isListed(delegate)) {
        return;
    }
    _delegates.push_back(delegate);
}

void IMEDispatcher::removeDelegate(IMEDelegate* delegate)
{
    if (!delegate) {
        return;
    }
    auto it = std::find(_delegates.begin(), _delegates.end(), delegate);
    if (it == _delegates.end()) {
        return;
    }
    // Clearing the pointer here lets a dying delegate leave without didDetachWithIME being called
    // on it.
    if (_delegateWithIme == delegate) {
        _delegateWithIme = nullptr;
    }
    _delegates.erase(it);
}

bool IMEDispatcher::attachDelegateWithIME(IMEDelegate* delegate)
{
    if (!delegate || !isListed(delegate)) {
        return false;
    }
    if (_delegateWithIme) {
        // The keyboard changes hands only when both sides agree.
        if (!_delegateWithIme->canDetachWithIME() || !delegate->canAttachWithIME()) {
            return false;
        }
        IMEDelegate* old = _delegateWithIme;
        // The pointer is cleared before didDetachWithIME, so the old delegate sees itself as
        // detached. Re-attaching the delegate that is already attached also passes through here:
        // it must agree both ways, then hears didDetach followed by didAttach.
        _delegateWithIme = nullptr;
        old->didDetachWithIME();
    } else if (!delegate->canAttachWithIME()) {
        return false;
    }
    _delegateWithIme = delegate;
    delegate->didAttachWithIME();
    return true;
}

bool IMEDispatcher::detachDelegateWithIME(IMEDelegate* delegate)
{
    if (!delegate || delegate != _delegateWithIme || !delegate->canDetachWithIME()) {
        return false;
    }
    _delegateWithIme = nullptr;
    delegate->didDetachWithIME();
    return true;
}

void IMEDispatcher::dispatchInsertText(const char* text, size_t length)
{
    if (!text || length == 0 || !_delegateWithIme) {
        return;
    }
    _delegateWithIme->insertText(text, length);
}

void IMEDispatcher::dispatchDeleteBackward()
{
    if (_delegateWithIme) {
        _delegateWithIme->deleteBackward();
    }
}

void IMEDispatcher::broadcast(void (IMEDelegate::*notice)(KeyboardNotificationInfo&), KeyboardNotificationInfo& info)
{
    // A copy: a delegate may create or destroy delegates while it is told.
    const std::vector<IMEDelegate*> delegates = _delegates;
    for (IMEDelegate* delegate : delegates) {
        // Skips delegates removed by an earlier callback. Delegates added during the loop are not
        // in the copy and miss this notice.
        if (isListed(delegate)) {
            (delegate->*notice)(info);
        }
    }
}

void IMEDispatcher::dispatchKeyboardWillShow(KeyboardNotificationInfo& info)
{
    broadcast(&IMEDelegate::keyboardWillShow, info);
}

void IMEDispatcher::dispatchKeyboardDidShow(KeyboardNotificationInfo& info)
{
    broadcast(&IMEDelegate::keyboardDidShow, info);
}

void IMEDispatcher::dispatchKeyboardWillHide(KeyboardNotificationInfo& info)
{
    broadcast(&IMEDelegate::keyboardWillHide, info);
}

void IMEDispatcher::dispatchKeyboardDidHide(KeyboardNotificationInfo& info)
{
    broadcast(&IMEDelegate::keyboardDidHide, info);
}

} // namespace e2d
