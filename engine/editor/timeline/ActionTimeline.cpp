/*
 * Plays a set of per-node timelines as one action. Timelines sit in a flat list (_timelines),
 * which is the play order, and also in groups by action tag (_timelinesByTag). startWithTarget
 * binds each group to the node in the target's tree whose CSNodeData carries that tag. step
 * advances _time by the clamped delta times the speed, turns it into a frame and steps every
 * timeline to that frame. The gotoFrame paths jump all timelines at once, guarded by _jumping
 * against re-entry. Named animation infos map names to frame ranges for play, and two listeners
 * report the end of the range and frame events.
 */
#include "engine/editor/timeline/ActionTimeline.h"

#include "engine/core/Utils.h"
#include "engine/editor/CSNodeData.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Node.h"

#include <algorithm>
#include <new>
#include <vector>

namespace editor::timeline {
namespace {

// Runs `operation` on every timeline of the list, in order. Each timeline is
// held while it runs, and the list is re-read after every call, so a frame
// listener that removes timelines neither frees a running one nor derails
// the loop.
template <class Operation>
void forEachTimeline(const e2d::Vector<Timeline*>& timelines, Operation operation)
{
    for (ssize_t i = 0; i < timelines.size(); ++i) {
        Timeline* timeline = timelines.at(i);
        timeline->retain();
        operation(timeline);
        timeline->release();
    }
}

} // namespace

ActionTimeline* ActionTimeline::create()
{
    // Creation has two phases: allocation, then init, with the object deleted if init fails.
    auto* action = new (std::nothrow) ActionTimeline();
    if (!action) {
        return nullptr;
    }
    if (!action->init()) {
        delete action;
        return nullptr;
    }
    // The caller must retain the result to keep it.
    action->autorelease();
    return action;
}

ActionTimeline::~ActionTimeline()
{
    // A timeline someone else still holds must not point back here.
    for (Timeline* timeline : _timelines) {
        timeline->setActionTimeline(nullptr);
    }
}

bool ActionTimeline::init()
{
    // There is nothing to set up beyond the member defaults.
    return true;
}

ActionTimeline* ActionTimeline::clone() const
{
    ActionTimeline* action = ActionTimeline::create();
    if (!action) {
        return nullptr;
    }
    action->setDuration(_duration);
    action->setTimeSpeed(_timeSpeed);
    // Only duration, speed, timelines and infos are copied; play state, range, loop and listeners
    // start fresh. The clone's list order follows this walk over the tag groups, not this action's
    // own list order.
    for (const auto& entry : _timelinesByTag) {
        for (const Timeline* timeline : entry.second) {
            action->addTimeline(timeline->clone());
        }
    }
    for (const auto& entry : _animationInfos) {
        action->addAnimationInfo(entry.second);
    }
    return action;
}

ActionTimeline* ActionTimeline::reverse() const
{
    return nullptr;
}

bool ActionTimeline::isDone() const
{
    // The action never reports itself done; playback stops through _playing instead.
    return false;
}

void ActionTimeline::startWithTarget(e2d::Node* target)
{
    // With a null target nothing is bound and the base action keeps its previous target.
    if (!target) {
        return;
    }
    Action::startWithTarget(target);
    // A nested scene's frame finds this action again by its node's tag.
    setTag(target->getTag());
    bindTree(target);
}

void ActionTimeline::bindTree(e2d::Node* root)
{
    // Depth first, each node before its children, children in child order;
    // when several nodes carry one tag the last one visited keeps it.
    std::vector<e2d::Node*> pending{root};
    while (!pending.empty()) {
        e2d::Node* node = pending.back();
        pending.pop_back();
        // A node without CSNodeData binds nothing, but its children are still visited.
        if (const auto* data = dynamic_cast<const CSNodeData*>(node->getUserObject())) {
            auto found = _timelinesByTag.find(data->getActionTag());
            if (found != _timelinesByTag.end()) {
                for (Timeline* timeline : found->second) {
                    timeline->setNode(node);
                }
            }
        }
        const auto& children = node->getChildren();
        // Children are pushed in reverse so that the first child is popped, and so visited, first.
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.push_back(*child);
        }
    }
}

void ActionTimeline::step(float delta)
{
    // With no timelines or a zero duration, time does not advance at all.
    if (!_playing || _timelinesByTag.empty() || _duration == 0) {
        return;
    }
    delta = std::clamp(delta, e2d::ActionManager::kMinStep, e2d::ActionManager::kMaxStep);
    _time += delta * _timeSpeed;
    // Held to the int range, whatever the time speed.
    _currentFrame = e2d::utils::truncateToInt(_time / _frameInterval);
    // Timelines are stepped before the end check, so the frame that overshoots the end is still
    // stepped once.
    stepToFrame(_currentFrame);

    // The comparison is strict: a time exactly at the end frame still counts as playing.
    if (_time > _endFrame * _frameInterval) {
        // _playing is settled before the listener runs, so the listener sees whether the action
        // loops on.
        _playing = _loop;
        if (_loop) {
            // The jump resets _time to the start frame, dropping any overshoot past the end.
            gotoFrameAndPlay(_startFrame, _endFrame, _startFrame, true);
        } else {
            // Without looping, the time stops exactly at the end frame.
            _time = _endFrame * _frameInterval;
        }
        if (_endListener) {
            // A copy: the listener may replace or remove itself.
            const EndListener listener = _endListener;
            listener();
        }
    }
}

void ActionTimeline::play(const std::string& name, bool loop)
{
    // An unknown name changes nothing.
    const AnimationInfo* info = getAnimationInfo(name);
    if (info) {
        // The info may not outlive a listener called on the way.
        const AnimationInfo range = *info;
        // The current frame starts at the range's start.
        gotoFrameAndPlay(range.startIndex, range.endIndex, loop);
    }
}

void ActionTimeline::gotoFrameAndPlay(int startIndex)
{
    // This overload loops by default.
    gotoFrameAndPlay(startIndex, true);
}

void ActionTimeline::gotoFrameAndPlay(int startIndex, bool loop)
{
    // The range ends at the action's duration.
    gotoFrameAndPlay(startIndex, _duration, loop);
}

void ActionTimeline::gotoFrameAndPlay(int startIndex, int endIndex, bool loop)
{
    gotoFrameAndPlay(startIndex, endIndex, startIndex, loop);
}

void ActionTimeline::gotoFrameAndPlay(int startIndex, int endIndex, int currentFrameIndex, bool loop)
{
    _startFrame = startIndex;
    _endFrame = endIndex;
    _currentFrame = currentFrameIndex;
    _loop = loop;
    // _time is derived from the frame, so the next step continues from it.
    _time = _currentFrame * _frameInterval;
    resume();
    // Without a target, only the play state is set; the timelines are not moved.
    gotoFrame(_currentFrame);
}

void ActionTimeline::gotoFrameAndPause(int startIndex)
{
    // _endFrame and _loop keep their earlier values.
    _startFrame = _currentFrame = startIndex;
    _time = _currentFrame * _frameInterval;
    pause();
    gotoFrame(_currentFrame);
}

void ActionTimeline::pause()
{
    _playing = false;
}

void ActionTimeline::resume()
{
    _playing = true;
}

void ActionTimeline::setCurrentFrame(int frameIndex)
{
    // A frame outside the current range is ignored. Only the play state changes; the timelines
    // move on the next step.
    if (frameIndex >= _startFrame && frameIndex <= _endFrame) {
        _currentFrame = frameIndex;
        _time = _currentFrame * _frameInterval;
    }
}

void ActionTimeline::addTimeline(Timeline* timeline)
{
    if (!timeline) {
        return;
    }
    // A timeline already in its tag group is not added again, so it is never stepped twice.
    e2d::Vector<Timeline*>& entry = _timelinesByTag[timeline->getActionTag()];
    if (entry.contains(timeline)) {
        return;
    }
    _timelines.pushBack(timeline);
    entry.pushBack(timeline);
    // The timeline gets a pointer back to this action.
    timeline->setActionTimeline(this);
}

void ActionTimeline::removeTimeline(Timeline* timeline)
{
    if (!timeline) {
        return;
    }
    auto found = _timelinesByTag.find(timeline->getActionTag());
    if (found == _timelinesByTag.end() || !found->second.contains(timeline)) {
        return;
    }
    // The extra reference keeps the timeline alive if the two vectors held its last references, so
    // setActionTimeline still reaches a live object.
    timeline->retain();
    found->second.eraseObject(timeline);
    _timelines.eraseObject(timeline);
    timeline->setActionTimeline(nullptr);
    timeline->release();
}

void ActionTimeline::addAnimationInfo(const AnimationInfo& info)
{
    // emplace keeps an existing info with the same name; the new one is dropped.
    _animationInfos.emplace(info.name, info);
}

void ActionTimeline::removeAnimationInfo(const std::string& name)
{
    _animationInfos.erase(name);
}

bool ActionTimeline::hasAnimationInfo(const std::string& name) const
{
    return _animationInfos.count(name) != 0;
}

const AnimationInfo* ActionTimeline::getAnimationInfo(const std::string& name) const
{
    auto found = _animationInfos.find(name);
    // The pointer lasts until this name is removed or the action is destroyed.
    return found != _animationInfos.end() ? &found->second : nullptr;
}

void ActionTimeline::gotoFrame(int frameIndex)
{
    if (!getTarget()) {
        return;
    }
    if (_jumping) {
        e2d::log("ActionTimeline: an inner action leads back to its own timeline; frame %d of it is left out",
                 frameIndex);
        return;
    }
    _jumping = true;
    forEachTimeline(_timelines, [frameIndex](Timeline* timeline) { timeline->gotoFrame(frameIndex); });
    // The guard is cleared only after every timeline has jumped.
    _jumping = false;
}

void ActionTimeline::stepToFrame(int frameIndex)
{
    forEachTimeline(_timelines, [frameIndex](Timeline* timeline) { timeline->stepToFrame(frameIndex); });
}

void ActionTimeline::emitFrameEvent(Frame* frame)
{
    if (_frameEventListener) {
        // A copy: the listener may replace or remove itself.
        const FrameEventListener listener = _frameEventListener;
        listener(frame);
    }
}

} // namespace editor::timeline
