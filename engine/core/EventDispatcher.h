#pragma once
// EventDispatcher: delivers every event of the engine (touches, acceleration,
// keyboard, mouse, focus and named custom events) to the listeners
// registered for it. Listeners are grouped by listener id; within an id,
// fixed-priority listeners with a negative priority run first, then the
// scene-graph listeners (bound to nodes) front-most node first, then the
// fixed-priority listeners with a positive priority. Orders are recomputed
// lazily, just before an id is dispatched, when a change marked them dirty.
//
// The director owns one; it stays disabled (every dispatch ignored) until the
// director gets a GL view. The dispatcher holds one reference to each
// registered listener; nodes are not retained, so a node removes its
// listeners before it dies. Listeners added or removed from inside a
// callback take effect when the outermost dispatch ends: an added listener
// does not see the event being dispatched, a removed one sees nothing more.
// Main thread only.

#include "engine/core/EventListener.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace e2d {

class Event;
class EventCustom;
class EventListenerCustom;
class EventTouch;
class Node;

class EventDispatcher : public Ref {
public:
    EventDispatcher();
    // Removes every listener, those of the internal ids included.
    ~EventDispatcher() override;

    // Registers a listener bound to a node; it stays paused until the node
    // runs. Ignored (with a log line for a null node or a listener that is
    // registered already) when the listener is not available.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Registers a listener with a non-zero priority (0 is refused with a log
    // line: it marks scene-graph listeners).
    void addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority);
    // Creates a custom listener for the event name and registers it with
    // priority 1; answers it.
    EventListenerCustom* addCustomEventListener(const std::string& eventName,
                                                const std::function<void(EventCustom*)>& callback);

    void removeEventListener(EventListener* listener);
    void removeEventListenersForListenerID(const EventListener::ListenerID& listenerID);
    void removeEventListenersForTarget(Node* target, bool recursive = false);
    // Keeps the listeners of the internal ids ("event_come_to_foreground",
    // "event_come_to_background", "event_renderer_recreated").
    void removeAllEventListeners();

    void pauseEventListenersForTarget(Node* target, bool recursive = false);
    void resumeEventListenersForTarget(Node* target, bool recursive = false);
    // The node's place in the drawing order changed: its listeners (and its
    // children's) are re-sorted before their next dispatch.
    void setDirtyForNode(Node* node);

    void dispatchEvent(Event* event);
    // Sends an EventCustom with that name and user data (not owned).
    void dispatchCustomEvent(const std::string& eventName, void* optionalUserData = nullptr);

    void setEnabled(bool isEnabled) { _isEnabled = isEnabled; }
    bool isEnabled() const { return _isEnabled; }
    // Whether any listener (registered or pending) has the id.
    bool hasEventListener(const EventListener::ListenerID& listenerID) const;

private:
    enum DirtyFlag : uint32_t {
        NONE = 0,
        FIXED_PRIORITY = 1 << 0,
        SCENE_GRAPH_PRIORITY = 1 << 1,
        ALL = FIXED_PRIORITY | SCENE_GRAPH_PRIORITY,
    };

    // The listeners of one id. A list is absent until its first listener
    // arrives and deleted when cleared.
    class ListenerVectorPair {
    public:
        ~ListenerVectorPair();
        void push_back(EventListener* listener);
        bool empty() const;
        void clearSceneGraphListeners();
        void clearFixedListeners();

        std::vector<EventListener*>* fixedListeners = nullptr;
        std::vector<EventListener*>* sceneGraphListeners = nullptr;
        // The number of negative fixed priorities as of the last sort: where the
        // scene-graph listeners sit in the dispatch order.
        ssize_t firstNonNegativeIndex = 0;
    };

    using ListenerStep = std::function<bool(EventListener*)>;

    void addEventListener(EventListener* listener);
    void forceAddEventListener(EventListener* listener);
    ListenerVectorPair* getListeners(const EventListener::ListenerID& listenerID) const;
    void setDirty(const EventListener::ListenerID& listenerID, DirtyFlag flag);
    void updateDirtyFlagForSceneGraph();

    void sortEventListeners(const EventListener::ListenerID& listenerID);
    void sortEventListenersOfFixedPriority(const EventListener::ListenerID& listenerID);
    void sortEventListenersOfSceneGraphPriority(const EventListener::ListenerID& listenerID, Node* rootNode);
    // Numbers the nodes that have listeners in drawing order.
    void visitTarget(Node* node, bool isRootNode);

    // Walks negative fixed priorities, scene-graph listeners, then the other
    // fixed priorities, calling `step` on each active listener until it
    // answers true.
    void dispatchEventToListeners(ListenerVectorPair* listeners, const ListenerStep& step);
    void dispatchTouchEvent(EventTouch* event);
    // Applies the removals and additions deferred during the outermost dispatch.
    void updateListeners(Event* event);
    void cleanUnregisteredListeners(const EventListener::ListenerID& listenerID);

    void associateNodeAndEventListener(Node* node, EventListener* listener);
    void dissociateNodeAndEventListener(Node* node, EventListener* listener);
    // Unregisters the pending listeners that match and answers them, out of
    // the pending list, for the caller to release.
    std::vector<EventListener*> dropPendingListeners(const std::function<bool(EventListener*)>& matches);

    std::unordered_map<EventListener::ListenerID, ListenerVectorPair*> _listenerMap;
    std::unordered_map<EventListener::ListenerID, uint32_t> _priorityDirtyFlagMap;
    std::unordered_map<Node*, std::vector<EventListener*>*> _nodeListenersMap;
    std::unordered_map<Node*, int> _nodePriorityMap;
    // Scratch for visitTarget: nodes with listeners by global z, ascending.
    std::map<float, std::vector<Node*>> _globalZOrderNodeMap;
    std::vector<EventListener*> _toAddedListeners;
    std::set<Node*> _dirtyNodes;
    int _inDispatch = 0;
    bool _isEnabled = false;
    int _nodePriorityIndex = 0;
    std::set<std::string> _internalCustomListenerIDs;
};

} // namespace e2d
