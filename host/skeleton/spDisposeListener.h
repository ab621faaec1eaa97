#pragma once
// One process-wide hook told about every skeleton-kit object a script can
// hold (skeleton data, atlases and what they contain, skeletons with their
// bones and slots, animation states and track entries) just before it is
// destroyed, so a layer that hands the kit's objects out by address can
// forget them. Main thread only, like the rest of the kit.

using spDisposeListener = void (*)(const void* object);

// Replaces the hook; null removes it.
void spSetDisposeListener(spDisposeListener listener);
// Tells the hook (when there is one) that `object` is about to go.
void spNotifyDisposed(const void* object);
