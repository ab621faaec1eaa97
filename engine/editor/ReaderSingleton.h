#pragma once
// The one instance of a reader class: made on first use without throwing
// (null when memory runs out) and never destroyed. Reader classes keep their
// constructors protected and befriend this function. Main thread only.

#include <new>

namespace editor {

template <class Reader>
Reader* readerSingleton()
{
    static Reader* const instance = new (std::nothrow) Reader();
    return instance;
}

} // namespace editor
