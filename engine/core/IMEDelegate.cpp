/*
 * Ties each delegate's lifetime to the shared dispatcher's list and forwards attach and detach
 * requests to it.
 */
#include "engine/core/IMEDelegate.h"

#include "engine/core/IMEDispatcher.h"

namespace e2d {

IMEDelegate::IMEDelegate()
{
    IMEDispatcher::sharedDispatcher()->addDelegate(this);
}

IMEDelegate::~IMEDelegate()
{
    IMEDispatcher::sharedDispatcher()->removeDelegate(this);
}

bool IMEDelegate::attachWithIME()
{
    return IMEDispatcher::sharedDispatcher()->attachDelegateWithIME(this);
}

bool IMEDelegate::detachWithIME()
{
    return IMEDispatcher::sharedDispatcher()->detachDelegateWithIME(this);
}

const std::string& IMEDelegate::getContentText()
{
    // The base content text is one shared empty string.
    static const std::string kEmpty;
    return kEmpty;
}

} // namespace e2d
