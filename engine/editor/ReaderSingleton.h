#pragma once
// The one instance of a reader class: made on first use without throwing
// (null when memory runs out) and never destroyed. Reader classes keep their
// constructors protected and befriend readerSingleton. Main thread only.

#include "engine/core/Ref.h"

#include <new>

namespace editor {

template <class Reader>
Reader* readerSingleton()
{
    static Reader* const instance = new (std::nothrow) Reader();
    return instance;
}

// The base every reader class derives through (`Base` is the class it
// extends): gives `Reader` its getInstance and the object factory's creator.
template <class Reader, class Base>
class ReaderInstance : public Base {
public:
    static Reader* getInstance() { return readerSingleton<Reader>(); }
    // getInstance() for the object factory.
    static e2d::Ref* createInstance() { return getInstance(); }

protected:
    ReaderInstance() = default;
};

} // namespace editor
