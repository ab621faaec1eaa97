/*
 * Hands out nested render-queue ids to group commands and takes them back for reuse.
 * GroupCommandManager maps each id to an in-use flag and asks the renderer for a new queue only
 * when no released id is free. Each GroupCommand retains the manager, takes an id at construction
 * and again in init, and releases it when destroyed.
 */
#include "engine/render/GroupCommand.h"

#include "engine/core/Log.h"
#include "engine/render/RenderHost.h"
#include "engine/render/Renderer.h"

namespace e2d {

GroupCommandManager::GroupCommandManager(Renderer* renderer) : _renderer(renderer)
{
}

int GroupCommandManager::getGroupID()
{
    // The first free id found is reused; the map's order is unspecified, so which free id comes
    // back is too.
    for (auto& entry : _groupMapping) {
        if (!entry.second) {
            entry.second = true;
            return entry.first;
        }
    }
    if (!_renderer) {
        log("GroupCommandManager: the renderer is gone; no render queue for the group");
        // 0 is the main queue's id, and the destructor and init skip releasing it.
        return 0;
    }
    const int newID = _renderer->createRenderQueue();
    _groupMapping[newID] = true;
    return newID;
}

void GroupCommandManager::releaseGroupID(int groupID)
{
    // The queue stays with the renderer and the id waits for the next getGroupID.
    _groupMapping[groupID] = false;
}

GroupCommand::GroupCommand()
{
    _type = Type::GROUP_COMMAND;
    Renderer* renderer = RenderHost::get()->getRenderer();
    if (!renderer) {
        log("GroupCommand: no renderer; the group draws nothing");
        return;
    }
    _manager = renderer->getGroupCommandManager();
    _manager->retain();
    _renderQueueID = _manager->getGroupID();
}

GroupCommand::~GroupCommand()
{
    if (_manager) {
        if (_renderQueueID > 0) {
            _manager->releaseGroupID(_renderQueueID);
        }
        _manager->release();
    }
}

void GroupCommand::init(float globalOrder)
{
    _globalOrder = globalOrder;
    if (!_manager) {
        return;
    }
    if (_renderQueueID > 0) {
        // The old id is released before asking, so the manager may return that same id.
        _manager->releaseGroupID(_renderQueueID);
    }
    _renderQueueID = _manager->getGroupID();
}

} // namespace e2d
