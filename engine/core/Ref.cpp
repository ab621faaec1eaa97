#include "engine/core/Ref.h"

#include "engine/core/AutoreleasePool.h"

namespace e2d {

RefListener* s_refListener = nullptr;

Ref::~Ref()
{
    // Derived parts are gone already: the listener may read the id and the
    // address only.
    if (s_refListener) {
        s_refListener->onRefDestroy(this);
    }
}

void Ref::release()
{
    --_referenceCount;
    if (_referenceCount == 0) {
        delete this;
    }
}

Ref* Ref::autorelease()
{
    PoolManager::getInstance()->getCurrentPool()->addObject(this);
    return this;
}

} // namespace e2d
