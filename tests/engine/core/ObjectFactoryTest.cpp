/*
 * Tests for the name-to-creator registry reached through ObjectFactory::getInstance().
 * Constructing a TypeEntry registers it under its name, and findType returns the stored entry or
 * nullptr. The tests fix three rules: the first registration of a name wins, the empty string is
 * an ordinary name, and the stored entry outlives the TypeEntry object that registered it.
 */
#include "engine/core/ObjectFactory.h"
#include "engine/core/Ref.h"

#include <gtest/gtest.h>

namespace e2d {
namespace {

struct Widget : Ref {
    // Records which creator built the object.
    int kind;
    explicit Widget(int kind) : kind(kind) {}
};

Ref* createFirst() { return new Widget(1); }
Ref* createSecond() { return new Widget(2); }

// Registered during static initialisation, before anything else has used the
// factory in this program.
const ObjectFactory::TypeEntry s_staticEntry("StaticWidget", &createFirst);

TEST(ObjectFactory, KeepsTheFirstRegistrationOfAName)
{
    const ObjectFactory::TypeEntry* fromStatic = ObjectFactory::getInstance()->findType("StaticWidget");
    ASSERT_NE(fromStatic, nullptr);
    EXPECT_EQ(fromStatic->_fun, &createFirst);

    ObjectFactory::TypeEntry first("Button", &createFirst);
    // A second registration of "Button" is ignored, so lookups still reach createFirst.
    ObjectFactory::TypeEntry second("Button", &createSecond);
    const ObjectFactory::TypeEntry* button = ObjectFactory::getInstance()->findType("Button");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->_fun, &createFirst);
    EXPECT_FALSE(button->_func);
    Ref* made = button->_fun();
    EXPECT_EQ(static_cast<Widget*>(made)->kind, 1);
    // release balances the new inside createFirst.
    made->release();

    // The empty string is accepted and looked up like any other name.
    ObjectFactory::TypeEntry unnamed("", &createSecond);
    ASSERT_NE(ObjectFactory::getInstance()->findType(""), nullptr);
    EXPECT_EQ(ObjectFactory::getInstance()->findType("")->_fun, &createSecond);
    EXPECT_EQ(ObjectFactory::getInstance()->findType("Missing"), nullptr);
}

TEST(ObjectFactory, TheRegistryKeepsItsOwnCopies)
{
    {
        // This TypeEntry is destroyed at the end of the block, yet the registry still answers with
        // its own copy.
        ObjectFactory::TypeEntry scoped("ScopedWidget", &createSecond);
    }
    const ObjectFactory::TypeEntry* entry = ObjectFactory::getInstance()->findType("ScopedWidget");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->_class, "ScopedWidget");
    EXPECT_EQ(entry->_fun, &createSecond);
}

} // namespace
} // namespace e2d
