#include "engine/editor/timeline/Timeline.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace editor::timeline {
namespace {

// Key-frame indices compare as unsigned numbers in both searches.
uint32_t indexOf(const Frame* frame)
{
    return static_cast<uint32_t>(frame->getFrameIndex());
}

// Frames from one key frame to another (negative only for frames out of
// order).
int framesBetween(const Frame* from, const Frame* to)
{
    return static_cast<int>(indexOf(to) - indexOf(from));
}

} // namespace

Timeline* Timeline::create()
{
    auto* timeline = new (std::nothrow) Timeline();
    if (timeline) {
        timeline->autorelease();
    }
    return timeline;
}

Timeline::~Timeline()
{
    // A frame someone else still holds must not point back here.
    for (Frame* frame : _frames) {
        frame->setTimeline(nullptr);
    }
}

void Timeline::gotoFrame(int frameIndex)
{
    if (_frames.empty()) {
        return;
    }
    searchKeyFrame(frameIndex);
    apply(frameIndex);
}

void Timeline::stepToFrame(int frameIndex)
{
    if (_frames.empty()) {
        return;
    }
    updateCurrentKeyFrame(frameIndex);
    apply(frameIndex);
}

void Timeline::addFrame(Frame* frame)
{
    if (!frame) {
        return;
    }
    _frames.pushBack(frame);
    frame->setTimeline(this);
}

void Timeline::insertFrame(Frame* frame, int index)
{
    if (!frame || index < 0 || index > _frames.size()) {
        return;
    }
    _frames.insert(index, frame);
    frame->setTimeline(this);
}

void Timeline::removeFrame(Frame* frame)
{
    if (!frame || !_frames.contains(frame)) {
        return;
    }
    // The current key frame may go with the removal: enter a new one next time.
    if (frame == _currentKeyFrame) {
        _currentKeyFrame = nullptr;
        _currentKeyFrameIndex = 0;
        _betweenDuration = 0;
    }
    frame->retain();
    _frames.eraseObject(frame);
    frame->setTimeline(nullptr);
    frame->release();
}

void Timeline::setNode(e2d::Node* node)
{
    _node = node;
    for (Frame* frame : _frames) {
        frame->setNode(node);
    }
}

Timeline* Timeline::clone() const
{
    Timeline* timeline = Timeline::create();
    if (!timeline) {
        return nullptr;
    }
    timeline->setActionTag(_actionTag);
    for (const Frame* frame : _frames) {
        timeline->addFrame(frame->clone());
    }
    return timeline;
}

void Timeline::apply(int frameIndex)
{
    if (!_currentKeyFrame) {
        return;
    }
    float percent = 0.0f;
    if (_betweenDuration != 0) {
        const int64_t sinceKeyFrame = int64_t{frameIndex} - _currentKeyFrameIndex;
        percent = static_cast<float>(sinceKeyFrame) / static_cast<float>(_betweenDuration);
    }
    _currentKeyFrame->apply(percent);
}

void Timeline::enterKeyFrame(Frame* from, Frame* to, int frameIndex)
{
    _currentKeyFrame = from;
    from->onEnter(to, frameIndex);
}

void Timeline::searchKeyFrame(int frameIndex)
{
    const int count = static_cast<int>(_frames.size());
    const auto target = static_cast<uint32_t>(frameIndex);
    const uint32_t first = indexOf(_frames.at(0));
    const uint32_t last = indexOf(_frames.at(count - 1));
    Frame* from = nullptr;
    Frame* to = nullptr;
    bool enter = false;

    if (target < first) {
        // Before the first key frame: show it, entering it again when the
        // play head comes back from beyond it.
        enter = static_cast<uint32_t>(_currentKeyFrameIndex) >= first;
        _fromIndex = _toIndex = 0;
        _currentKeyFrameIndex = 0;
        _betweenDuration = static_cast<int>(first);
        from = to = _frames.at(0);
    } else if (target >= last) {
        _fromIndex = count - 1;
        _toIndex = 0;
        from = to = _frames.at(count - 1);
        _currentKeyFrameIndex = from->getFrameIndex();
        _betweenDuration = 0;
    } else {
        // first <= target < last, so there are at least two key frames and
        // f(mid + 1) is only read while mid is not the last position.
        int low = 0;
        int high = count - 1;
        int found = -1;
        while (low <= high) {
            const int mid = low + (high - low) / 2;
            if (indexOf(_frames.at(mid)) <= target && target < indexOf(_frames.at(mid + 1))) {
                found = mid;
                break;
            }
            if (indexOf(_frames.at(mid)) > target) {
                high = mid - 1;
            } else {
                low = mid + 1;
            }
        }
        if (found < 0) {
            // Only frames out of order get here: keep to the list.
            found = std::clamp(high, 0, count - 2);
        }
        _fromIndex = found;
        _toIndex = found + 1;
        from = _frames.at(_fromIndex);
        to = _frames.at(_toIndex);
        enter = found == 0 && static_cast<uint32_t>(_currentKeyFrameIndex) < indexOf(from);
        _currentKeyFrameIndex = from->getFrameIndex();
        _betweenDuration = framesBetween(from, to);
    }

    if (enter || from != _currentKeyFrame) {
        enterKeyFrame(from, to, frameIndex);
    }
}

void Timeline::updateCurrentKeyFrame(int frameIndex)
{
    // Still between the current key frame and the next: nothing to enter.
    if (_currentKeyFrame && _currentKeyFrameIndex <= frameIndex &&
        int64_t{frameIndex} < int64_t{_currentKeyFrameIndex} + _betweenDuration) {
        return;
    }

    const int count = static_cast<int>(_frames.size());
    auto target = static_cast<uint32_t>(frameIndex);
    const uint32_t first = indexOf(_frames.at(0));
    const uint32_t last = indexOf(_frames.at(count - 1));
    Frame* from = nullptr;
    Frame* to = nullptr;

    if (target < first) {
        from = to = _frames.at(0);
        _currentKeyFrameIndex = 0;
        _betweenDuration = static_cast<int>(first);
    } else {
        if (target >= last) {
            if (_currentKeyFrame && static_cast<uint32_t>(_currentKeyFrameIndex) >= last) {
                return;
            }
            target = last;
        }
        // Walk forward from the next key frame, wrapping past the last one,
        // entering the frames passed on the way that ask for it. A sorted
        // list reaches the target within one lap; a lap also bounds the walk
        // over frames out of order.
        _toIndex = std::clamp(_toIndex, 0, count - 1);
        for (int walked = 0; walked < count; ++walked) {
            _fromIndex = _toIndex;
            from = _frames.at(_fromIndex);
            _currentKeyFrameIndex = from->getFrameIndex();
            _toIndex = _fromIndex + 1 == count ? 0 : _fromIndex + 1;
            to = _frames.at(_toIndex);
            if (target == indexOf(from) || (indexOf(from) < target && target < indexOf(to))) {
                break;
            }
            if (from->isEnterWhenPassed()) {
                from->onEnter(to, from->getFrameIndex());
            }
        }
        if (_fromIndex == count - 1) {
            to = from;
        }
        _betweenDuration = framesBetween(from, to);
    }
    enterKeyFrame(from, to, static_cast<int>(target));
}

} // namespace editor::timeline
