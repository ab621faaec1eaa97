/*
 * Builds skeleton nodes and turns each notice from the node's animation state into a call of one
 * of four Lua functions kept under the class's registry keys. create pairs a nothrow allocation
 * with initWithData and autorelease. onAnimationStateEvent picks a key only when the matching
 * listen flag is on, then pushes the node, the animation and a kind-specific extra argument.
 */
#include "game/SkeletonNode/geSkeletonNode.h"

#include "game/Application/geApplication.h"
#include "game/LuaBase/LuaBinding.h"

#include <new>

const char geSkeletonNode::kStartKey[] = "spAnimationStart";
const char geSkeletonNode::kEndKey[] = "spAnimationEnd";
const char geSkeletonNode::kCompleteKey[] = "spAnimationComplete";
const char geSkeletonNode::kEventKey[] = "spAnimationEvent";

geSkeletonNode* geSkeletonNode::create(spSkeletonData* data)
{
    auto* node = new (std::nothrow) geSkeletonNode();
    if (node && node->initWithData(data)) {
        node->autorelease();
        return node;
    }
    // Deleting a null pointer does nothing, so this one line covers both a failed allocation and a
    // failed initWithData.
    delete node;
    return nullptr;
}

geSkeletonNode::~geSkeletonNode() = default;

void geSkeletonNode::onAnimationStateEvent(int, spEventType type, spTrackEntry* entry, const spEvent* event,
                                           int loopCount)
{
    // Any other kind of notice, or a kind whose listen flag is off, leaves the key null, and
    // nothing is called.
    const char* key = nullptr;
    switch (type) {
    case SP_ANIMATION_START:
        key = _listenStart ? kStartKey : nullptr;
        break;
    case SP_ANIMATION_END:
        key = _listenEnd ? kEndKey : nullptr;
        break;
    case SP_ANIMATION_COMPLETE:
        key = _listenComplete ? kCompleteKey : nullptr;
        break;
    case SP_ANIMATION_EVENT:
        key = _listenEvent ? kEventKey : nullptr;
        break;
    }
    lua_State* L = s_luaState;
    if (!key || !L) {
        return;
    }
    LuaCallbackScope call(L, key);
    if (!call.isReady()) {
        return;
    }
    call.pushObject(this);
    call.pushObject(entry->animation);
    if (type == SP_ANIMATION_COMPLETE) {
        call.pushInteger(loopCount);
    } else if (type == SP_ANIMATION_EVENT) {
        call.pushObject(event ? event->data : nullptr);
    }
    call.call();
}
