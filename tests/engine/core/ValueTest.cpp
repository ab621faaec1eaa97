/*
 * Tests Value conversion between its kinds (none, byte, integer, float, double, bool, string,
 * vector and both kinds of map), its text descriptions, copy and move, and access to containers,
 * then Data's ownership of a byte buffer. Conversions are checked row by row from a table that
 * lists for each Value what every as-accessor must return. Containers nest Values in one another,
 * so the copy tests change a nested vector and check that only one side changes. Data tests follow
 * one object through copying, moving, adopting a malloc'd buffer and clearing.
 */
#include "engine/core/Data.h"
#include "engine/core/Value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace e2d {
namespace {

// One row of expected results, one per accessor; a null asString means the string form is not
// checked.
struct ConversionCase {
    const char* name;
    Value value;
    unsigned char asByte;
    int asInt;
    double asDouble;
    bool asBool;
    const char* asString;
};

Value vectorOf(std::initializer_list<Value> items)
{
    return Value(ValueVector(items));
}

TEST(Value, ConvertsBetweenTypes)
{
    const float nan = std::nanf("");
    // Narrowing examples: asByte keeps the low eight bits of the integer, so 300 gives 44 and -7
    // gives 249; floats truncate toward zero, so -1.5 gives -1 and then 255. Values beyond int are
    // clamped, 1e20 to INT_MAX whose low byte is 255, -1e300 to INT_MIN whose low byte is 0. Text
    // is read as a leading number ("12abc" gives 12), floats print seven decimals and doubles
    // sixteen, and only the texts "0" and "false" are false, so "False", "0.0" and "" are true.
    const ConversionCase cases[] = {
        {"none", Value(), 0, 0, 0.0, false, ""},
        {"int 300", Value(300), 44, 300, 300.0, true, "300"},
        {"int -7", Value(-7), 249, -7, -7.0, true, "-7"},
        {"int 0", Value(0), 0, 0, 0.0, false, "0"},
        {"float 1.5", Value(1.5f), 1, 1, 1.5, true, "1.5000000"},
        {"float -1.5", Value(-1.5f), 255, -1, -1.5, true, "-1.5000000"},
        {"float too big", Value(1e20f), 255, INT_MAX, 1e20f, true, "100000002004087734272.0000000"},
        {"double 0.1", Value(0.1), 0, 0, 0.1, true, "0.1000000000000000"},
        {"double too small", Value(-1e300), 0, INT_MIN, -1e300, true, nullptr},
        {"double 0", Value(0.0), 0, 0, 0.0, false, "0.0000000000000000"},
        {"bool true", Value(true), 1, 1, 1.0, true, "true"},
        {"bool false", Value(false), 0, 0, 0.0, false, "false"},
        {"text 3.99", Value("3.99"), 3, 3, 3.99, true, "3.99"},
        {"text 12abc", Value("12abc"), 12, 12, 12.0, true, "12abc"},
        {"text abc", Value("abc"), 0, 0, 0.0, true, "abc"},
        {"text 300", Value(std::string("300")), 44, 300, 300.0, true, "300"},
        {"text 0", Value("0"), 0, 0, 0.0, false, "0"},
        {"text false", Value("false"), 0, 0, 0.0, false, "false"},
        {"text False", Value("False"), 0, 0, 0.0, true, "False"},
        {"text no", Value("no"), 0, 0, 0.0, true, "no"},
        {"text 0.0", Value("0.0"), 0, 0, 0.0, true, "0.0"},
        {"empty text", Value(""), 0, 0, 0.0, true, ""},
        {"null C text", Value(static_cast<const char*>(nullptr)), 0, 0, 0.0, true, ""},
        {"text out of int range", Value("99999999999"), 255, INT_MAX, 99999999999.0, true, "99999999999"},
        {"vector", vectorOf({Value(1)}), 0, 0, 0.0, false, ""},
        {"map", Value(ValueMap{{"a", Value(1)}}), 0, 0, 0.0, false, ""},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.asByte(), c.asByte);
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
        // asFloat must agree with asDouble narrowed to float for every row.
        EXPECT_FLOAT_EQ(c.value.asFloat(), static_cast<float>(c.asDouble));
        EXPECT_EQ(c.value.asBool(), c.asBool);
        if (c.asString) {
            EXPECT_EQ(c.value.asString(), c.asString);
        }
    }
    // NaN converts to 0 rather than to either clamp value.
    EXPECT_EQ(Value(nan).asInt(), 0);
    // A null C string still makes a STRING value, whose text is empty.
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).getType(), Value::Type::STRING);
}

TEST(Value, TextReadsAtMostSevenDigitsAfterThePoint)
{
    // Digits after the seventh past the point are dropped, not rounded: 1.123456789 reads as
    // 1.1234567.
    EXPECT_DOUBLE_EQ(Value("1.123456789").asDouble(), 1.1234567);
    EXPECT_DOUBLE_EQ(Value("-2.50").asDouble(), -2.5);
    EXPECT_FLOAT_EQ(Value("0.12345678").asFloat(), 0.1234567f);
    // Text past the 256-character buffer is ignored, not read out of bounds.
    EXPECT_DOUBLE_EQ(Value(std::string(300, '7')).asDouble(), std::atof(std::string(256, '7').c_str()));
}

TEST(Value, ByteArisesFromReset)
{
    Value v;
    v.reset(Value::Type::BYTE);
    EXPECT_EQ(v.getType(), Value::Type::BYTE);
    EXPECT_EQ(v.asInt(), 0);
    // A reset byte holds zero, and its string form is that single byte, a NUL, not "0".
    EXPECT_EQ(v.asString(), std::string(1, '\0'));
}

struct DescriptionCase {
    const char* name;
    Value value;
    const char* text;
};

TEST(Value, DescribesNestedContainers)
{
    ValueMapIntKey intKeys;
    intKeys[7] = Value("seven");
    Value intKeyMap;
    intKeyMap.asIntKeyMap() = intKeys;

    // Every description starts and ends with a newline; containers open on their own line, entries
    // are indented by one tab per level, and vector entries are prefixed with their index.
    const DescriptionCase cases[] = {
        {"none", Value(), "\n\n"},
        {"int", Value(5), "\n5\n"},
        {"empty map", Value(ValueMap()), "\n{\n}\n"},
        {"map a:1", Value(ValueMap{{"a", Value(1)}}), "\n{\n\ta: 1\n}\n"},
        {"map k:[1]", Value(ValueMap{{"k", vectorOf({Value(1)})}}), "\n{\n\tk: \n\t[\n\t\t0: 1\n\t]\n}\n"},
        {"vector of vector", vectorOf({Value(true), vectorOf({Value("x")})}),
         "\n[\n\t0: true\n\t1: \n\t[\n\t\t0: x\n\t]\n]\n"},
        {"int-key map", intKeyMap, "\n{\n\t7: seven\n}\n"},
    };
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.getDescription(), c.text);
    }
}

TEST(Value, CopiesDeeplyAndMovesByHandingOver)
{
    // A map holding a vector: the copy must duplicate the nested vector, so growing the copy's
    // list leaves the original's at 2.
    Value original(ValueMap{{"list", vectorOf({Value(1), Value("two")})}});
    Value copy = original;
    copy.asValueMap()["list"].asValueVector().push_back(Value(3));
    EXPECT_EQ(original.asValueMap().at("list").asValueVector().size(), 2u);
    EXPECT_EQ(copy.asValueMap().at("list").asValueVector().size(), 3u);

    Value moved = std::move(copy);
    // The moved-from Value is reset to NONE.
    EXPECT_EQ(copy.getType(), Value::Type::NONE);
    EXPECT_EQ(moved.asValueMap().at("list").asValueVector().size(), 3u);

    Value assigned("text");
    assigned = Value(4);
    EXPECT_EQ(assigned.getType(), Value::Type::INTEGER);
    EXPECT_EQ(assigned.asInt(), 4);

    Value text("old");
    const Value other("new");
    text = other;
    EXPECT_EQ(text.asString(), "new");
    EXPECT_EQ(other.asString(), "new");

    ValueMap source{{"a", Value(1)}};
    // Moving a ValueMap into a Value takes its contents, leaving the source map empty.
    Value taken(std::move(source));
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(taken.asValueMap().at("a").asInt(), 1);

    Value self(5);
    // Self-assignment written as *&self, and it must keep the value.
    self = *&self;
    EXPECT_EQ(self.asInt(), 5);
}

// Assigning a Value from one of its own elements must not read the element
// after the container holding it is gone (run under AddressSanitizer).
TEST(Value, AssignsFromItsOwnElement)
{
    // The right-hand side is an element stored inside v's own vector, so assignment must copy it
    // out before v's old contents are destroyed.
    Value v = vectorOf({vectorOf({Value(1), Value(2)}), Value("x")});
    v = v.asValueVector()[0];
    ASSERT_EQ(v.getType(), Value::Type::VECTOR);
    ASSERT_EQ(v.asValueVector().size(), 2u);
    EXPECT_EQ(v.asValueVector()[1].asInt(), 2);

    Value m(ValueMap{{"inner", Value(ValueMap{{"k", Value(9)}})}});
    m = m.asValueMap()["inner"];
    EXPECT_EQ(m.asValueMap().at("k").asInt(), 9);

    Value s = vectorOf({Value("kept")});
    // The moved-from element lives in s's vector; the move must take it before that vector is
    // released.
    s = std::move(s.asValueVector()[0]);
    EXPECT_EQ(s.asString(), "kept");
}

TEST(Value, ContainerAccessOnOtherTypes)
{
    // Const access to a container of the wrong type returns a shared empty container instead of
    // converting the value; the address check proves it is the ValueMapNull object.
    const Value text("abc");
    EXPECT_TRUE(text.asValueVector().empty());
    EXPECT_TRUE(text.asValueMap().empty());
    EXPECT_TRUE(text.asIntKeyMap().empty());
    EXPECT_EQ(&text.asValueMap(), &ValueMapNull);

    Value none;
    // Non-const access on a NONE value turns it into that container type, so the push lands in a
    // new vector.
    none.asValueVector().push_back(Value(1));
    EXPECT_EQ(none.getType(), Value::Type::VECTOR);
    EXPECT_EQ(none.asValueVector().size(), 1u);

    Value fresh;
    // A reset to MAP makes a fresh map with a maximum load factor of 1.0; resetting to the type it
    // already has keeps the entries.
    fresh.reset(Value::Type::MAP);
    EXPECT_FLOAT_EQ(fresh.asValueMap().max_load_factor(), 1.0f);
    fresh.reset(Value::Type::MAP); // same type: the payload stays
    fresh.asValueMap()["k"] = Value(1);
    fresh.reset(Value::Type::MAP);
    EXPECT_EQ(fresh.asValueMap().size(), 1u);
    fresh.clear();
    EXPECT_EQ(fresh.getType(), Value::Type::NONE);
}

// Copies the text without its terminating NUL into malloc'd memory, the kind of buffer that
// Data::fastSet adopts and later frees.
unsigned char* mallocBytes(const char* text)
{
    auto* bytes = static_cast<unsigned char*>(std::malloc(std::strlen(text)));
    std::memcpy(bytes, text, std::strlen(text));
    return bytes;
}

TEST(Data, OwnsCopiesAndHandsOverItsBytes)
{
    Data data;
    EXPECT_TRUE(data.isNull());
    // Copying zero bytes stores nothing, so the bytes pointer stays null.
    data.copy(reinterpret_cast<const unsigned char*>("abc"), 0);
    EXPECT_EQ(data.getBytes(), nullptr);

    data.copy(reinterpret_cast<const unsigned char*>("abcd"), 4);
    // The copy constructor allocates its own buffer, so the pointers differ while the contents
    // match.
    Data copy(data);
    ASSERT_EQ(copy.getSize(), 4);
    EXPECT_NE(copy.getBytes(), data.getBytes());
    EXPECT_EQ(std::memcmp(copy.getBytes(), "abcd", 4), 0);

    // Copying a part of its own buffer.
    data.copy(data.getBytes() + 1, 2);
    ASSERT_EQ(data.getSize(), 2);
    EXPECT_EQ(std::memcmp(data.getBytes(), "bc", 2), 0);

    // Moving hands the buffer over and leaves the source with a null pointer and size 0.
    Data moved(std::move(copy));
    EXPECT_EQ(copy.getBytes(), nullptr);
    EXPECT_EQ(copy.getSize(), 0);
    EXPECT_EQ(moved.getSize(), 4);

    data = std::move(moved);
    EXPECT_TRUE(moved.isNull());
    EXPECT_EQ(std::memcmp(data.getBytes(), "abcd", 4), 0);

    Data adopted;
    // Adopted with size 0: the pointer is kept but isNull reports true, so isNull depends on the
    // size, not on the pointer.
    adopted.fastSet(mallocBytes("xy"), 0);
    EXPECT_NE(adopted.getBytes(), nullptr);
    EXPECT_TRUE(adopted.isNull());
    adopted.fastSet(mallocBytes("xyz"), 3); // the first buffer is freed, not leaked
    EXPECT_EQ(adopted.getSize(), 3);
    adopted.clear();
    EXPECT_TRUE(adopted.isNull());
    EXPECT_TRUE(Data::Null.isNull());
}

} // namespace
} // namespace e2d
