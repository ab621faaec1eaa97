/*
 * Implements Value as a tag (_type) plus a union (_field) that holds scalars inline and a
 * heap-owned string or container by pointer. Every constructor first runs the default one, so the
 * union is zeroed, then fills the member and sets the tag. clear() frees the owned payload and
 * reset() swaps in a fresh empty one, and both assignments build on them. The as* conversions
 * switch on the tag, and visit() recurses through nested containers to produce the description
 * text.
 */
#include "engine/core/Value.h"

#include "engine/core/Utils.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <sstream>

namespace e2d {

namespace {

constexpr int kFloatDigits = 7;   // digits after the point in asString of a FLOAT
constexpr int kDoubleDigits = 16; // ... of a DOUBLE

// C atoi without its undefined overflow: out-of-range text clamps.
int parseInt(const char* text)
{
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

bool holdsContainer(Value::Type type)
{
    return type == Value::Type::VECTOR || type == Value::Type::MAP ||
           type == Value::Type::INT_KEY_MAP;
}

std::string tabs(int depth)
{
    return std::string(static_cast<size_t>(depth), '\t');
}

} // namespace

const ValueVector ValueVectorNull;
const ValueMap ValueMapNull;
const ValueMapIntKey ValueMapIntKeyNull;
const Value Value::Null;

// Zeroing the whole union leaves the pointer members null and every scalar 0, so a NONE value
// converts to 0, false or empty.
Value::Value() : _type(Type::NONE)
{
    std::memset(&_field, 0, sizeof(_field));
}

Value::Value(int v) : Value()
{
    _field.intVal = v;
    _type = Type::INTEGER;
}

Value::Value(float v) : Value()
{
    _field.floatVal = v;
    _type = Type::FLOAT;
}

Value::Value(double v) : Value()
{
    _field.doubleVal = v;
    _type = Type::DOUBLE;
}

Value::Value(bool v) : Value()
{
    _field.boolVal = v;
    _type = Type::BOOLEAN;
}

Value::Value(const char* v) : Value()
{
    _field.strVal = new std::string(v ? v : "");
    _type = Type::STRING;
}

Value::Value(const std::string& v) : Value()
{
    _field.strVal = new std::string(v);
    _type = Type::STRING;
}

Value::Value(const ValueVector& v) : Value()
{
    _field.vectorVal = new ValueVector(v);
    _type = Type::VECTOR;
}

Value::Value(const ValueMap& v) : Value()
{
    _field.mapVal = new ValueMap(v);
    // The copy keeps the source map's max_load_factor rather than the 1.0 that reset() gives a
    // fresh map.
    _field.mapVal->max_load_factor(v.max_load_factor());
    _type = Type::MAP;
}

Value::Value(ValueMap&& v) : Value()
{
    _field.mapVal = new ValueMap(std::move(v));
    // Leaves the moved-from map in a known empty state, whatever the move left behind.
    v.clear();
    _type = Type::MAP;
}

Value::Value(const Value& other) : Value()
{
    *this = other;
}

Value::Value(Value&& other) noexcept : Value()
{
    *this = std::move(other);
}

Value::~Value()
{
    clear();
}

Value& Value::operator=(const Value& other)
{
    if (this == &other) {
        return *this;
    }
    // Turning a container into another type would free it before reading `other`. Copying first
    // and then moving covers a Value that assigns one of its own elements to itself.
    if (holdsContainer(_type) && other._type != _type) {
        // `other` may live inside the container about to be released.
        Value copy(other);
        return *this = std::move(copy);
    }
    // Only changes anything when the types differ, so a container assigned onto one of the same
    // type keeps its own container object.
    reset(other._type);
    // Containers are copied whole before the held one is replaced, for the
    // same reason; the held container object itself stays.
    switch (other._type) {
    case Type::STRING:
        *_field.strVal = *other._field.strVal;
        break;
    case Type::VECTOR:
        *_field.vectorVal = ValueVector(*other._field.vectorVal);
        break;
    case Type::MAP:
        *_field.mapVal = ValueMap(*other._field.mapVal); // keeps the load factor
        break;
    case Type::INT_KEY_MAP:
        *_field.intKeyMapVal = ValueMapIntKey(*other._field.intKeyMapVal);
        break;
    default:
        _field = other._field; // NONE and the scalars
        break;
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this == &other) {
        return *this;
    }
    // Detach the payload before clearing: `other` may live inside this
    // Value's own container.
    auto field = other._field;
    Type type = other._type;
    // Zeroing the source and tagging it NONE means its destructor frees nothing, so the detached
    // payload has one owner.
    std::memset(&other._field, 0, sizeof(other._field));
    other._type = Type::NONE;
    clear();
    _field = field;
    _type = type;
    return *this;
}

void Value::reset(Type type)
{
    // Same type: the payload, including any container contents, is kept as it is.
    if (_type == type) {
        return;
    }
    clear();
    switch (type) {
    case Type::STRING:
        _field.strVal = new std::string();
        break;
    case Type::VECTOR:
        _field.vectorVal = new ValueVector();
        break;
    case Type::MAP:
        _field.mapVal = new ValueMap();
        // New maps start with a max_load_factor of 1.0.
        _field.mapVal->max_load_factor(1.0f);
        break;
    case Type::INT_KEY_MAP:
        _field.intKeyMapVal = new ValueMapIntKey();
        _field.intKeyMapVal->max_load_factor(1.0f);
        break;
    default:
        break;
    }
    _type = type;
}

void Value::clear()
{
    switch (_type) {
    case Type::STRING:
        delete _field.strVal;
        break;
    case Type::VECTOR:
        delete _field.vectorVal;
        break;
    case Type::MAP:
        delete _field.mapVal;
        break;
    case Type::INT_KEY_MAP:
        delete _field.intKeyMapVal;
        break;
    default:
        break;
    }
    // Zeroing after the delete stops a later clear() or destructor from freeing the same pointer
    // twice.
    std::memset(&_field, 0, sizeof(_field));
    _type = Type::NONE;
}

unsigned char Value::asByte() const
{
    // A byte answers itself; everything else keeps the low 8 bits of asInt.
    return static_cast<unsigned char>(asInt());
}

int Value::asInt() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return _field.intVal;
    case Type::FLOAT:
        // Float and double go through truncateToInt, so 2.9 gives 2, -2.9 gives -2, NaN gives 0
        // and out-of-range values clamp to INT_MIN or INT_MAX.
        return utils::truncateToInt(_field.floatVal);
    case Type::DOUBLE:
        return utils::truncateToInt(_field.doubleVal);
    case Type::BOOLEAN:
        return _field.boolVal ? 1 : 0;
    case Type::STRING:
        // parseInt reads leading decimal digits: "42abc" gives 42 and text without a number gives
        // 0.
        return parseInt(_field.strVal->c_str());
    default:
        return 0;
    }
}

float Value::asFloat() const
{
    if (_type == Type::FLOAT) {
        return _field.floatVal;
    }
    // Only a FLOAT is returned without going through double; the other types take asDouble's
    // result narrowed to float.
    return static_cast<float>(asDouble());
}

double Value::asDouble() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal;
    case Type::INTEGER:
        return _field.intVal;
    case Type::FLOAT:
        return _field.floatVal;
    case Type::DOUBLE:
        return _field.doubleVal;
    case Type::BOOLEAN:
        return _field.boolVal ? 1.0 : 0.0;
    case Type::STRING:
        // String text is parsed by utils::atof, which keeps at most 7 digits after the point.
        return utils::atof(_field.strVal->c_str());
    default:
        return 0.0;
    }
}

bool Value::asBool() const
{
    switch (_type) {
    case Type::BYTE:
        return _field.byteVal != 0;
    case Type::INTEGER:
        return _field.intVal != 0;
    case Type::FLOAT:
        return _field.floatVal != 0.0f;
    case Type::DOUBLE:
        return _field.doubleVal != 0.0;
    case Type::BOOLEAN:
        return _field.boolVal;
    case Type::STRING:
        // Only the exact texts "0" and "false" are false; "", "no" and "FALSE" all give true.
        return *_field.strVal != "0" && *_field.strVal != "false";
    default:
        return false;
    }
}

std::string Value::asString() const
{
    std::ostringstream out;
    switch (_type) {
    case Type::BYTE:
        // A byte becomes a one-character string holding that byte, not its decimal digits.
        return std::string(1, static_cast<char>(_field.byteVal));
    case Type::INTEGER:
        out << _field.intVal;
        break;
    case Type::FLOAT:
        // Fixed notation always prints exactly 7 digits after the point for a FLOAT (1.5f gives
        // "1.5000000") and 16 for a DOUBLE.
        out << std::fixed << std::setprecision(kFloatDigits) << _field.floatVal;
        break;
    case Type::DOUBLE:
        out << std::fixed << std::setprecision(kDoubleDigits) << _field.doubleVal;
        break;
    case Type::BOOLEAN:
        return _field.boolVal ? "true" : "false";
    case Type::STRING:
        return *_field.strVal;
    default:
        return std::string();
    }
    return out.str();
}

ValueVector& Value::asValueVector()
{
    reset(Type::VECTOR);
    return *_field.vectorVal;
}

const ValueVector& Value::asValueVector() const
{
    // Returns a reference to the shared empty constant instead of turning the Value into a vector,
    // so a const read never changes the Value.
    return _type == Type::VECTOR ? *_field.vectorVal : ValueVectorNull;
}

ValueMap& Value::asValueMap()
{
    reset(Type::MAP);
    return *_field.mapVal;
}

const ValueMap& Value::asValueMap() const
{
    return _type == Type::MAP ? *_field.mapVal : ValueMapNull;
}

ValueMapIntKey& Value::asIntKeyMap()
{
    reset(Type::INT_KEY_MAP);
    return *_field.intKeyMapVal;
}

const ValueMapIntKey& Value::asIntKeyMap() const
{
    return _type == Type::INT_KEY_MAP ? *_field.intKeyMapVal : ValueMapIntKeyNull;
}

std::string Value::getDescription() const
{
    // The leading newline is the only difference from a plain visit at depth 0.
    return "\n" + visit(*this, 0);
}

std::string Value::visit(const Value& v, int depth)
{
    std::string out;
    // Containers nested in a container start on the line after their key.
    auto open = [&](const char* bracket) {
        // At depth 0 the bracket starts the text; deeper down the key and ": " were already
        // written on the current line, so the bracket moves to the next line.
        if (depth > 0) {
            out += "\n";
        }
        out += tabs(depth) + bracket + "\n";
    };
    auto entry = [&](const std::string& key, const Value& element) {
        out += tabs(depth + 1) + key + ": " + visit(element, depth + 1);
    };
    switch (v._type) {
    case Type::VECTOR: {
        open("[");
        int index = 0;
        for (const Value& element : *v._field.vectorVal) {
            entry(std::to_string(index++), element);
        }
        out += tabs(depth) + "]\n";
        break;
    }
    case Type::MAP:
        open("{");
        // Map entries print in the map's iteration order, which the unordered map does not fix, so
        // two equal maps may print differently.
        for (const auto& [key, element] : *v._field.mapVal) {
            entry(key, element);
        }
        out += tabs(depth) + "}\n";
        break;
    case Type::INT_KEY_MAP:
        open("{");
        for (const auto& [key, element] : *v._field.intKeyMapVal) {
            entry(std::to_string(key), element);
        }
        out += tabs(depth) + "}\n";
        break;
    default:
        out = v.asString() + "\n";
        break;
    }
    return out;
}

} // namespace e2d
