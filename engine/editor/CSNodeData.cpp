/*
 * Creates node data through nothrow new and autoreleases it only when allocation succeeds.
 */
#include "engine/editor/CSNodeData.h"

#include <new>

namespace editor {

CSNodeData* CSNodeData::create(int actionTag, const std::string& customClassName)
{
    auto* data = new (std::nothrow) CSNodeData(actionTag, customClassName);
    if (data) {
        data->autorelease();
    }
    return data;
}

} // namespace editor
