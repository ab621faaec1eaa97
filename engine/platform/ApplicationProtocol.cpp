/*
 * Destroying an application object also destroys the autorelease pool manager.
 */
#include "engine/platform/ApplicationProtocol.h"

#include "engine/core/AutoreleasePool.h"

namespace e2d {

ApplicationProtocol::~ApplicationProtocol()
{
    PoolManager::destroyInstance();
}

} // namespace e2d
