#pragma once
// IMEDispatcher: routes the system keyboard to the engine's text objects.
// Every IMEDelegate is listed here for its life (in registration order); at
// most one is attached and receives inserted text and deletions, and every
// listed delegate hears the keyboard's will/did show/hide notices. The
// platform view is the only source of input. One process-wide instance,
// created on first use and kept until exit. Main thread only after its
// creation; nothing is locked.

#include "engine/core/IMEDelegate.h"

#include <cstddef>
#include <vector>

namespace e2d {

class IMEDispatcher {
public:
    // The instance (created once, even when first reached from two threads).
    static IMEDispatcher* sharedDispatcher();

    // Called by IMEDelegate's constructor and destructor only. Null or
    // already-listed delegates change nothing; removing the attached
    // delegate detaches it without a callback.
    void addDelegate(IMEDelegate* delegate);
    void removeDelegate(IMEDelegate* delegate);

    // Attaching needs the delegate to agree (canAttachWithIME) and the one
    // attached now, if any, to let go (canDetachWithIME); false otherwise,
    // with nothing changed.
    bool attachDelegateWithIME(IMEDelegate* delegate);
    // False unless `delegate` is the attached one and agrees to detach.
    bool detachDelegateWithIME(IMEDelegate* delegate);

    // UTF-8 text, `length` in bytes; dropped when empty or nobody is attached.
    void dispatchInsertText(const char* text, size_t length);
    void dispatchDeleteBackward();

    // To every listed delegate, attached or not, in registration order.
    void dispatchKeyboardWillShow(KeyboardNotificationInfo& info);
    void dispatchKeyboardDidShow(KeyboardNotificationInfo& info);
    void dispatchKeyboardWillHide(KeyboardNotificationInfo& info);
    void dispatchKeyboardDidHide(KeyboardNotificationInfo& info);

    // The attached delegate, or null.
    IMEDelegate* getAttachedDelegate() const { return _delegateWithIme; }

private:
    IMEDispatcher() = default;
    IMEDispatcher(const IMEDispatcher&) = delete;
    IMEDispatcher& operator=(const IMEDispatcher&) = delete;

    bool isListed(IMEDelegate* delegate) const;
    // Calls `notice` on every listed delegate; a delegate may add or remove
    // delegates from inside its callback.
    void broadcast(void (IMEDelegate::*notice)(KeyboardNotificationInfo&), KeyboardNotificationInfo& info);

    std::vector<IMEDelegate*> _delegates; // not owned
    IMEDelegate* _delegateWithIme = nullptr;
};

} // namespace e2d
