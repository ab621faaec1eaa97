#pragma once
// GroupCommand: stands for a nested render queue. A group-drawing node (such
// as a clipping node) pushes the command's queue id on the renderer's group
// stack while its children are visited, so their commands go into that queue;
// the renderer then draws the whole nested queue at the group command's place.
// Queue ids come from the GroupCommandManager of the host's renderer.

#include "engine/core/Ref.h"
#include "engine/render/RenderCommand.h"

#include <unordered_map>

namespace e2d {

class Renderer;

// Hands out render-queue ids for group commands and takes them back. Ids live
// as long as the renderer: a released id is reused, its queue never destroyed.
// Queue 0, the main queue, is never handed out. Group commands retain the
// manager, so one that outlives its renderer still releases its id safely.
class GroupCommandManager : public Ref {
public:
    explicit GroupCommandManager(Renderer* renderer);

    // The first free id, or a new queue of the renderer when none is free;
    // 0 (logged) once the renderer is gone.
    int getGroupID();
    void releaseGroupID(int groupID);
    // Called by the renderer's destructor.
    void detachRenderer() { _renderer = nullptr; }

private:
    Renderer* _renderer;
    std::unordered_map<int, bool> _groupMapping; // id → in use
};

class GroupCommand : public RenderCommand {
public:
    // Takes a queue id from the host renderer's manager (0, drawn as nothing,
    // when there is no renderer).
    GroupCommand();
    ~GroupCommand() override;

    // Stores the global order and takes a fresh id (possibly the same one).
    void init(float globalOrder);

    int getRenderQueueID() const { return _renderQueueID; }

protected:
    int _renderQueueID = 0;
    GroupCommandManager* _manager = nullptr; // retained
};

} // namespace e2d
