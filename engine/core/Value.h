#pragma once
// Value: the engine's typed variant. Empty, or one byte, int, float, double,
// bool, string, vector of Values, string-keyed map of Values or int-keyed
// map of Values. Property lists, the configuration table and sprite-sheet and
// particle files travel as Values. A plain value type: a Value owns its
// string or container alone; copying copies deeply, moving hands it over.
// One thread at a time; a loader thread builds its own and hands it over.

#include <string>
#include <unordered_map>
#include <vector>

namespace e2d {

class Value;

using ValueVector = std::vector<Value>;
using ValueMap = std::unordered_map<std::string, Value>;
using ValueMapIntKey = std::unordered_map<int, Value>;

extern const ValueVector ValueVectorNull;
extern const ValueMap ValueMapNull;
extern const ValueMapIntKey ValueMapIntKeyNull;

class Value {
public:
    enum class Type {
        NONE = 0,
        BYTE,
        INTEGER,
        FLOAT,
        DOUBLE,
        BOOLEAN,
        STRING,
        VECTOR,
        MAP,
        INT_KEY_MAP,
    };

    // Type NONE.
    static const Value Null;

    Value();
    Value(int v);
    Value(float v);
    Value(double v);
    Value(bool v);
    // A null pointer gives an empty string.
    Value(const char* v);
    Value(const std::string& v);
    Value(const ValueVector& v);
    Value(const ValueMap& v);
    // Takes over the map's storage; the source is left empty.
    Value(ValueMap&& v);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    ~Value();

    // Deep copy; assigning a string onto a string reuses the target's string.
    Value& operator=(const Value& other);
    // The source is left NONE.
    Value& operator=(Value&& other) noexcept;

    Type getType() const { return _type; }

    // Conversions (see the table in Value.cpp): numbers convert between each
    // other, strings parse, containers answer 0 / false / empty.
    unsigned char asByte() const;
    int asInt() const;
    float asFloat() const;
    double asDouble() const;
    bool asBool() const;
    std::string asString() const;

    // The held container. The read-only forms answer the shared empty
    // constant when the Value holds another type; the modifiable forms first
    // turn the Value into an empty container of that type (see reset).
    ValueVector& asValueVector();
    const ValueVector& asValueVector() const;
    ValueMap& asValueMap();
    const ValueMap& asValueMap() const;
    ValueMapIntKey& asIntKeyMap();
    const ValueMapIntKey& asIntKeyMap() const;

    // A newline, then the value as indented text: one line per scalar,
    // containers between [ ] or { } with one TAB per level.
    std::string getDescription() const;

    // Makes the Value hold an empty payload of `type`; does nothing when it
    // already has that type (the payload stays).
    void reset(Type type);
    // Releases the payload; afterwards NONE.
    void clear();

private:
    static std::string visit(const Value& v, int depth);

    union {
        unsigned char byteVal;
        int intVal;
        float floatVal;
        double doubleVal;
        bool boolVal;
        std::string* strVal;
        ValueVector* vectorVal;
        ValueMap* mapVal;
        ValueMapIntKey* intKeyMapVal;
    } _field;
    Type _type;
};

} // namespace e2d
