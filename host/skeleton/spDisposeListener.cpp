/*
 * Holds the one dispose hook and passes each notice on when one is set.
 */
#include "host/skeleton/spDisposeListener.h"

namespace {
spDisposeListener s_listener = nullptr;
}

void spSetDisposeListener(spDisposeListener listener)
{
    s_listener = listener;
}

void spNotifyDisposed(const void* object)
{
    if (s_listener) {
        s_listener(object);
    }
}
