#include "engine/scene/ActionComposite.h"

#include "engine/core/Log.h"
#include "engine/scene/detail/AutoreleaseIf.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace e2d {

namespace {

// The most actions one run of a list's balanced fold takes (see
// foldBalanced): a longer run of zero-duration actions is cut there.
constexpr size_t kLongestRun = 64;

// The list folded from the left, Composite(Composite(Composite(a1, a2), a3),
// ...), as long as the fold stays within kDeepestLeftFold levels. Null when
// an action is missing (logged as the missing half of a pair) or, with
// *tooDeep set, when the fold would nest deeper than that; the composites
// made so far are autoreleased and go with the pool.
template <class Composite>
FiniteTimeAction* foldFromTheLeft(const Vector<FiniteTimeAction*>& actions, bool* tooDeep)
{
    *tooDeep = false;
    FiniteTimeAction* folded = actions.at(0);
    for (ssize_t i = 1; i < actions.size(); ++i) {
        Composite* pair = Composite::createWithTwoActions(folded, actions.at(i));
        if (!pair) {
            return nullptr;
        }
        if (pair->getNestingDepth() > kDeepestLeftFold) {
            *tooDeep = true;
            return nullptr;
        }
        folded = pair;
    }
    return folded;
}

// A list too long to fold from the left within kDeepestLeftFold levels, as a
// balanced tree. The list is cut into runs, each an action that takes time
// with the zero-duration actions (instants) after it, and those before the
// first such action with it; each run folds from the left: Composite(
// Composite(a, i1), i2). The runs are then paired off neighbour by
// neighbour, round after round, ((r1 r2) (r3 r4)) ..., an odd last one moving
// up to the next round as it is. So the fold is about log2(n) levels deep
// however long the list is (every walk over it recurses that deep only). It
// runs the actions in the same order and at the same times as one fold from
// the left as long as the time only goes forward: regrouping halves that both
// take time changes nothing then, while a pair of two instants would (it
// lasts FLT_EPSILON, and a spawn of two instants runs both twice), so
// instants stay where the fold from the left puts them. Only a run of more
// than kLongestRun instants is cut into several runs, each later one led by a
// delay of no time. When an ease takes the time back across a split, the
// tree rewinds other actions than the fold from the left would, which is why
// only a list too long for that fold is folded this way.
template <class Composite>
FiniteTimeAction* foldBalanced(const Vector<FiniteTimeAction*>& actions)
{
    // The runs, folded; the composites made are autoreleased and held by the
    // composite above them.
    std::vector<FiniteTimeAction*> round;
    FiniteTimeAction* run = nullptr;
    bool runTakesTime = false;
    size_t runLength = 0;
    for (FiniteTimeAction* action : actions) {
        if (!action) {
            // Logged as the missing half of a pair.
            return run ? Composite::createWithTwoActions(run, nullptr) : Composite::createWithTwoActions(nullptr, nullptr);
        }
        const bool takesTime = action->getDuration() != 0.0f;
        if (run && ((takesTime && runTakesTime) || runLength == kLongestRun)) {
            round.push_back(run);
            run = nullptr;
            runTakesTime = false;
            runLength = 0;
            if (!takesTime) {
                // A run of instants cut off: it starts with a delay of no
                // time (FLT_EPSILON), which a spawn pads each instant
                // against, as the fold from the left pads it against the
                // actions before, so that each runs once.
                run = DelayTime::create(0.0f);
                ++runLength;
            }
        }
        if (run) {
            run = Composite::createWithTwoActions(run, action);
            if (!run) {
                return nullptr;
            }
        } else {
            run = action;
        }
        runTakesTime = runTakesTime || takesTime;
        ++runLength;
    }
    round.push_back(run);

    while (round.size() > 1) {
        size_t made = 0;
        for (size_t i = 0; i + 1 < round.size(); i += 2) {
            Composite* pair = Composite::createWithTwoActions(round[i], round[i + 1]);
            if (!pair) {
                return nullptr;
            }
            round[made++] = pair;
        }
        if (round.size() % 2 != 0) {
            round[made++] = round.back();
        }
        round.resize(made);
    }
    return round.front();
}

// Builds a Sequence or Spawn of a whole list: a lone action is completed with
// an ExtraAction; a longer list folds from the left, or, when that would nest
// deeper than kDeepestLeftFold levels, into a balanced tree.
template <class Composite>
Composite* foldActions(const Vector<FiniteTimeAction*>& actions)
{
    if (actions.empty()) {
        return nullptr;
    }
    if (actions.size() == 1) {
        return Composite::createWithTwoActions(actions.at(0), ExtraAction::create());
    }
    // Each pair adds a level to one of at least one, so a list of more than
    // kDeepestLeftFold actions folds too deep from the left whatever they
    // are: it goes to the tree without the fold being built first.
    bool tooDeep = actions.size() > static_cast<ssize_t>(kDeepestLeftFold);
    FiniteTimeAction* folded = nullptr;
    if (!tooDeep) {
        folded = foldFromTheLeft<Composite>(actions, &tooDeep);
    }
    if (tooDeep) {
        folded = foldBalanced<Composite>(actions);
    }
    if (folded) {
        int deepest = 0;
        for (const FiniteTimeAction* action : actions) {
            deepest = std::max(deepest, action ? action->getNestingLevels() : 0);
        }
        folded->countAsOneListLevel(deepest);
    }
    return static_cast<Composite*>(folded);
}

// Retains both children of a two-action composite; logs and answers false when
// one is missing.
bool holdPair(const char* owner, FiniteTimeAction* first, FiniteTimeAction* second)
{
    if (!first || !second) {
        log("%s: cannot be built without its %s action", owner, first ? "second" : "first");
        return false;
    }
    first->retain();
    second->retain();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// ExtraAction

ExtraAction* ExtraAction::create()
{
    auto* action = new (std::nothrow) ExtraAction();
    return detail::autoreleaseIf(action, true);
}

ExtraAction* ExtraAction::clone() const
{
    return ExtraAction::create();
}

ExtraAction* ExtraAction::reverse() const
{
    return ExtraAction::create();
}

bool ExtraAction::isDone() const
{
    return true;
}

void ExtraAction::step(float)
{
}

void ExtraAction::update(float)
{
}

// ---------------------------------------------------------------------------
// DelayTime

DelayTime* DelayTime::create(float duration)
{
    auto* action = new (std::nothrow) DelayTime();
    return detail::autoreleaseIf(action, action && action->initWithDuration(duration));
}

DelayTime* DelayTime::clone() const
{
    return DelayTime::create(_duration);
}

DelayTime* DelayTime::reverse() const
{
    return DelayTime::create(_duration);
}

void DelayTime::update(float)
{
}

// ---------------------------------------------------------------------------
// Sequence

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    auto* sequence = new (std::nothrow) Sequence();
    return detail::autoreleaseIf(sequence, sequence && sequence->initWithTwoActions(first, second));
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& actions)
{
    return foldActions<Sequence>(actions);
}

Sequence::~Sequence()
{
    E2D_SAFE_RELEASE(_actions[0]);
    E2D_SAFE_RELEASE(_actions[1]);
}

bool Sequence::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    if (!holdPair("Sequence", first, second)) {
        return false;
    }
    initWithDuration(first->getDuration() + second->getDuration());
    _actions[0] = first;
    _actions[1] = second;
    nestAbove(first, second);
    return true;
}

Sequence* Sequence::clone() const
{
    return Sequence::createWithTwoActions(_actions[0]->clone(), _actions[1]->clone());
}

Sequence* Sequence::reverse() const
{
    FiniteTimeAction* second = _actions[1]->reverse();
    FiniteTimeAction* first = _actions[0]->reverse();
    if (!first || !second) {
        return nullptr;
    }
    return Sequence::createWithTwoActions(second, first);
}

void Sequence::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _split = _actions[0]->getDuration() / _duration;
    _last = -1;
}

void Sequence::stop()
{
    if (_last != -1) {
        _actions[_last]->stop();
    }
    ActionInterval::stop();
}

void Sequence::update(float time)
{
    // Which half runs now, and how far into it.
    int found = 0;
    float localTime = 0.0f;
    if (time < _split) {
        found = 0;
        localTime = _split != 0.0f ? time / _split : 1.0f;
    } else {
        found = 1;
        localTime = _split == 1.0f ? 1.0f : (time - _split) / (1.0f - _split);
    }

    if (found == 1) {
        if (_last == -1) {
            // The first half was skipped over (an instant first action, or a
            // large step): it still runs whole before the second starts.
            _actions[0]->startWithTarget(_target);
            _actions[0]->update(1.0f);
            _actions[0]->stop();
        } else if (_last == 0) {
            // Switching forward: the first half ends in its end state.
            _actions[0]->update(1.0f);
            _actions[0]->stop();
        }
    } else if (_last == 1) {
        // An ease took the time back across the split: rewind the second half.
        _actions[1]->update(0.0f);
        _actions[1]->stop();
    }

    // An instant half runs once while it stays chosen.
    if (found == _last && _actions[found]->isDone()) {
        return;
    }
    if (found != _last) {
        _actions[found]->startWithTarget(_target);
    }
    _actions[found]->update(localTime);
    _last = found;
}

// ---------------------------------------------------------------------------
// Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times)
{
    auto* repeat = new (std::nothrow) Repeat();
    return detail::autoreleaseIf(repeat, repeat && repeat->initWithAction(action, times));
}

Repeat::~Repeat()
{
    E2D_SAFE_RELEASE(_innerAction);
}

bool Repeat::initWithAction(FiniteTimeAction* action, unsigned int times)
{
    if (!action) {
        log("Repeat: cannot be built without an action");
        return false;
    }
    initWithDuration(action->getDuration() * static_cast<float>(times));
    action->retain();
    _innerAction = action;
    nestAbove(action);
    _innerIsInstant = dynamic_cast<ActionInstant*>(action) != nullptr;
    // An instant action is run by the cycle boundaries, of which there is one
    // fewer than cycles. A count of 0 stays 0 (nothing runs, done at once).
    _times = (_innerIsInstant && times > 0) ? times - 1 : times;
    _total = 0;
    return true;
}

unsigned int Repeat::requestedTimes() const
{
    return _innerIsInstant ? _times + 1 : _times;
}

float Repeat::cycleShare() const
{
    return _innerAction->getDuration() / _duration;
}

Repeat* Repeat::clone() const
{
    return Repeat::create(_innerAction->clone(), requestedTimes());
}

Repeat* Repeat::reverse() const
{
    FiniteTimeAction* reversed = _innerAction->reverse();
    return reversed ? Repeat::create(reversed, requestedTimes()) : nullptr;
}

bool Repeat::isDone() const
{
    return _total == _times;
}

void Repeat::startWithTarget(Node* target)
{
    _total = 0;
    _nextBoundary = cycleShare();
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void Repeat::stop()
{
    _innerAction->stop();
    ActionInterval::stop();
}

void Repeat::update(float time)
{
    if (time < _nextBoundary) {
        _innerAction->update(fmodf(time * static_cast<float>(_times), 1.0f));
        return;
    }

    // Finish every cycle the time has passed, restarting the action for the next.
    const float share = cycleShare();
    while (time > _nextBoundary && _total < _times) {
        _innerAction->update(1.0f);
        ++_total;
        _innerAction->stop();
        _innerAction->startWithTarget(_target);
        _nextBoundary = share * static_cast<float>(_total + 1);
    }

    // An instant action runs only at the boundaries above.
    if (_innerIsInstant) {
        // Float error can leave the last boundary just above 1.
        if (time >= 1.0f && _total < _times) {
            ++_total;
        }
        return;
    }
    // Once the loop above ended the last cycle, the restarted action stays
    // as it is: updating it again would run one cycle too many.
    if (_total < _times) {
        if (time >= 1.0f) {
            // The last boundary landed just above 1 through float error: the
            // last cycle ends here.
            _innerAction->update(1.0f);
            ++_total;
            _innerAction->stop();
        } else {
            _innerAction->update((time - (_nextBoundary - share)) / share);
        }
    }
}

// ---------------------------------------------------------------------------
// RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    auto* repeat = new (std::nothrow) RepeatForever();
    return detail::autoreleaseIf(repeat, repeat && repeat->initWithAction(action));
}

RepeatForever::~RepeatForever()
{
    E2D_SAFE_RELEASE(_innerAction);
}

bool RepeatForever::initWithAction(ActionInterval* action)
{
    if (!action) {
        log("RepeatForever: cannot be built without an action");
        return false;
    }
    // The duration stays 0: the action never finishes.
    action->retain();
    _innerAction = action;
    nestAbove(action);
    return true;
}

RepeatForever* RepeatForever::clone() const
{
    return RepeatForever::create(_innerAction->clone());
}

RepeatForever* RepeatForever::reverse() const
{
    ActionInterval* reversed = _innerAction->reverse();
    return reversed ? RepeatForever::create(reversed) : nullptr;
}

bool RepeatForever::isDone() const
{
    return false;
}

void RepeatForever::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void RepeatForever::step(float dt)
{
    _innerAction->step(dt);
    if (!_innerAction->isDone()) {
        return;
    }
    // Carry the overshoot into the next cycle so the phase never slips.
    const float innerDuration = _innerAction->getDuration();
    float overshoot = _innerAction->getElapsed() - innerDuration;
    if (overshoot > innerDuration) {
        overshoot = fmodf(overshoot, innerDuration);
    }
    _innerAction->startWithTarget(_target);
    // The first tick shows the start state; the second runs the carried time.
    _innerAction->step(0.0f);
    _innerAction->step(overshoot);
}

// ---------------------------------------------------------------------------
// Spawn

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    auto* spawn = new (std::nothrow) Spawn();
    return detail::autoreleaseIf(spawn, spawn && spawn->initWithTwoActions(first, second));
}

Spawn* Spawn::create(const Vector<FiniteTimeAction*>& actions)
{
    return foldActions<Spawn>(actions);
}

Spawn::~Spawn()
{
    E2D_SAFE_RELEASE(_one);
    E2D_SAFE_RELEASE(_two);
}

bool Spawn::initWithTwoActions(FiniteTimeAction* first, FiniteTimeAction* second)
{
    if (!first || !second) {
        return holdPair("Spawn", first, second);
    }
    const float d1 = first->getDuration();
    const float d2 = second->getDuration();
    initWithDuration(std::max(d1, d2));

    // Pad the shorter action with a delay so both end with the spawn.
    FiniteTimeAction* one = first;
    FiniteTimeAction* two = second;
    if (d1 > d2) {
        two = Sequence::createWithTwoActions(second, DelayTime::create(d1 - d2));
    } else if (d1 < d2) {
        one = Sequence::createWithTwoActions(first, DelayTime::create(d2 - d1));
    }
    if (!holdPair("Spawn", one, two)) {
        return false;
    }
    _one = one;
    _two = two;
    nestAbove(one, two);
    return true;
}

Spawn* Spawn::clone() const
{
    return Spawn::createWithTwoActions(_one->clone(), _two->clone());
}

Spawn* Spawn::reverse() const
{
    FiniteTimeAction* one = _one->reverse();
    FiniteTimeAction* two = _two->reverse();
    if (!one || !two) {
        return nullptr;
    }
    return Spawn::createWithTwoActions(one, two);
}

void Spawn::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _one->startWithTarget(target);
    _two->startWithTarget(target);
}

void Spawn::stop()
{
    _one->stop();
    _two->stop();
    ActionInterval::stop();
}

void Spawn::update(float time)
{
    if (_one) {
        _one->update(time);
    }
    if (_two) {
        _two->update(time);
    }
}

} // namespace e2d
