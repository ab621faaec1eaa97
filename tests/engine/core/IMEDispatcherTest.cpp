/*
 * Tests the shared input-method dispatcher through delegates that log each call they receive into
 * the fixture's calls vector. Judging by these tests, a delegate is listed with the dispatcher
 * once it is built, and at most one listed delegate is attached at a time. Attaching and detaching
 * succeed only when the delegates involved agree; text insertions and deletions go only to the
 * attached delegate, while keyboard notices go to every listed one. The dispatcher is a singleton
 * shared by all tests, so each test relies on its delegates being destroyed at the end, which
 * leaves nothing attached for the next.
 */
#include "engine/core/IMEDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace e2d {
namespace {

using Calls = std::vector<std::string>;

// A text object that records what the dispatcher tells it; whether it lets
// the keyboard come and go is settable.
class RecordingDelegate : public IMEDelegate {
public:
    // The name prefixes every logged entry so tests can tell delegates apart in one shared log.
    RecordingDelegate(const std::string& name, Calls* calls) : _name(name), _calls(calls) {}

    bool canAttach = true;
    bool canDetach = true;
    std::string text;

protected:
    bool canAttachWithIME() override { return canAttach; }
    bool canDetachWithIME() override { return canDetach; }
    void didAttachWithIME() override { record("attached"); }
    void didDetachWithIME() override { record("detached"); }
    void insertText(const char* t, size_t length) override
    {
        text.append(t, length);
        record("insert:" + std::string(t, length));
    }
    void deleteBackward() override { record("delete"); }
    void keyboardWillShow(KeyboardNotificationInfo& info) override { record("willShow"); }
    void keyboardDidShow(KeyboardNotificationInfo& info) override { record("didShow"); }
    void keyboardWillHide(KeyboardNotificationInfo& info) override { record("willHide"); }
    void keyboardDidHide(KeyboardNotificationInfo& info) override
    {
        // Logging the height shows the info passed to dispatch arrives unchanged.
        record("didHide:" + std::to_string(static_cast<int>(info.end.size.height)));
    }

private:
    void record(const std::string& what) { _calls->push_back(_name + " " + what); }

    std::string _name;
    Calls* _calls;
};

// A delegate that keeps the base answers: it can never take the keyboard.
class PlainDelegate : public IMEDelegate {};

class IMEDispatcherTest : public ::testing::Test {
protected:
    // The same instance serves every test, so state left in it would carry over.
    IMEDispatcher* ime = IMEDispatcher::sharedDispatcher();
    Calls calls;
};

TEST_F(IMEDispatcherTest, TextReachesOnlyTheAttachedDelegateAndNothingWhenNoneIs)
{
    RecordingDelegate a("a", &calls), b("b", &calls);
    ime->dispatchInsertText("lost", 4); // nobody attached
    ime->dispatchDeleteBackward();
    EXPECT_TRUE(calls.empty());

    ASSERT_TRUE(a.attachWithIME());
    ime->dispatchInsertText("h\xC3\xA9", 3); // "hé": three bytes
    // Neither the empty insertion nor the null one reaches the delegate or changes its text.
    ime->dispatchInsertText("", 0);          // empty insertions are dropped
    ime->dispatchInsertText(nullptr, 3);
    ime->dispatchDeleteBackward();
    EXPECT_EQ(calls, (Calls{"a attached", "a insert:h\xC3\xA9", "a delete"}));
    EXPECT_EQ(a.text, "h\xC3\xA9");
    EXPECT_TRUE(b.text.empty());
}

TEST_F(IMEDispatcherTest, KeyboardChangesHandsOnlyWhenBothSidesAgree)
{
    RecordingDelegate a("a", &calls), b("b", &calls);
    ASSERT_TRUE(a.attachWithIME());

    a.canDetach = false; // a refuses to let go
    // While a refuses to detach, b cannot take over the keyboard.
    EXPECT_FALSE(b.attachWithIME());
    a.canDetach = true;
    b.canAttach = false; // b refuses to take it
    EXPECT_FALSE(b.attachWithIME());
    // Text still goes to a after both refused attempts, so neither attempt changed anything.
    ime->dispatchInsertText("x", 1);
    EXPECT_EQ(ime->getAttachedDelegate(), &a);

    b.canAttach = true;
    EXPECT_TRUE(b.attachWithIME());
    // A switch detaches the old delegate before attaching the new one.
    EXPECT_EQ(calls, (Calls{"a attached", "a insert:x", "a detached", "b attached"}));

    // Re-attaching the attached delegate detaches and attaches it again.
    calls.clear();
    EXPECT_TRUE(b.attachWithIME());
    EXPECT_EQ(calls, (Calls{"b detached", "b attached"}));
}

TEST_F(IMEDispatcherTest, DetachNeedsTheAttachedDelegateToAgree)
{
    RecordingDelegate a("a", &calls), b("b", &calls);
    // Only the attached delegate can detach, and only when it agrees.
    EXPECT_FALSE(a.detachWithIME()); // not attached
    ASSERT_TRUE(a.attachWithIME());
    EXPECT_FALSE(b.detachWithIME()); // not the attached one
    a.canDetach = false;
    EXPECT_FALSE(a.detachWithIME());
    a.canDetach = true;
    EXPECT_TRUE(a.detachWithIME());
    EXPECT_EQ(ime->getAttachedDelegate(), nullptr);
    EXPECT_EQ(calls, (Calls{"a attached", "a detached"}));
    EXPECT_FALSE(ime->detachDelegateWithIME(nullptr));
}

TEST_F(IMEDispatcherTest, BaseDelegateAndUnlistedPointersNeverAttach)
{
    PlainDelegate plain;
    // The base delegate's default answers refuse attachment.
    EXPECT_FALSE(plain.attachWithIME());
    EXPECT_FALSE(ime->attachDelegateWithIME(nullptr));
    {
        RecordingDelegate gone("gone", &calls);
        // Once removed from the list, a delegate can no longer attach.
        ime->removeDelegate(&gone); // unlisted from here on
        EXPECT_FALSE(gone.attachWithIME());
    }
    EXPECT_EQ(ime->getAttachedDelegate(), nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST_F(IMEDispatcherTest, DestroyingTheAttachedDelegateDetachesItSilently)
{
    auto a = std::make_unique<RecordingDelegate>("a", &calls);
    ASSERT_TRUE(a->attachWithIME());
    a.reset();
    EXPECT_EQ(ime->getAttachedDelegate(), nullptr);
    EXPECT_EQ(calls, (Calls{"a attached"})); // no didDetachWithIME
    // With nothing attached the insertion goes nowhere.
    ime->dispatchInsertText("x", 1);         // goes nowhere, touches nothing dead
}

TEST_F(IMEDispatcherTest, KeyboardNoticesReachEveryDelegateInRegistrationOrder)
{
    RecordingDelegate a("a", &calls), b("b", &calls);
    // Adding an already-listed delegate again does not list it twice, so each notice reaches each
    // delegate once.
    ime->addDelegate(&a); // listed once only
    ASSERT_TRUE(b.attachWithIME());
    calls.clear();

    KeyboardNotificationInfo info;
    info.end = Rect(0, 0, 480, 216);
    ime->dispatchKeyboardWillShow(info);
    ime->dispatchKeyboardDidShow(info);
    ime->dispatchKeyboardWillHide(info);
    ime->dispatchKeyboardDidHide(info);
    // Each notice reaches every listed delegate before the next is dispatched, a before b in the
    // order they were listed, whichever one is attached.
    EXPECT_EQ(calls, (Calls{"a willShow", "b willShow", "a didShow", "b didShow", "a willHide", "b willHide",
                            "a didHide:216", "b didHide:216"}));
}

} // namespace
} // namespace e2d
