#pragma once
// geSkeletonNode: the game's skeleton node, a SkeletonAnimation of the
// skeleton kit that forwards its animation state's notices to Lua. Four Lua
// functions, shared by every skeleton node and kept in the registry under
// the fixed keys "spAnimationStart", "spAnimationEnd", "spAnimationComplete"
// and "spAnimationEvent" (geSkeletonNode_setCallback("Start" | "End" |
// "Complete" | "Event", fn)), are called when the node listens for that kind
// (all off at creation):
//   start(node, animation)       an entry became current on a track
//   end(node, animation)         it stopped being current
//   complete(node, animation, loopCount)
//   event(node, animation, eventData)
// `animation` is the animation of the entry the notice concerns and
// eventData the event's kind (the keys of spSkeletonData_getEventList).
// Calls use the current Lua state under _TRACKBACK_; results are ignored.
//
// Nothing schedules the node: scripts call geSkeletonNode_update every
// frame. Also the skeleton module of lib2d (SkeletonBindings.h). Main thread
// only.

#include "host/skeleton/SkeletonAnimation.h"

class geSkeletonNode : public spine::SkeletonAnimation {
public:
    // A node on `data` (which it holds a reference to), autoreleased; null
    // for null data or without memory.
    static geSkeletonNode* create(spSkeletonData* data);

    ~geSkeletonNode() override;

    void setListenStart(bool on) { _listenStart = on; }
    void setListenEnd(bool on) { _listenEnd = on; }
    void setListenEvent(bool on) { _listenEvent = on; }
    void setListenComplete(bool on) { _listenComplete = on; }

    void onAnimationStateEvent(int trackIndex, spEventType type, spTrackEntry* entry, const spEvent* event,
                               int loopCount) override;

    // The registry keys of the four functions (their addresses are the keys).
    static const char kStartKey[];
    static const char kEndKey[];
    static const char kCompleteKey[];
    static const char kEventKey[];

protected:
    geSkeletonNode() = default;

private:
    bool _listenStart = false;
    bool _listenEnd = false;
    bool _listenEvent = false;
    bool _listenComplete = false;
};
