// The property-list writer: deep nesting costs text in proportion to the
// content (the indentation stops growing), and what it writes reads back to
// the same Values, however deep, as far as the reader goes.
#include "engine/platform/linux/PropertyList.h"
#include "tests/support/ValueDiff.h"

#include <gtest/gtest.h>

#include <string>

namespace e2d::test {
namespace {

// `depth` dictionaries, each holding the next under "n" and a short string.
Value nestedDictionaries(int depth)
{
    Value inner("bottom");
    for (int level = 0; level < depth; ++level) {
        inner = Value(ValueMap{{"n", inner}, {"s", Value("x")}});
    }
    return inner;
}

TEST(PropertyListWriterTest, DeepNestingGrowsTheTextInProportion)
{
    // Each level is a handful of short lines (at most eight indents each): with indentation that grew with
    // the depth, 2,000 levels would need some 50 MB.
    struct Case {
        const char* name;
        int depth;
    };
    for (const Case& c : {Case{"shallow", 10}, Case{"500 deep", 500}, Case{"2,000 deep", 2000}}) {
        SCOPED_TRACE(c.name);
        const std::string text = PropertyList::write(ValueMap{{"root", nestedDictionaries(c.depth)}});
        EXPECT_LT(text.size(), static_cast<size_t>(c.depth) * 300 + 400);
    }
}

TEST(PropertyListWriterTest, WhatIsWrittenReadsBackTheSame)
{
    for (int depth : {1, 8, 9, 40, 90}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        const ValueMap written{{"root", nestedDictionaries(depth)},
                               {"list", Value(ValueVector{Value(1), Value(2.5), Value(true), Value("a<b&c")})}};
        const std::string text = PropertyList::write(written);
        Value read;
        std::string error;
        ASSERT_TRUE(PropertyList::parse(text.data(), text.size(), read, error)) << error;
        EXPECT_EQ(valueDiff(Value(written), read), "");
    }
}

} // namespace
} // namespace e2d::test
