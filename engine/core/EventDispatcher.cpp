/*
 * Keeps listeners by listener id. Each id holds a scene-graph list (priority 0, ordered by the
 * drawing order of their nodes) and a fixed list (ordered by number), and a per-node index is used
 * to pause, resume and remove listeners by node. dispatchEvent counts a dispatch in progress,
 * re-sorts the event's lists when flagged dirty, then calls the listeners. While any dispatch
 * runs, additions wait in _toAddedListeners and removals only unregister. updateListeners, at the
 * outermost level, erases unregistered listeners of the dispatched ids, drops empty ids and adds
 * the queued ones. Each registration holds one reference.
 */
#include "engine/core/EventDispatcher.h"

#include "engine/core/Event.h"
#include "engine/core/EventListenerAcceleration.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/core/EventListenerKeyboard.h"
#include "engine/core/EventListenerMouse.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/EventTouch.h"
#include "engine/core/Log.h"
#include "engine/scene/Director.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

#include <algorithm>

namespace e2d {

namespace {

// Initial capacities only; the vectors grow past them.
constexpr size_t kListenersReserve = 100;
constexpr size_t kPendingReserve = 50;

// Custom ids that removeAllEventListeners leaves in place; the destructor empties this set first,
// so they are removed there too.
const char* const kInternalCustomListenerIDs[] = {
    "event_come_to_foreground",
    "event_come_to_background",
    "event_renderer_recreated",
};

// The listener id of a non-touch event.
EventListener::ListenerID getListenerID(Event* event)
{
    switch (event->getType()) {
    case Event::Type::ACCELERATION:
        return EventListenerAcceleration::LISTENER_ID;
    case Event::Type::CUSTOM:
        // A custom event goes to the listeners whose id equals its name.
        return static_cast<EventCustom*>(event)->getEventName();
    case Event::Type::KEYBOARD:
        return EventListenerKeyboard::LISTENER_ID;
    case Event::Type::MOUSE:
        return EventListenerMouse::LISTENER_ID;
    case Event::Type::FOCUS:
        return "__ge_focus_event";
    case Event::Type::GAME_CONTROLLER:
        return "__ge_controller";
    case Event::Type::TOUCH:
        // Touch events use two ids, one-by-one and all-at-once, which dispatchTouchEvent sorts and
        // looks up itself, so an empty id is returned here.
        break;
    }
    return EventListener::ListenerID();
}

// Counts the dispatches in progress; the count drops again however the
// dispatch ends.
class DispatchGuard {
public:
    // Nested dispatches started from inside a listener raise the count above 1, which is how
    // updateListeners knows it is not outermost.
    explicit DispatchGuard(int& count) : _count(count) { ++_count; }
    ~DispatchGuard() { --_count; }
    DispatchGuard(const DispatchGuard&) = delete;
    DispatchGuard& operator=(const DispatchGuard&) = delete;

private:
    int& _count;
};

void releaseAll(const std::vector<EventListener*>& listeners)
{
    for (EventListener* listener : listeners) {
        // Drops the reference each listener took when it was added or queued; this may destroy it.
        listener->release();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// ListenerVectorPair

EventDispatcher::ListenerVectorPair::~ListenerVectorPair()
{
    // The pair owns its two vectors, but not the listeners in them.
    delete sceneGraphListeners;
    delete fixedListeners;
}

void EventDispatcher::ListenerVectorPair::push_back(EventListener* listener)
{
    // Priority 0 marks a scene-graph listener, and any other value goes to the fixed list. The
    // reference to the pointer lets a missing vector be created in place.
    std::vector<EventListener*>*& list = listener->getFixedPriority() == 0 ? sceneGraphListeners : fixedListeners;
    if (!list) {
        list = new std::vector<EventListener*>();
        list->reserve(kListenersReserve);
    }
    list->push_back(listener);
}

bool EventDispatcher::ListenerVectorPair::empty() const
{
    // A null vector and an empty one both count as empty.
    return (!sceneGraphListeners || sceneGraphListeners->empty()) && (!fixedListeners || fixedListeners->empty());
}

void EventDispatcher::ListenerVectorPair::clearSceneGraphListeners()
{
    delete sceneGraphListeners;
    sceneGraphListeners = nullptr;
}

void EventDispatcher::ListenerVectorPair::clearFixedListeners()
{
    delete fixedListeners;
    fixedListeners = nullptr;
}

// ---------------------------------------------------------------------------
// Construction

EventDispatcher::EventDispatcher()
{
    _toAddedListeners.reserve(kPendingReserve);
    for (const char* id : kInternalCustomListenerIDs) {
        // Stored as strings, so lookups compare by content, not by pointer.
        _internalCustomListenerIDs.insert(id);
    }
}

EventDispatcher::~EventDispatcher()
{
    // Nothing is internal any more: every listener goes.
    _internalCustomListenerIDs.clear();
    removeAllEventListeners();
    // Frees any node vectors still present; the listeners in them are not released here.
    for (auto& entry : _nodeListenersMap) {
        delete entry.second;
    }
}

// ---------------------------------------------------------------------------
// Registration

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node)
{
    if (!listener || !node) {
        // Logs which of the two arguments was null.
        log("EventDispatcher::addEventListenerWithSceneGraphPriority: null %s ignored", listener ? "node" : "listener");
        return;
    }
    // The registered flag covers both the tables and the pending queue, so a listener is never
    // held twice.
    if (listener->isRegistered()) {
        log("EventDispatcher: listener '%s' is registered already; not added again",
            listener->getListenerID().c_str());
        return;
    }
    // A listener that fails its own checkAvailable is not added.
    if (!listener->checkAvailable()) {
        return;
    }
    listener->setAssociatedNode(node);
    // Priority 0 is what puts it in the scene-graph list.
    listener->setFixedPriority(0);
    listener->setRegistered(true);
    addEventListener(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int fixedPriority)
{
    if (!listener) {
        log("EventDispatcher::addEventListenerWithFixedPriority: null listener ignored");
        return;
    }
    // 0 would put the listener in the scene-graph list without a node, so it is refused.
    if (fixedPriority == 0) {
        log("EventDispatcher: fixed priority 0 is reserved for scene-graph listeners; listener '%s' not added",
            listener->getListenerID().c_str());
        return;
    }
    if (listener->isRegistered()) {
        log("EventDispatcher: listener '%s' is registered already; not added again",
            listener->getListenerID().c_str());
        return;
    }
    if (!listener->checkAvailable()) {
        return;
    }
    listener->setAssociatedNode(nullptr);
    listener->setFixedPriority(fixedPriority);
    listener->setRegistered(true);
    // Fixed-priority listeners have no node to resume them, so they start unpaused.
    listener->setPaused(false);
    addEventListener(listener);
}

EventListenerCustom* EventDispatcher::addCustomEventListener(const std::string& eventName,
                                                             const std::function<void(EventCustom*)>& callback)
{
    EventListenerCustom* listener = EventListenerCustom::create(eventName, callback);
    // Fixed priority 1 makes it run after the scene-graph listeners of the same name. A null
    // result from create is logged and ignored by the add.
    addEventListenerWithFixedPriority(listener, 1);
    return listener;
}

void EventDispatcher::addEventListener(EventListener* listener)
{
    // Inside a dispatch the lists may be walked by index, so the listener is only queued;
    // updateListeners adds it at the end of the outermost dispatch.
    if (_inDispatch == 0) {
        forceAddEventListener(listener);
    } else {
        _toAddedListeners.push_back(listener);
    }
    // One reference per registration. It is released when the listener is erased from a list or
    // dropped from the queue.
    listener->retain();
}

void EventDispatcher::forceAddEventListener(EventListener* listener)
{
    const EventListener::ListenerID& listenerID = listener->getListenerID();
    // operator[] creates a null slot for a new id, which is filled just below.
    ListenerVectorPair*& listeners = _listenerMap[listenerID];
    if (!listeners) {
        listeners = new ListenerVectorPair();
    }
    listeners->push_back(listener);

    // Fixed listeners only need re-sorting by number; they have no node bookkeeping.
    if (listener->getFixedPriority() != 0) {
        setDirty(listenerID, FIXED_PRIORITY);
        return;
    }

    // Scene-graph listeners are also indexed by node, so pause, resume and removal by node can
    // find them.
    setDirty(listenerID, SCENE_GRAPH_PRIORITY);
    Node* node = listener->getAssociatedNode();
    associateNodeAndEventListener(node, listener);
    // For a node already running, every listener of that node is unpaused and the node is marked
    // for re-sorting.
    if (node->isRunning()) {
        resumeEventListenersForTarget(node);
    }
}

EventDispatcher::ListenerVectorPair* EventDispatcher::getListeners(const EventListener::ListenerID& listenerID) const
{
    // find is used instead of operator[] so a lookup never creates an empty entry.
    auto it = _listenerMap.find(listenerID);
    return it == _listenerMap.end() ? nullptr : it->second;
}

bool EventDispatcher::hasEventListener(const EventListener::ListenerID& listenerID) const
{
    // Queued listeners count too, so an id added during a dispatch is reported before it reaches
    // the map.
    if (getListeners(listenerID)) {
        return true;
    }
    return std::any_of(_toAddedListeners.begin(), _toAddedListeners.end(),
                       [&](EventListener* listener) { return listener->getListenerID() == listenerID; });
}

void EventDispatcher::associateNodeAndEventListener(Node* node, EventListener* listener)
{
    std::vector<EventListener*>*& listeners = _nodeListenersMap[node];
    if (!listeners) {
        listeners = new std::vector<EventListener*>();
    }
    listeners->push_back(listener);
}

void EventDispatcher::dissociateNodeAndEventListener(Node* node, EventListener* listener)
{
    auto it = _nodeListenersMap.find(node);
    if (it == _nodeListenersMap.end()) {
        return;
    }
    std::vector<EventListener*>* listeners = it->second;
    auto position = std::find(listeners->begin(), listeners->end(), listener);
    if (position != listeners->end()) {
        listeners->erase(position);
    }
    // A node with no listeners left loses its entry. That keeps count() on this map a test for
    // whether a node has listeners, which visitTarget and setDirtyForNode rely on.
    if (listeners->empty()) {
        _nodeListenersMap.erase(it);
        delete listeners;
    }
}

// ---------------------------------------------------------------------------
// Removal

std::vector<EventListener*> EventDispatcher::dropPendingListeners(const std::function<bool(EventListener*)>& matches)
{
    // Matching queued listeners are unregistered, unlinked from their node and returned still
    // holding the queue's reference, which the caller releases.
    std::vector<EventListener*> dropped;
    auto kept = std::remove_if(_toAddedListeners.begin(), _toAddedListeners.end(), [&](EventListener* listener) {
        if (!matches(listener)) {
            return false;
        }
        listener->setRegistered(false);
        listener->setAssociatedNode(nullptr);
        dropped.push_back(listener);
        return true;
    });
    // remove_if only moved the kept ones forward; this erases the tail it left.
    _toAddedListeners.erase(kept, _toAddedListeners.end());
    return dropped;
}

void EventDispatcher::removeEventListener(EventListener* listener)
{
    if (!listener) {
        return;
    }

    // Finds the listener in one list; unregisters it and, outside a
    // dispatch, erases it (the dispatcher's reference is dropped below).
    bool found = false;
    // True only when the entry was erased from a list, as opposed to merely being unregistered.
    bool erased = false;
    auto removeFrom = [&](std::vector<EventListener*>* listeners) {
        if (!listeners) {
            return;
        }
        auto position = std::find(listeners->begin(), listeners->end(), listener);
        if (position == listeners->end()) {
            return;
        }
        found = true;
        listener->setRegistered(false);
        // Node links are cut at once, even during a dispatch, so node-based pause, resume and
        // removal no longer reach it.
        if (Node* node = listener->getAssociatedNode()) {
            dissociateNodeAndEventListener(node, listener);
            listener->setAssociatedNode(nullptr);
        }
        // During a dispatch the entry stays in place unregistered; dispatch skips it, and
        // cleanUnregisteredListeners later erases and releases it.
        if (_inDispatch == 0) {
            listeners->erase(position);
            erased = true;
        }
    };

    // Keep the listener alive until the tables are consistent again.
    listener->retain();
    // The scene-graph list is searched first and the fixed list only if that fails. The loop stops
    // at the first id holding the listener.
    for (auto it = _listenerMap.begin(); it != _listenerMap.end(); ++it) {
        ListenerVectorPair* listeners = it->second;
        removeFrom(listeners->sceneGraphListeners);
        if (found) {
            setDirty(it->first, SCENE_GRAPH_PRIORITY);
        } else {
            removeFrom(listeners->fixedListeners);
            if (found) {
                setDirty(it->first, FIXED_PRIORITY);
            }
        }
        if (found) {
            // Erasing the map entry invalidates it, and the break just after keeps that iterator
            // from being advanced.
            if (listeners->empty()) {
                _priorityDirtyFlagMap.erase(it->first);
                _listenerMap.erase(it);
                delete listeners;
            }
            break;
        }
    }

    // Erased: drop the table's reference. Found but not erased: the reference stays until
    // cleanUnregisteredListeners. Not found: the listener may still be in the pending queue.
    if (erased) {
        listener->release();
    } else if (!found) {
        releaseAll(dropPendingListeners([listener](EventListener* pending) { return pending == listener; }));
    }
    // Balances the retain above; this may destroy the listener.
    listener->release();
}

void EventDispatcher::removeEventListenersForListenerID(const EventListener::ListenerID& listenerID)
{
    // Releases are collected and done at the end, after the lists and map are settled.
    std::vector<EventListener*> toRelease;
    auto it = _listenerMap.find(listenerID);
    if (it != _listenerMap.end()) {
        ListenerVectorPair* listeners = it->second;
        auto removeAllIn = [&](std::vector<EventListener*>* list) {
            if (!list) {
                return;
            }
            for (auto position = list->begin(); position != list->end();) {
                EventListener* listener = *position;
                listener->setRegistered(false);
                if (Node* node = listener->getAssociatedNode()) {
                    dissociateNodeAndEventListener(node, listener);
                    listener->setAssociatedNode(nullptr);
                }
                // Outside a dispatch the entry is erased and released. Inside one it stays
                // unregistered until cleanUnregisteredListeners runs for this id.
                if (_inDispatch == 0) {
                    position = list->erase(position);
                    toRelease.push_back(listener);
                } else {
                    ++position;
                }
            }
        };
        removeAllIn(listeners->sceneGraphListeners);
        removeAllIn(listeners->fixedListeners);

        // The dirty flag goes at once. During a dispatch the pair and its unregistered entries
        // stay in the map.
        _priorityDirtyFlagMap.erase(listenerID);
        if (_inDispatch == 0) {
            _listenerMap.erase(it);
            delete listeners;
        }
    }

    // Listeners of this id still waiting in the queue are dropped as well.
    std::vector<EventListener*> pending =
        dropPendingListeners([&](EventListener* listener) { return listener->getListenerID() == listenerID; });
    toRelease.insert(toRelease.end(), pending.begin(), pending.end());
    releaseAll(toRelease);
}

void EventDispatcher::removeEventListenersForTarget(Node* target, bool recursive)
{
    // Forgets the node's sort number and any pending dirty mark.
    _nodePriorityMap.erase(target);
    _dirtyNodes.erase(target);

    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end()) {
        // A copy: each removal edits the node's list.
        std::vector<EventListener*> listeners = *it->second;
        for (EventListener* listener : listeners) {
            // Each call unlinks the listener from this node; when the last one goes, the node's
            // entry is deleted.
            removeEventListener(listener);
        }
    }

    // Queued listeners of the node have no node entry yet, so they are dropped separately.
    releaseAll(dropPendingListeners([target](EventListener* listener) { return listener->getAssociatedNode() == target; }));

    if (recursive) {
        for (Node* child : target->getChildren()) {
            removeEventListenersForTarget(child, true);
        }
    }
}

void EventDispatcher::removeAllEventListeners()
{
    // Becomes false when any internal id is present, so the map itself is then left alone.
    bool cleanMap = true;
    std::vector<EventListener::ListenerID> ids;
    ids.reserve(_listenerMap.size());
    for (const auto& entry : _listenerMap) {
        // Internal ids keep their listeners.
        if (_internalCustomListenerIDs.count(entry.first)) {
            cleanMap = false;
        } else {
            ids.push_back(entry.first);
        }
    }
    // Ids are copied out first because removing an id erases its map entry.
    for (const EventListener::ListenerID& id : ids) {
        removeEventListenersForListenerID(id);
    }
    // Frees any pairs left and empties the map. Inside a dispatch the pairs must stay because
    // their lists may be walked.
    if (_inDispatch == 0 && cleanMap) {
        for (auto& entry : _listenerMap) {
            delete entry.second;
        }
        _listenerMap.clear();
    }
}

// ---------------------------------------------------------------------------
// Pause, resume and dirty marking

void EventDispatcher::pauseEventListenersForTarget(Node* target, bool recursive)
{
    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end()) {
        for (EventListener* listener : *it->second) {
            // Paused listeners stay registered and sorted; dispatch skips them.
            listener->setPaused(true);
        }
    }
    // Queued listeners of the node are paused as well.
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) {
            listener->setPaused(true);
        }
    }
    if (recursive) {
        for (Node* child : target->getChildren()) {
            pauseEventListenersForTarget(child, true);
        }
    }
}

void EventDispatcher::resumeEventListenersForTarget(Node* target, bool recursive)
{
    auto it = _nodeListenersMap.find(target);
    if (it != _nodeListenersMap.end()) {
        for (EventListener* listener : *it->second) {
            listener->setPaused(false);
        }
    }
    for (EventListener* listener : _toAddedListeners) {
        if (listener->getAssociatedNode() == target) {
            listener->setPaused(false);
        }
    }
    // Marks the node and each descendant that has listeners, so their ids are re-sorted at the
    // next dispatch.
    setDirtyForNode(target);
    if (recursive) {
        for (Node* child : target->getChildren()) {
            resumeEventListenersForTarget(child, true);
        }
    }
}

void EventDispatcher::setDirtyForNode(Node* node)
{
    // Only nodes with listeners are marked, but the walk goes on through every descendant.
    if (_nodeListenersMap.count(node)) {
        _dirtyNodes.insert(node);
    }
    for (Node* child : node->getChildren()) {
        setDirtyForNode(child);
    }
}

void EventDispatcher::setDirty(const EventListener::ListenerID& listenerID, DirtyFlag flag)
{
    // Flags accumulate by OR. For example, FIXED_PRIORITY followed by SCENE_GRAPH_PRIORITY leaves
    // both set, so one sortEventListeners call handles both.
    _priorityDirtyFlagMap[listenerID] |= flag;
}

void EventDispatcher::updateDirtyFlagForSceneGraph()
{
    // Runs at the start of each dispatch. Each dirty node sets the scene-graph flag on every id
    // its listeners use, and then the node marks are forgotten.
    for (Node* node : _dirtyNodes) {
        auto it = _nodeListenersMap.find(node);
        if (it == _nodeListenersMap.end()) {
            continue;
        }
        for (EventListener* listener : *it->second) {
            setDirty(listener->getListenerID(), SCENE_GRAPH_PRIORITY);
        }
    }
    _dirtyNodes.clear();
}

// ---------------------------------------------------------------------------
// Sorting

void EventDispatcher::sortEventListeners(const EventListener::ListenerID& listenerID)
{
    auto it = _priorityDirtyFlagMap.find(listenerID);
    if (it == _priorityDirtyFlagMap.end() || it->second == NONE) {
        return;
    }
    uint32_t flags = it->second;
    // Cleared before sorting so the scene-graph branch can set it again when there is no scene.
    it->second = NONE;

    if (flags & FIXED_PRIORITY) {
        sortEventListenersOfFixedPriority(listenerID);
    }
    if (flags & SCENE_GRAPH_PRIORITY) {
        // Scene-graph order comes from the running scene.
        Node* root = Director::getInstance()->getRunningScene();
        if (root) {
            sortEventListenersOfSceneGraphPriority(listenerID, root);
        } else {
            // No scene to order by yet: try again at a later dispatch.
            _priorityDirtyFlagMap[listenerID] = SCENE_GRAPH_PRIORITY;
        }
    }
}

void EventDispatcher::sortEventListenersOfFixedPriority(const EventListener::ListenerID& listenerID)
{
    ListenerVectorPair* listeners = getListeners(listenerID);
    if (!listeners || !listeners->fixedListeners) {
        return;
    }
    std::vector<EventListener*>& fixed = *listeners->fixedListeners;
    // std::sort is not stable, so listeners with equal fixed priority may come out in any order.
    std::sort(fixed.begin(), fixed.end(),
              [](EventListener* a, EventListener* b) { return a->getFixedPriority() < b->getFixedPriority(); });

    // Counts the negative priorities at the front. For example, priorities -5, -1, 2, 7 give 2, so
    // -5 and -1 run before the scene-graph listeners and 2 and 7 run after.
    ssize_t index = 0;
    for (EventListener* listener : fixed) {
        if (listener->getFixedPriority() >= 0) {
            break;
        }
        ++index;
    }
    listeners->firstNonNegativeIndex = index;
}

void EventDispatcher::sortEventListenersOfSceneGraphPriority(const EventListener::ListenerID& listenerID,
                                                             Node* rootNode)
{
    ListenerVectorPair* listeners = getListeners(listenerID);
    if (!listeners || !listeners->sceneGraphListeners) {
        return;
    }

    // Node numbers are rebuilt from scratch on each scene-graph sort.
    _nodePriorityIndex = 0;
    _nodePriorityMap.clear();
    visitTarget(rootNode, true);

    // Drawn later, numbered higher, called first. Nodes outside the running
    // scene (and cleared nodes) count as 0 and come last.
    std::sort(listeners->sceneGraphListeners->begin(), listeners->sceneGraphListeners->end(),
              [this](EventListener* a, EventListener* b) {
                  // operator[] inserts 0 for a node that was not visited, so such nodes compare
                  // lowest.
                  return _nodePriorityMap[a->getAssociatedNode()] > _nodePriorityMap[b->getAssociatedNode()];
              });
}

void EventDispatcher::visitTarget(Node* node, bool isRootNode)
{
    // Visits in drawing order: the leading negative-z children, then the node, then the remaining
    // children. Only nodes that have listeners are recorded, grouped by global z.
    const Vector<Node*>& children = node->getChildren();
    ssize_t count = children.size();
    ssize_t i = 0;

    // Children with negative z are drawn before the node itself.
    for (; i < count; ++i) {
        Node* child = children.at(i);
        // The first null child, or the first child with local z of 0 or more, ends the leading
        // part; from that index on, children are visited after the node.
        if (!child || child->getLocalZOrder() >= 0) {
            break;
        }
        visitTarget(child, false);
    }
    if (_nodeListenersMap.count(node)) {
        _globalZOrderNodeMap[node->getGlobalZOrder()].push_back(node);
    }
    for (; i < count; ++i) {
        if (Node* child = children.at(i)) {
            visitTarget(child, false);
        }
    }

    if (isRootNode) {
        // Global z is the major key, the visit order the minor one.
        for (const auto& entry : _globalZOrderNodeMap) {
            for (Node* listenerNode : entry.second) {
                // Numbering starts at 1, so any recorded node outranks the 0 of a node that was
                // not visited.
                _nodePriorityMap[listenerNode] = ++_nodePriorityIndex;
            }
        }
        // Emptied so the next sort starts with no groups.
        _globalZOrderNodeMap.clear();
    }
}

// ---------------------------------------------------------------------------
// Dispatching

void EventDispatcher::dispatchEventToListeners(ListenerVectorPair* listeners, const ListenerStep& step)
{
    std::vector<EventListener*>* fixed = listeners->fixedListeners;
    std::vector<EventListener*>* sceneGraph = listeners->sceneGraphListeners;
    // Disabled and paused listeners are skipped, and so are listeners unregistered during this
    // dispatch, which stay in the list until it ends.
    auto active = [](EventListener* listener) {
        return listener->isEnabled() && !listener->isPaused() && listener->isRegistered();
    };

    // Lists only grow or shrink outside a dispatch, and the walk stops at
    // once when a step answers true (which may have applied the deferred
    // changes), so indexes and the list pointers stay valid.
    ssize_t i = 0;
    // With fixed priorities -1 and 3 and scene-graph listeners S1 and S2, the order is -1, S1, S2,
    // 3. i carries over, so the last loop resumes where the first one stopped.
    if (fixed) {
        for (; i < listeners->firstNonNegativeIndex && i < static_cast<ssize_t>(fixed->size()); ++i) {
            EventListener* listener = (*fixed)[i];
            if (active(listener) && step(listener)) {
                return;
            }
        }
    }
    if (sceneGraph) {
        for (size_t j = 0; j < sceneGraph->size(); ++j) {
            EventListener* listener = (*sceneGraph)[j];
            if (active(listener) && step(listener)) {
                return;
            }
        }
    }
    if (fixed) {
        for (; i < static_cast<ssize_t>(fixed->size()); ++i) {
            EventListener* listener = (*fixed)[i];
            if (active(listener) && step(listener)) {
                return;
            }
        }
    }
}

void EventDispatcher::dispatchEvent(Event* event)
{
    // While disabled, every event is dropped, touches included.
    if (!_isEnabled || !event) {
        return;
    }

    // Turns node marks into id flags before this event's lists are sorted.
    updateDirtyFlagForSceneGraph();
    // From here until return, additions are queued and removals deferred; the guard lowers the
    // count on every return path.
    DispatchGuard guard(_inDispatch);

    if (event->getType() == Event::Type::TOUCH) {
        // The touch path sorts its two ids and calls updateListeners itself.
        dispatchTouchEvent(static_cast<EventTouch*>(event));
        return;
    }

    EventListener::ListenerID listenerID = getListenerID(event);
    sortEventListeners(listenerID);
    if (ListenerVectorPair* listeners = getListeners(listenerID)) {
        dispatchEventToListeners(listeners, [event](EventListener* listener) {
            // Null for fixed-priority listeners, since they have no node.
            event->setCurrentTarget(listener->getAssociatedNode());
            listener->_onEvent(event);
            // A stop ends the walk right after this listener.
            return event->isStopped();
        });
    }
    // Does nothing when nested (count above 1), so changes made in a nested dispatch wait for the
    // outer one.
    updateListeners(event);
}

void EventDispatcher::dispatchCustomEvent(const std::string& eventName, void* optionalUserData)
{
    // The event lives in this stack frame only for the length of the dispatch.
    EventCustom event(eventName);
    event.setUserData(optionalUserData);
    dispatchEvent(&event);
}

void EventDispatcher::dispatchTouchEvent(EventTouch* event)
{
    sortEventListeners(EventListenerTouchOneByOne::LISTENER_ID);
    sortEventListeners(EventListenerTouchAllAtOnce::LISTENER_ID);
    ListenerVectorPair* oneByOneListeners = getListeners(EventListenerTouchOneByOne::LISTENER_ID);
    ListenerVectorPair* allAtOnceListeners = getListeners(EventListenerTouchAllAtOnce::LISTENER_ID);
    // With neither kind registered there is nothing to deliver, and no changes are applied.
    if (!oneByOneListeners && !allAtOnceListeners) {
        return;
    }

    // Touches swallowed by a one-by-one listener are taken out of what the
    // all-at-once listeners see, when both kinds exist.
    bool needsMutableSet = oneByOneListeners && allAtOnceListeners;
    // A copy, so callbacks that change the event's touch list do not disturb this loop.
    const std::vector<Touch*> originalTouches = event->getTouches();
    // All-at-once listeners get this vector. Its iterator walks in step with originalTouches and
    // skips forward only past a kept touch. For example, with T1, T2, T3 and T2 swallowed, the
    // result is T1, T3.
    std::vector<Touch*> mutableTouches = originalTouches;

    if (oneByOneListeners) {
        auto mutableTouchesIter = mutableTouches.begin();
        for (Touch* touch : originalTouches) {
            bool isSwallowed = false;

            auto onTouchEvent = [&](EventListener* l) -> bool {
                auto* listener = static_cast<EventListenerTouchOneByOne*>(l);
                if (!listener->isRegistered()) {
                    return false;
                }
                event->setCurrentTarget(listener->getAssociatedNode());

                bool isClaimed = false;
                std::vector<Touch*>& claimed = listener->_claimedTouches;
                EventTouch::EventCode eventCode = event->getEventCode();
                // On BEGAN every active listener is asked in order; the first that claims and
                // swallows ends the walk for this touch.
                if (eventCode == EventTouch::EventCode::BEGAN) {
                    if (listener->onTouchBegan) {
                        isClaimed = listener->onTouchBegan(touch, event);
                        // A listener that unregistered itself inside onTouchBegan does not keep
                        // the claim.
                        if (isClaimed && listener->isRegistered()) {
                            claimed.push_back(touch);
                        }
                    }
                } else if (std::find(claimed.begin(), claimed.end(), touch) != claimed.end()) {
                    // Only the listener that claimed the touch hears of it again.
                    isClaimed = true;
                    switch (eventCode) {
                    case EventTouch::EventCode::MOVED:
                        if (listener->onTouchMoved) {
                            listener->onTouchMoved(touch, event);
                        }
                        break;
                    case EventTouch::EventCode::ENDED:
                    case EventTouch::EventCode::CANCELLED: {
                        // ENDED and CANCELLED share the code; only the callback differs. Either
                        // one drops the claim afterwards.
                        auto& callback = eventCode == EventTouch::EventCode::ENDED ? listener->onTouchEnded
                                                                                    : listener->onTouchCancelled;
                        if (callback) {
                            callback(touch, event);
                        }
                        if (listener->isRegistered()) {
                            // Looked up again: the callback may have changed the list.
                            auto position = std::find(claimed.begin(), claimed.end(), touch);
                            if (position != claimed.end()) {
                                claimed.erase(position);
                            }
                        }
                        break;
                    }
                    default:
                        break;
                    }
                }

                // A stop applies pending changes at once and ends this walk. The check after the
                // walk then ends the whole touch dispatch, so the remaining touches are not
                // delivered.
                if (event->isStopped()) {
                    updateListeners(event);
                    return true;
                }

                // A claimed touch on a swallowing listener ends the walk for that touch. It is
                // removed from mutableTouches only when all-at-once listeners exist.
                if (isClaimed && listener->isRegistered() && listener->isSwallowTouches()) {
                    if (needsMutableSet && mutableTouchesIter != mutableTouches.end()) {
                        // erase returns the next touch, so the iterator is not advanced for a
                        // swallowed one.
                        mutableTouchesIter = mutableTouches.erase(mutableTouchesIter);
                        isSwallowed = true;
                    }
                    return true;
                }
                return false;
            };

            dispatchEventToListeners(oneByOneListeners, onTouchEvent);
            if (event->isStopped()) {
                return;
            }
            // A kept touch moves the iterator on to stay in step with originalTouches.
            if (!isSwallowed && mutableTouchesIter != mutableTouches.end()) {
                ++mutableTouchesIter;
            }
        }
    }

    // Skipped when every touch was swallowed.
    if (allAtOnceListeners && !mutableTouches.empty()) {
        auto onTouchesEvent = [&](EventListener* l) -> bool {
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(l);
            if (!listener->isRegistered()) {
                return false;
            }
            event->setCurrentTarget(listener->getAssociatedNode());

            const std::function<void(const std::vector<Touch*>&, Event*)>* callback = nullptr;
            switch (event->getEventCode()) {
            case EventTouch::EventCode::BEGAN:
                callback = &listener->onTouchesBegan;
                break;
            case EventTouch::EventCode::MOVED:
                callback = &listener->onTouchesMoved;
                break;
            case EventTouch::EventCode::ENDED:
                callback = &listener->onTouchesEnded;
                break;
            case EventTouch::EventCode::CANCELLED:
                callback = &listener->onTouchesCancelled;
                break;
            }
            // Gets only the touches left after swallowing, for example T1 and T3.
            if (callback && *callback) {
                (*callback)(mutableTouches, event);
            }

            if (event->isStopped()) {
                updateListeners(event);
                return true;
            }
            return false;
        };

        dispatchEventToListeners(allAtOnceListeners, onTouchesEvent);
        if (event->isStopped()) {
            return;
        }
    }

    // Reached when no listener stopped the event; the stop paths already applied changes before
    // returning.
    updateListeners(event);
}

// ---------------------------------------------------------------------------
// Deferred changes

void EventDispatcher::cleanUnregisteredListeners(const EventListener::ListenerID& listenerID)
{
    ListenerVectorPair* listeners = getListeners(listenerID);
    if (!listeners) {
        return;
    }

    std::vector<EventListener*> toRelease;
    auto clean = [&](std::vector<EventListener*>* list) {
        if (!list) {
            return;
        }
        // remove_if keeps the registered listeners in order and collects the unregistered ones;
        // they are released only after the lists are trimmed, so no list holds a freed pointer.
        auto kept = std::remove_if(list->begin(), list->end(), [&](EventListener* listener) {
            if (listener->isRegistered()) {
                return false;
            }
            toRelease.push_back(listener);
            return true;
        });
        list->erase(kept, list->end());
    };
    clean(listeners->sceneGraphListeners);
    clean(listeners->fixedListeners);

    // Emptied vectors are freed; the pair, if now empty, is removed by the map sweep in
    // updateListeners.
    if (listeners->sceneGraphListeners && listeners->sceneGraphListeners->empty()) {
        listeners->clearSceneGraphListeners();
    }
    if (listeners->fixedListeners && listeners->fixedListeners->empty()) {
        listeners->clearFixedListeners();
    }
    releaseAll(toRelease);
}

void EventDispatcher::updateListeners(Event* event)
{
    // Only the outermost dispatch applies changes.
    if (_inDispatch > 1) {
        return;
    }

    // A touch event covers both touch ids, so both are cleaned.
    if (event->getType() == Event::Type::TOUCH) {
        cleanUnregisteredListeners(EventListenerTouchOneByOne::LISTENER_ID);
        cleanUnregisteredListeners(EventListenerTouchAllAtOnce::LISTENER_ID);
    } else {
        cleanUnregisteredListeners(getListenerID(event));
    }

    // Any id left with no listeners is removed, together with its dirty flag.
    for (auto it = _listenerMap.begin(); it != _listenerMap.end();) {
        if (it->second->empty()) {
            _priorityDirtyFlagMap.erase(it->first);
            delete it->second;
            it = _listenerMap.erase(it);
        } else {
            ++it;
        }
    }

    if (!_toAddedListeners.empty()) {
        // The reference taken when the listener was queued carries over.
        std::vector<EventListener*> pending;
        // Swapped out first so the queue is empty while its listeners are added, since
        // resumeEventListenersForTarget, reached from forceAddEventListener, walks the queue.
        pending.swap(_toAddedListeners);
        _toAddedListeners.reserve(kPendingReserve);
        for (EventListener* listener : pending) {
            // Added directly although the count is still 1; a list walk that led here returns at
            // once afterwards.
            forceAddEventListener(listener);
        }
    }
}

} // namespace e2d
