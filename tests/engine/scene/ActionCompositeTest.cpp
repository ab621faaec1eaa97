#include "engine/scene/ActionComposite.h"

#include "engine/scene/ActionEase.h"
#include "engine/scene/ActionMove.h"

#include "ActionFixture.h"

#include <pthread.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <string>
#include <vector>

namespace e2d {
namespace {

using test::Journal;

class ActionCompositeTest : public test::ActionFixture {};

// --- Sequence ------------------------------------------------------------------------

TEST_F(ActionCompositeTest, SequenceHandsEachHalfItsShareOfTheTime)
{
    Sequence* sequence = Sequence::createWithTwoActions(interval("a", 1.0f), interval("b", 3.0f));
    EXPECT_FLOAT_EQ(sequence->getDuration(), 4.0f);

    EXPECT_EQ(start(sequence), Journal{});
    EXPECT_EQ(at(sequence, 0.0f), (Journal{"a start", "a update 0"}));
    EXPECT_EQ(at(sequence, 0.125f), (Journal{"a update 0.5"}));
    EXPECT_EQ(at(sequence, 0.625f), (Journal{"a update 1", "a stop", "b start", "b update 0.5"}));
    EXPECT_EQ(at(sequence, 1.0f), (Journal{"b update 1"}));
    EXPECT_EQ(stop(sequence), (Journal{"b stop"}));
}

TEST_F(ActionCompositeTest, SequenceRunsASkippedFirstHalfWhole)
{
    // t jumping from 0.3 to 1 in one step finishes the first half first.
    Sequence* sequence = Sequence::createWithTwoActions(interval("a", 1.0f), interval("b", 1.0f));
    start(sequence);
    at(sequence, 0.3f);
    EXPECT_EQ(at(sequence, 1.0f), (Journal{"a update 1", "a stop", "b start", "b update 1"}));

    // A first step that lands past the split starts, ends and stops the first half.
    start(sequence);
    EXPECT_EQ(at(sequence, 0.75f), (Journal{"a start", "a update 1", "a stop", "b start", "b update 0.5"}));
}

TEST_F(ActionCompositeTest, SequenceGoingBackAcrossTheSplitRestartsTheFirstHalf)
{
    Sequence* sequence = Sequence::createWithTwoActions(interval("a", 1.0f), interval("b", 1.0f));
    start(sequence);
    at(sequence, 0.0f);
    at(sequence, 0.75f);
    EXPECT_EQ(at(sequence, 0.25f), (Journal{"b update 0", "b stop", "a start", "a update 0.5"}));
}

TEST_F(ActionCompositeTest, SequenceRunsInstantHalvesOnce)
{
    // Instant first: split 0, it runs whole on the first update.
    Sequence* first = Sequence::createWithTwoActions(instant("i"), interval("a", 1.0f));
    start(first);
    EXPECT_EQ(at(first, 0.0f), (Journal{"i start", "i update 1", "i stop", "a start", "a update 0"}));
    EXPECT_EQ(at(first, 0.5f), (Journal{"a update 0.5"}));

    // Instant last: split 1, it runs on the update that reaches the end, once.
    Sequence* last = Sequence::createWithTwoActions(interval("a", 1.0f), instant("i"));
    start(last);
    EXPECT_EQ(at(last, 0.5f), (Journal{"a start", "a update 0.5"}));
    EXPECT_EQ(at(last, 1.0f), (Journal{"a update 1", "a stop", "i start", "i update 1"}));
    EXPECT_EQ(at(last, 1.0f), Journal{});
}

TEST_F(ActionCompositeTest, SequenceOfTwoInstantsUnderTheManager)
{
    Sequence* sequence = Sequence::createWithTwoActions(instant("i"), instant("j"));
    EXPECT_EQ(sequence->getDuration(), FLT_EPSILON);
    run(sequence);
    EXPECT_EQ(frame(0.0f), (Journal{"i start", "i update 1", "i stop", "j start", "j update 0"}));
    EXPECT_EQ(frame(0.0f), (Journal{"j stop"}));
    EXPECT_FALSE(running());
}

TEST_F(ActionCompositeTest, SequenceUnderTheManagerAdvancesByTheClampedStep)
{
    // A step of 0.5 s counts as 0.06 s, one of 0.001 s as 1/60 s.
    run(Sequence::createWithTwoActions(interval("a", 0.6f), interval("b", 0.6f)));
    EXPECT_EQ(frame(0.5f), (Journal{"a start", "a update 0"}));
    EXPECT_EQ(frame(0.5f), (Journal{"a update 0.1"}));
    EXPECT_EQ(frame(0.001f), (Journal{"a update 0.1278"}));
    // 0.06 + 1/60 + 9 × 0.06 = 0.6167 s: the first half is done.
    EXPECT_EQ(frames(9, 0.06f), (Journal{"a update 1", "a stop", "b start", "b update 0.02778"}));
    frames(9, 0.06f);
    EXPECT_TRUE(running());
    EXPECT_EQ(frame(0.06f), (Journal{"b update 1", "b stop"}));
    EXPECT_FALSE(running());
}

TEST_F(ActionCompositeTest, SequenceCreateFoldsAList)
{
    EXPECT_EQ(Sequence::create({}), nullptr);

    // One action is completed with an ExtraAction and keeps its duration.
    Sequence* single = Sequence::create({interval("a", 2.0f)});
    ASSERT_NE(single, nullptr);
    EXPECT_FLOAT_EQ(single->getDuration(), 2.0f);
    start(single);
    EXPECT_EQ(at(single, 0.5f), (Journal{"a start", "a update 0.5"}));
    EXPECT_EQ(at(single, 1.0f), (Journal{"a update 1", "a stop"}));
    EXPECT_EQ(stop(single), Journal{});

    // Three fold from the left: ((a, b), c).
    Sequence* three = Sequence::create({interval("a", 1.0f), interval("b", 1.0f), interval("c", 2.0f)});
    EXPECT_FLOAT_EQ(three->getDuration(), 4.0f);
    start(three);
    EXPECT_EQ(at(three, 0.375f), (Journal{"a start", "a update 1", "a stop", "b start", "b update 0.5"}));
    EXPECT_EQ(at(three, 0.75f), (Journal{"b update 1", "b stop", "c start", "c update 0.5"}));
}

TEST_F(ActionCompositeTest, SequenceCloneAndReverse)
{
    Sequence* sequence = Sequence::createWithTwoActions(interval("a", 1.0f), interval("b", 3.0f));

    Sequence* reversed = sequence->reverse();
    ASSERT_NE(reversed, nullptr);
    start(reversed);
    EXPECT_EQ(at(reversed, 0.5f), (Journal{"b' start", "b' update 0.6667"}));
    EXPECT_EQ(at(reversed, 1.0f), (Journal{"b' update 1", "b' stop", "a' start", "a' update 1"}));

    Sequence* copy = sequence->clone();
    EXPECT_FLOAT_EQ(copy->getDuration(), 4.0f);
    start(copy);
    EXPECT_EQ(at(copy, 0.5f), (Journal{"a+ start", "a+ update 1", "a+ stop", "b+ start", "b+ update 0.3333"}));

    // A half that cannot be reversed leaves nothing to reverse.
    EXPECT_EQ(Sequence::createWithTwoActions(interval("a", 1.0f), interval("n", 1.0f, false))->reverse(), nullptr);
    EXPECT_EQ(Sequence::createWithTwoActions(instant("n", false), interval("a", 1.0f))->reverse(), nullptr);
}

// --- Spawn ---------------------------------------------------------------------------

TEST_F(ActionCompositeTest, SpawnRunsBothOverTheLongerDuration)
{
    Spawn* spawn = Spawn::createWithTwoActions(interval("a", 2.0f), interval("b", 1.0f));
    EXPECT_FLOAT_EQ(spawn->getDuration(), 2.0f);
    EXPECT_EQ(start(spawn), (Journal{"a start"}));
    EXPECT_EQ(at(spawn, 0.25f), (Journal{"a update 0.25", "b start", "b update 0.5"}));
    // At half way the move is half done and the shorter action complete.
    EXPECT_EQ(at(spawn, 0.5f), (Journal{"a update 0.5", "b update 1", "b stop"}));
    EXPECT_EQ(at(spawn, 1.0f), (Journal{"a update 1"}));
    EXPECT_EQ(stop(spawn), (Journal{"a stop"}));

    // Equal durations are not padded.
    Spawn* even = Spawn::createWithTwoActions(interval("a", 1.0f), interval("b", 1.0f));
    EXPECT_EQ(start(even), (Journal{"a start", "b start"}));
    EXPECT_EQ(at(even, 0.5f), (Journal{"a update 0.5", "b update 0.5"}));
}

TEST_F(ActionCompositeTest, SpawnCreateCloneAndReverse)
{
    EXPECT_EQ(Spawn::create({}), nullptr);
    Spawn* single = Spawn::create({interval("a", 2.0f)});
    EXPECT_FLOAT_EQ(single->getDuration(), 2.0f);
    Spawn* three = Spawn::create({interval("a", 1.0f), interval("b", 3.0f), interval("c", 2.0f)});
    EXPECT_FLOAT_EQ(three->getDuration(), 3.0f);

    // The padded halves are reversed, so the delay comes first.
    Spawn* reversed = Spawn::createWithTwoActions(interval("a", 2.0f), interval("b", 1.0f))->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_FLOAT_EQ(reversed->getDuration(), 2.0f);
    EXPECT_EQ(start(reversed), (Journal{"a' start"}));
    EXPECT_EQ(at(reversed, 0.25f), (Journal{"a' update 0.25"}));
    EXPECT_EQ(at(reversed, 0.75f), (Journal{"a' update 0.75", "b' start", "b' update 0.5"}));

    Spawn* copy = Spawn::createWithTwoActions(interval("a", 1.0f), interval("b", 1.0f))->clone();
    EXPECT_EQ(start(copy), (Journal{"a+ start", "b+ start"}));

    EXPECT_EQ(Spawn::createWithTwoActions(interval("a", 1.0f), interval("n", 2.0f, false))->reverse(), nullptr);
}

// --- Long lists ----------------------------------------------------------------------

// A list of actions made from a pattern, one action per letter: 'a' an
// interval of 0.0137 × (1 + k % 5) s (k its index; no sum of these falls on a
// frame's time), 'i' an instant. Named by index: "3".
Vector<FiniteTimeAction*> listOf(Journal* journal, const std::string& pattern)
{
    Vector<FiniteTimeAction*> actions;
    for (size_t k = 0; k < pattern.size(); ++k) {
        const std::string name = std::to_string(k);
        if (pattern[k] == 'i') {
            actions.pushBack(test::JournalInstant::create(journal, name));
        } else {
            actions.pushBack(test::JournalInterval::create(journal, name, 0.0137f * static_cast<float>(1 + k % 5)));
        }
    }
    return actions;
}

// The list folded from the left, pair by pair: Composite(Composite(a1, a2), a3)...
template <class Composite>
Composite* foldedFromTheLeft(const Vector<FiniteTimeAction*>& actions)
{
    FiniteTimeAction* folded = actions.at(0);
    for (ssize_t i = 1; i < actions.size(); ++i) {
        folded = Composite::createWithTwoActions(folded, actions.at(i));
    }
    return static_cast<Composite*>(folded);
}

// The list as a spawn or a sequence, folded by hand from the left.
ActionInterval* byHand(const Vector<FiniteTimeAction*>& actions, bool spawn)
{
    return spawn ? static_cast<ActionInterval*>(foldedFromTheLeft<Spawn>(actions))
                 : foldedFromTheLeft<Sequence>(actions);
}

// The list as a spawn or a sequence, made by their create of a whole list.
ActionInterval* created(const Vector<FiniteTimeAction*>& actions, bool spawn)
{
    return spawn ? static_cast<ActionInterval*>(Spawn::create(actions)) : Sequence::create(actions);
}

// The same journal but for the updates' values, which may differ by float
// rounding (a split taken at another place of the fold).
void expectSameSteps(const Journal& expected, const Journal& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const size_t update = expected[i].find(" update ");
        if (update == std::string::npos) {
            EXPECT_EQ(expected[i], actual[i]) << "line " << i;
            continue;
        }
        const size_t value = update + 8;
        ASSERT_EQ(expected[i].substr(0, value), actual[i].substr(0, std::min(value, actual[i].size()))) << "line "
                                                                                                        << i;
        EXPECT_NEAR(std::stof(expected[i].substr(value)), std::stof(actual[i].substr(value)), 2e-3f) << "line " << i;
    }
}

class ActionListTest : public ActionCompositeTest {
protected:
    // The journal of each 1/60 s frame under the manager, from the start to
    // the frame that ends the action; lines within a frame sorted when
    // `sorted` (the halves of a spawn run side by side).
    std::vector<Journal> runFrames(Action* action, bool sorted)
    {
        std::vector<Journal> frames;
        journal.clear();
        run(action);
        Journal started = journal;
        while (running() && frames.size() < 10000) {
            Journal lines = frame(1.0f / 60);
            if (frames.empty()) {
                lines.insert(lines.begin(), started.begin(), started.end());
            }
            if (sorted) {
                std::sort(lines.begin(), lines.end());
            }
            frames.push_back(lines);
        }
        return frames;
    }

    // Runs both and expects the same steps, frame by frame.
    void expectSameRun(Action* expected, Action* actual, bool sorted)
    {
        const std::vector<Journal> want = runFrames(expected, sorted);
        const std::vector<Journal> got = runFrames(actual, sorted);
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            expectSameSteps(want[i], got[i]);
        }
    }
};

TEST_F(ActionListTest, ListsWithinTheLimitFoldFromTheLeft)
{
    std::string longPattern;
    for (int k = 0; k < 300; ++k) {
        longPattern += (k % 7 == 3 || k % 11 == 0) ? 'i' : 'a';
    }
    const struct {
        const char* name;
        std::string pattern;
    } cases[] = {
        {"two", "aa"},
        {"three", "aia"},
        {"six", "aaaaaa"},
        {"instants among intervals", "iiaiiiaaaiaiiaaaii"},
        {"only instants", "iiiiiii"},
        {"long", longPattern},
    };
    // Eases that take the time back across the splits, and one that does not.
    const struct {
        const char* name;
        ActionInterval* (*wrap)(ActionInterval*);
    } eases[] = {
        {"bounce out", [](ActionInterval* a) -> ActionInterval* { return EaseBounceOut::create(a); }},
        {"elastic out", [](ActionInterval* a) -> ActionInterval* { return EaseElasticOut::create(a, 0.3f); }},
        {"bounce in-out", [](ActionInterval* a) -> ActionInterval* { return EaseBounceInOut::create(a); }},
        {"none", [](ActionInterval* a) { return a; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool spawn : {false, true}) {
            SCOPED_TRACE(spawn ? "spawn" : "sequence");
            // The reference is made of other actions with the same names.
            const Vector<FiniteTimeAction*> theirs = listOf(&journal, c.pattern);
            const Vector<FiniteTimeAction*> mine = listOf(&journal, c.pattern);
            ActionInterval* reference = byHand(theirs, spawn);
            ActionInterval* folded = created(mine, spawn);
            ASSERT_NE(folded, nullptr);
            EXPECT_EQ(folded->getNestingDepth(), reference->getNestingDepth());
            if (!spawn) {
                EXPECT_EQ(folded->getNestingDepth(), static_cast<int>(c.pattern.size()));
            }
            EXPECT_EQ(folded->getDuration(), reference->getDuration());
            for (const auto& ease : eases) {
                SCOPED_TRACE(ease.name);
                EXPECT_EQ(runFrames(ease.wrap(reference), spawn), runFrames(ease.wrap(folded), spawn));
                EXPECT_EQ(runFrames(ease.wrap(reference->reverse()), spawn),
                          runFrames(ease.wrap(folded->reverse()), spawn));
                EXPECT_EQ(runFrames(ease.wrap(reference->clone()), spawn),
                          runFrames(ease.wrap(folded->clone()), spawn));
            }
        }
    }
}

TEST_F(ActionListTest, ListsAtTheLimitFoldFromTheLeftAndLongerOnesFewLevelsDeep)
{
    auto move = [](float duration) { return MoveBy::create(duration, Vec2(1.0f, 0.0f)); };
    // 1,000 moves fold from the left, 1,000 levels; one more folds into a
    // balanced tree of pairs (ten levels over its leaves).
    for (int count : {1000, 1001}) {
        SCOPED_TRACE(count);
        Vector<FiniteTimeAction*> moves;
        for (int k = 0; k < count; ++k) {
            moves.pushBack(move(1.0f));
        }
        Sequence* sequence = Sequence::create(moves);
        ASSERT_NE(sequence, nullptr);
        EXPECT_EQ(sequence->getNestingDepth(), count == 1000 ? 1000 : 11);
        EXPECT_FLOAT_EQ(sequence->getDuration(), static_cast<float>(count));
    }
    // A spawn of moves of growing length pads the fold so far at every step,
    // two levels per move: 500 fit, 501 fold into a tree.
    for (int count : {500, 501}) {
        SCOPED_TRACE(count);
        Vector<FiniteTimeAction*> moves;
        for (int k = 1; k <= count; ++k) {
            moves.pushBack(move(static_cast<float>(k) / 100));
        }
        Spawn* spawn = Spawn::create(moves);
        ASSERT_NE(spawn, nullptr);
        EXPECT_EQ(spawn->getNestingDepth(), count == 500 ? 999 : 19);
    }
}

TEST_F(ActionListTest, ListsPastTheLimitFoldFewLevelsDeepAndRunAsAFoldFromTheLeft)
{
    // Mostly instants: the fold from the left of a thousand intervals piles
    // up the float error of its splits, level by level, so far that the
    // reference itself strays from its times.
    std::string longPattern;
    for (int k = 0; k < 1100; ++k) {
        longPattern += (k % 13 == 2 || k % 29 == 0) ? 'a' : 'i';
    }
    const struct {
        const char* name;
        std::string pattern;
        int depth; // the most levels of the sequence
    } cases[] = {
        {"instants among intervals", longPattern, 20},
        {"instants first", std::string(40, 'i') + longPattern, 49},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool spawn : {false, true}) {
            SCOPED_TRACE(spawn ? "spawn" : "sequence");
            const Vector<FiniteTimeAction*> theirs = listOf(&journal, c.pattern);
            const Vector<FiniteTimeAction*> mine = listOf(&journal, c.pattern);
            FiniteTimeAction* reference = byHand(theirs, spawn);
            FiniteTimeAction* folded = created(mine, spawn);
            ASSERT_NE(folded, nullptr);
            // A spawn pads a shorter half with one more level.
            EXPECT_LE(folded->getNestingDepth(), spawn ? 2 * c.depth : c.depth);
            EXPECT_NEAR(folded->getDuration(), reference->getDuration(), 1e-3f);

            // While the time only goes forward, the tree runs as the fold.
            expectSameRun(reference, folded, spawn);
            expectSameRun(reference->reverse(), folded->reverse(), spawn);
            expectSameRun(reference->clone(), folded->clone(), spawn);
        }
    }
}

TEST_F(ActionCompositeTest, AMovingListUnderABounceReplaysItsLaterMovesAsTheFoldFromTheLeft)
{
    // Six moves of 1 ... 6 points, a second each, from x = 100 under a
    // bounce: the bounces take the time back across the splits, and the fold
    // from the left rewinds and replays the later moves, each time adding to
    // where the node stands. One list and the fold made by hand by pairs
    // stand at the same place after every step of 0.333 s.
    auto sixMoves = [] {
        Vector<FiniteTimeAction*> moves;
        for (int k = 1; k <= 6; ++k) {
            moves.pushBack(MoveBy::create(1.0f, Vec2(static_cast<float>(k), 0.0f)));
        }
        return moves;
    };
    auto positions = [this](ActionInterval* list) {
        node->setPosition(Vec2(100.0f, 0.0f));
        ActionInterval* eased = EaseBounceOut::create(list);
        eased->startWithTarget(node);
        std::vector<float> xs;
        while (!eased->isDone() && xs.size() < 100) {
            eased->step(0.333f);
            xs.push_back(node->getPositionX());
        }
        eased->stop();
        return xs;
    };
    const std::vector<float> oneList = positions(Sequence::create(sixMoves()));
    const std::vector<float> byHand = positions(foldedFromTheLeft<Sequence>(sixMoves()));
    EXPECT_EQ(oneList, byHand);
    // The first step shows the start; nine more are almost three seconds in,
    // where the bounce has taken the time back into the fifth move (a tree
    // of pairs, which rewinds other moves, stands 10 points behind there,
    // at 117.979, and ends at 126).
    ASSERT_EQ(oneList.size(), 20u);
    EXPECT_NEAR(oneList[9], 127.979f, 1e-3f);
    EXPECT_FLOAT_EQ(oneList.back(), 136.0f);
}

TEST_F(ActionListTest, ALongRunOfInstantsFoldsShallowAndRunsEachOnce)
{
    // 1,000 instants after a move, cut into runs of 64: in a sequence each
    // runs once, in order, when the move ends; in a spawn each runs once.
    for (bool spawn : {false, true}) {
        SCOPED_TRACE(spawn ? "spawn" : "sequence");
        const Vector<FiniteTimeAction*> actions = listOf(&journal, "a" + std::string(1000, 'i'));
        FiniteTimeAction* list = created(actions, spawn);
        ASSERT_NE(list, nullptr);
        EXPECT_LE(list->getNestingDepth(), 2 * (64 + 5));
        std::vector<int> updated;
        for (const Journal& lines : runFrames(list, false)) {
            for (const std::string& line : lines) {
                if (line.find(" update ") != std::string::npos && line[0] != '0') {
                    updated.push_back(std::stoi(line));
                }
            }
        }
        ASSERT_EQ(updated.size(), 1000u);
        for (size_t k = 0; k < updated.size(); ++k) {
            EXPECT_EQ(updated[k], static_cast<int>(k + 1));
        }
    }
}

TEST_F(ActionListTest, EveryStepOfAListStartsAtItsSplit)
{
    // Four 1 s steps fold as (((a b) c) d): each step starts at a quarter.
    Sequence* sequence = Sequence::create(
        {interval("a", 1.0f), interval("b", 1.0f), interval("c", 1.0f), interval("d", 1.0f)});
    EXPECT_FLOAT_EQ(sequence->getDuration(), 4.0f);
    start(sequence);
    EXPECT_EQ(at(sequence, 0.0f), (Journal{"a start", "a update 0"}));
    EXPECT_EQ(at(sequence, 0.25f), (Journal{"a update 1", "a stop", "b start", "b update 0"}));
    EXPECT_EQ(at(sequence, 0.5f), (Journal{"b update 1", "b stop", "c start", "c update 0"}));
    EXPECT_EQ(at(sequence, 0.75f), (Journal{"c update 1", "c stop", "d start", "d update 0"}));
    // Back across two splits (as an ease may take it): the last step rewinds
    // to its start and stops; the fold before it starts again, running its
    // skipped first step whole, and leaves the step between as it ended.
    EXPECT_EQ(at(sequence, 0.375f),
              (Journal{"d update 0", "d stop", "a start", "a update 1", "a stop", "b start", "b update 0.5"}));
    EXPECT_EQ(at(sequence, 1.0f),
              (Journal{"b update 1", "b stop", "c start", "c update 1", "c stop", "d start", "d update 1"}));
    EXPECT_EQ(stop(sequence), (Journal{"d stop"}));
}

// Runs `walk` on a thread of its own with a stack of `bytes`; answers
// whether the thread could be made (the walk has run when it could).
bool onStackOf(size_t bytes, const std::function<void()>& walk)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_t thread;
    const bool made = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
                      pthread_create(
                          &thread, &attributes,
                          [](void* argument) -> void* {
                              (*static_cast<const std::function<void()>*>(argument))();
                              return nullptr;
                          },
                          const_cast<std::function<void()>*>(&walk)) == 0;
    pthread_attr_destroy(&attributes);
    if (made) {
        pthread_join(thread, nullptr);
    }
    return made;
}

TEST_F(ActionListTest, AFoldAtTheLimitWalksOnAQuarterOfATwoMegabyteStack)
{
    // The update, stop, clone, reverse and release of a fold recurse through
    // its levels: at the limit they fit in 512 KiB (a quarter of a small
    // main thread's stack, which a call-function's script shares), with the
    // room the sanitizers' larger frames take.
    constexpr size_t kStack = 512 * 1024;
    auto move = [](float duration) { return MoveBy::create(duration, Vec2(1.0f, 0.0f)); };
    Vector<FiniteTimeAction*> moves, growing;
    for (int k = 1; k <= 1000; ++k) {
        moves.pushBack(move(0.01f));
        if (k <= 500) {
            growing.pushBack(move(static_cast<float>(k) / 1000));
        }
    }
    Sequence* sequence = Sequence::create(moves);
    Spawn* spawn = Spawn::create(growing);
    ASSERT_EQ(sequence->getNestingDepth(), kDeepestLeftFold);
    ASSERT_EQ(spawn->getNestingDepth(), kDeepestLeftFold - 1);
    ActionInterval* lists[] = {EaseBounceOut::create(sequence), EaseElasticOut::create(spawn, 0.3f)};
    for (ActionInterval* list : lists) {
        list->retain();
    }
    moves.clear();
    growing.clear();

    int ended = 0;
    ASSERT_TRUE(onStackOf(kStack, [&] {
        for (ActionInterval* list : lists) {
            for (ActionInterval* run : {list, list->clone(), list->reverse()}) {
                run->startWithTarget(node);
                for (int frame = 0; frame < 1000 && !run->isDone(); ++frame) {
                    run->step(0.06f);
                }
                ended += run->isDone();
                run->stop();
            }
            list->release();
        }
        test::drainPool(); // the last references to the clones and reverses
    }));
    // Each list, its clone and its reverse ran to their end.
    EXPECT_EQ(ended, 6);
}

// --- Repeat --------------------------------------------------------------------------

TEST_F(ActionCompositeTest, RepeatRunsFullCyclesAndEndsInTheEndState)
{
    Repeat* repeat = Repeat::create(interval("a", 1.0f), 3);
    EXPECT_FLOAT_EQ(repeat->getDuration(), 3.0f);
    EXPECT_EQ(start(repeat), (Journal{"a start"}));
    EXPECT_EQ(at(repeat, 0.0f), (Journal{"a update 0"}));
    EXPECT_EQ(at(repeat, 0.2f), (Journal{"a update 0.6"}));
    // Crossing a cycle boundary ends the cycle, restarts and runs the part of
    // the next cycle already done.
    EXPECT_EQ(at(repeat, 0.4f), (Journal{"a update 1", "a stop", "a start", "a update 0.2"}));
    EXPECT_FALSE(repeat->isDone());
    EXPECT_EQ(at(repeat, 1.0f),
              (Journal{"a update 1", "a stop", "a start", "a update 1", "a stop"}));
    EXPECT_TRUE(repeat->isDone());
}

TEST_F(ActionCompositeTest, RepeatUnderTheManagerRunsEveryCycle)
{
    // Frames of 0.5 s count as 0.06 s. Fifty of them add up to a hair under
    // 3 s in float, so the start frame, 50 frames, and one more to finish.
    run(Repeat::create(interval("a", 1.0f), 3));
    int restarts = 0;
    int framesRun = 0;
    Journal last;
    while (running() && framesRun < 100) {
        last = frame(0.5f);
        for (const std::string& line : last) {
            restarts += line == "a start";
        }
        ++framesRun;
    }
    EXPECT_EQ(restarts, 2);
    // The last cycle ends in the end state and is stopped; the repeat's own
    // stop then stops the inner action again.
    EXPECT_EQ(last, (Journal{"a update 1", "a stop", "a stop"}));
    EXPECT_EQ(framesRun, 52);
}

TEST_F(ActionCompositeTest, RepeatRunsNoExtraCycleWhenItsLastBoundaryFallsShortOfTheEnd)
{
    // 0.1 s three times: the last boundary, 3 x (0.1 / 0.3) in float, lands
    // just under 1, so the final step ends the last cycle in its loop.
    run(Repeat::create(MoveBy::create(0.1f, Vec2(10.0f, 0.0f)), 3));
    int framesRun = 0;
    while (running() && framesRun < 100) {
        frame(0.06f);
        ++framesRun;
    }
    EXPECT_NEAR(node->getPosition().x, 30.0f, 1e-4f);
}

TEST_F(ActionCompositeTest, RepeatOfAnInstantRunsOneFewerTimes)
{
    struct Case {
        unsigned int times;
        int runs; // times the instant action's update runs
        int framesToFinish;
    };
    // A count of 0 finishes at once: the count never wraps around.
    const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 1, 2}, {3, 2, 2}};
    for (const Case& c : cases) {
        run(Repeat::create(instant("i"), c.times));
        int runs = 0;
        int framesRun = 0;
        while (running() && framesRun < 10) {
            for (const std::string& line : frame(0.06f)) {
                runs += line == "i update 1";
            }
            ++framesRun;
        }
        EXPECT_EQ(runs, c.runs) << "times " << c.times;
        EXPECT_EQ(framesRun, c.framesToFinish) << "times " << c.times;
    }
}

TEST_F(ActionCompositeTest, RepeatZeroTimesIsDoneAfterItsFirstStep)
{
    Repeat* repeat = Repeat::create(interval("a", 1.0f), 0);
    EXPECT_EQ(repeat->getDuration(), FLT_EPSILON);
    run(repeat);
    EXPECT_EQ(frame(0.06f), (Journal{"a update 0", "a stop"}));
    EXPECT_FALSE(running());
}

TEST_F(ActionCompositeTest, RepeatCloneAndReverseKeepTheCount)
{
    Repeat* ofInstant = Repeat::create(instant("i"), 3);
    run(ofInstant->clone());
    frame(0.06f);
    EXPECT_EQ(frame(0.06f), (Journal{"i+ update 1", "i+ stop", "i+ start", "i+ update 1", "i+ stop", "i+ start",
                                     "i+ stop"}));

    Repeat* reversed = Repeat::create(interval("a", 1.0f), 2)->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_FLOAT_EQ(reversed->getDuration(), 2.0f);
    EXPECT_EQ(start(reversed), (Journal{"a' start"}));

    EXPECT_EQ(Repeat::create(interval("n", 1.0f, false), 2)->reverse(), nullptr);
}

// --- RepeatForever -------------------------------------------------------------------

TEST_F(ActionCompositeTest, RepeatForeverCarriesTheOvershootIntoTheNextCycle)
{
    // Steps of 0.5 s count as 0.06 s.
    run(RepeatForever::create(MoveBy::create(1.0f, Vec2(100.0f, 0.0f))));
    frame(0.5f);
    EXPECT_FLOAT_EQ(node->getPosition().x, 0.0f); // the first tick moves nothing
    frames(16, 0.5f);
    EXPECT_NEAR(node->getPosition().x, 96.0f, 1e-3f);
    // The 18th step ends the first cycle at about 1.02 s; 0.02 s carry over.
    frame(0.5f);
    EXPECT_NEAR(node->getPosition().x, 102.0f, 1e-3f);
    frames(17, 0.5f);
    EXPECT_NEAR(node->getPosition().x, 204.0f, 1e-3f);
    EXPECT_TRUE(running());
}

TEST_F(ActionCompositeTest, RepeatForeverNeverFinishesAndLeavesItsInnerActionRunningOnStop)
{
    RepeatForever* forever = RepeatForever::create(interval("a", 0.1f));
    EXPECT_EQ(forever->getDuration(), 0.0f);
    EXPECT_EQ(start(forever), (Journal{"a start"}));
    EXPECT_FALSE(forever->isDone());
    journal.clear();
    forever->step(0.0f);
    forever->step(0.15f);
    EXPECT_EQ(journal, (Journal{"a update 0", "a update 1", "a start", "a update 0", "a update 0.5"}));
    EXPECT_EQ(stop(forever), Journal{});

    RepeatForever* reversed = forever->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(start(reversed), (Journal{"a' start"}));
    EXPECT_EQ(start(forever->clone()), (Journal{"a+ start"}));
    EXPECT_EQ(RepeatForever::create(interval("n", 1.0f, false))->reverse(), nullptr);
}

// --- fillers -------------------------------------------------------------------------

TEST_F(ActionCompositeTest, DelayTimeAndExtraAction)
{
    DelayTime* delay = DelayTime::create(0.5f);
    EXPECT_FLOAT_EQ(delay->getDuration(), 0.5f);
    EXPECT_FLOAT_EQ(delay->reverse()->getDuration(), 0.5f);
    EXPECT_FLOAT_EQ(delay->clone()->getDuration(), 0.5f);
    EXPECT_EQ(DelayTime::create(0.0f)->getDuration(), FLT_EPSILON);
    // Under the manager: a start frame, then 0.5 s of clamped steps.
    run(delay);
    frames(9, 0.06f);
    EXPECT_TRUE(running());
    frame(0.06f);
    EXPECT_FALSE(running());

    ExtraAction* extra = ExtraAction::create();
    EXPECT_EQ(extra->getDuration(), 0.0f);
    EXPECT_TRUE(extra->isDone());
    EXPECT_NE(extra->reverse(), nullptr);
    EXPECT_NE(extra->clone(), nullptr);
}

TEST_F(ActionCompositeTest, MissingChildrenAreRefused)
{
    EXPECT_EQ(Sequence::createWithTwoActions(interval("a", 1.0f), nullptr), nullptr);
    EXPECT_EQ(Spawn::createWithTwoActions(nullptr, interval("a", 1.0f)), nullptr);
    EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
}

TEST_F(ActionCompositeTest, CompositesRecordHowDeepTheyNest)
{
    auto move = [](float duration) { return MoveBy::create(duration, Vec2(1.0f, 0.0f)); };
    EXPECT_EQ(move(1.0f)->getNestingDepth(), 1);

    // Sequence(Sequence(m, m), m); the spawn pads its shorter half with a
    // Sequence, one level more.
    Sequence* sequence = Sequence::createWithTwoActions(Sequence::createWithTwoActions(move(1.0f), move(1.0f)),
                                                        move(1.0f));
    Spawn* padded = Spawn::createWithTwoActions(sequence, move(5.0f));
    Spawn* even = Spawn::createWithTwoActions(sequence, move(3.0f));
    const struct {
        const char* name;
        Action* action;
        int depth;
    } cases[] = {
        {"sequence", sequence, 3},
        {"spawn, padded", padded, 5},
        {"spawn, even", even, 4},
        {"repeat", Repeat::create(padded, 2), 6},
        {"repeat forever", RepeatForever::create(even), 5},
        {"ease", EaseSineIn::create(RepeatForever::create(even)), 6},
        {"list", Sequence::create(Vector<FiniteTimeAction*>{move(1.0f), move(1.0f), move(1.0f), move(1.0f)}), 4},
        {"one in a list", Spawn::create(Vector<FiniteTimeAction*>{sequence}), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.action->getNestingDepth(), c.depth);
        EXPECT_EQ(c.action->clone()->getNestingDepth(), c.depth);
        EXPECT_EQ(c.action->reverse()->getNestingDepth(), c.depth);
    }
}

} // namespace
} // namespace e2d
