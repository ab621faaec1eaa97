/*
 * Reads property lists into Value trees and writes Value maps and vectors back out as XML property
 * lists. parse hands binary input to BinaryPropertyList and parses everything else with tinyxml2.
 * It steps past an optional plist wrapper to a root dict or array and walks it recursively through
 * readValue, readDict and readArray, dropping elements that have no Value form. write wraps the
 * container in a Value and prints it through writeValue and writeDict under the XML declaration
 * and plist doctype, with indentation capped by ShallowIndentPrinter.
 */
#include "engine/platform/linux/PropertyList.h"

#include "engine/platform/linux/BinaryPropertyList.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace e2d {
namespace PropertyList {

namespace {

using tinyxml2::XMLElement;

const char* textOf(const XMLElement* e)
{
    const char* text = e->GetText();
    // An element with no text, such as <string/> or <key/>, reads as the empty string.
    return text ? text : "";
}

// Integers wider than 32 bits keep their low 32 bits.
int parseInteger(const char* text)
{
    // The sign is checked on the first non-blank character, so blanks are skipped here before
    // choosing strtoll or strtoull.
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') {
        ++text;
    }
    // Worked example: "-1" gives all 64 bits set and returns -1, while "4294967297" (2^32 + 1)
    // keeps its low 32 bits and returns 1.
    uint64_t bits = (*text == '-') ? static_cast<uint64_t>(std::strtoll(text, nullptr, 10))
                                   : static_cast<uint64_t>(std::strtoull(text, nullptr, 10));
    return static_cast<int>(static_cast<uint32_t>(bits));
}

bool readValue(const XMLElement* e, Value& out);

void readDict(const XMLElement* dict, ValueMap& map)
{
    for (const XMLElement* key = dict->FirstChildElement(); key; key = key->NextSiblingElement()) {
        // Stray non-key children at a key's position are stepped over one at a time.
        if (std::strcmp(key->Name(), "key") != 0) {
            continue;
        }
        const XMLElement* valueElement = key->NextSiblingElement();
        if (!valueElement) {
            // A trailing key with no following element ends the dict.
            break;
        }
        Value value;
        if (readValue(valueElement, value)) {
            // A repeated key replaces the earlier value. A key whose value has no Value form is
            // left out of the map entirely.
            map[textOf(key)] = std::move(value);
        }
        // Moving the cursor onto the value element makes the loop's next step land on the element
        // after it, so a value is never read as a key.
        key = valueElement;
    }
}

void readArray(const XMLElement* array, ValueVector& vector)
{
    for (const XMLElement* e = array->FirstChildElement(); e; e = e->NextSiblingElement()) {
        Value value;
        if (readValue(e, value)) {
            // Dropped elements shift the later ones down, so indices can differ from the
            // document's element positions.
            vector.push_back(std::move(value));
        }
    }
}

// False for element kinds that have no Value form (date, data, unknown).
bool readValue(const XMLElement* e, Value& out)
{
    const char* name = e->Name();
    if (std::strcmp(name, "string") == 0) {
        out = Value(textOf(e));
    } else if (std::strcmp(name, "true") == 0) {
        out = Value(true);
    } else if (std::strcmp(name, "false") == 0) {
        out = Value(false);
    } else if (std::strcmp(name, "integer") == 0) {
        out = Value(parseInteger(textOf(e)));
    } else if (std::strcmp(name, "real") == 0) {
        // Text that strtod cannot parse yields 0.0 rather than an error.
        out = Value(std::strtod(textOf(e), nullptr));
    } else if (std::strcmp(name, "dict") == 0) {
        // The type is set first so that asValueMap returns the container inside `out`, which
        // readDict fills in place.
        out.reset(Value::Type::MAP);
        readDict(e, out.asValueMap());
    } else if (std::strcmp(name, "array") == 0) {
        out.reset(Value::Type::VECTOR);
        readArray(e, out.asValueVector());
    } else {
        return false;
    }
    return true;
}

void writeValue(tinyxml2::XMLPrinter& printer, const Value& value);

void writeDict(tinyxml2::XMLPrinter& printer, const ValueMap& map)
{
    std::vector<const ValueMap::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) {
        entries.push_back(&entry);
    }
    // Sorting by key makes the output the same whatever order the map iterates in.
    std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
    printer.OpenElement("dict");
    for (const auto* entry : entries) {
        switch (entry->second.getType()) {
        case Value::Type::NONE:
        case Value::Type::BYTE:
        case Value::Type::INT_KEY_MAP:
            // The key is skipped along with its value, so no key is written without a value after
            // it.
            continue; // no property-list form
        default:
            break;
        }
        printer.OpenElement("key");
        printer.PushText(entry->first.c_str());
        printer.CloseElement();
        writeValue(printer, entry->second);
    }
    printer.CloseElement();
}

void writeValue(tinyxml2::XMLPrinter& printer, const Value& value)
{
    char number[64];
    switch (value.getType()) {
    case Value::Type::INTEGER:
        printer.OpenElement("integer");
        printer.PushText(value.asInt());
        printer.CloseElement();
        break;
    case Value::Type::FLOAT:
        // Nine significant digits are enough to round-trip a float, and seventeen are enough for a
        // double.
        std::snprintf(number, sizeof(number), "%.9g", static_cast<double>(value.asFloat()));
        printer.OpenElement("real");
        printer.PushText(number);
        printer.CloseElement();
        break;
    case Value::Type::DOUBLE:
        std::snprintf(number, sizeof(number), "%.17g", value.asDouble());
        printer.OpenElement("real");
        printer.PushText(number);
        printer.CloseElement();
        break;
    case Value::Type::BOOLEAN:
        printer.OpenElement(value.asBool() ? "true" : "false");
        printer.CloseElement();
        break;
    case Value::Type::STRING:
        printer.OpenElement("string");
        printer.PushText(value.asString().c_str());
        printer.CloseElement();
        break;
    case Value::Type::MAP:
        writeDict(printer, value.asValueMap());
        break;
    case Value::Type::VECTOR:
        printer.OpenElement("array");
        for (const Value& element : value.asValueVector()) {
            writeValue(printer, element);
        }
        printer.CloseElement();
        break;
    case Value::Type::NONE:
    case Value::Type::BYTE:
    case Value::Type::INT_KEY_MAP:
        // Inside an array these values vanish without a trace. The root cannot be one of them,
        // since write only takes maps and vectors.
        break; // left out
    }
}

} // namespace

bool parse(const char* data, size_t length, Value& root, std::string& error)
{
    // Cleared first, so every failure leaves root empty.
    root.clear();
    if (!data || length == 0) {
        error = "no data";
        return false;
    }
    if (BinaryPropertyList::isBinary(data, length)) {
        return BinaryPropertyList::parse(data, length, root, error);
    }
    tinyxml2::XMLDocument document;
    if (document.Parse(data, length) != tinyxml2::XML_SUCCESS) {
        error = std::string("not well-formed XML: ") + document.ErrorStr();
        return false;
    }
    const XMLElement* top = document.RootElement();
    // The plist wrapper is optional: a bare dict or array at the top is accepted too.
    if (top && std::strcmp(top->Name(), "plist") == 0) {
        top = top->FirstChildElement();
    }
    if (!top || (std::strcmp(top->Name(), "dict") != 0 && std::strcmp(top->Name(), "array") != 0)) {
        error = "no root dict or array";
        return false;
    }
    // The result is ignored because a dict or array always reads successfully.
    readValue(top, root);
    return true;
}

namespace {

// Indents nested elements like tinyxml2's printer, but no deeper than a few
// levels: deeply nested lists stay readable without the indentation growing
// with the square of their depth.
class ShallowIndentPrinter : public tinyxml2::XMLPrinter {
public:
    static constexpr int kMaxIndentLevels = 8;

    // An element nested 12 deep is indented the same as one nested 8 deep.
    void PrintSpace(int depth) override { XMLPrinter::PrintSpace(std::min(depth, kMaxIndentLevels)); }
};

} // namespace

static std::string writeDocument(const Value& root)
{
    ShallowIndentPrinter printer;
    printer.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
    printer.PushUnknown(
        "DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\"");
    printer.OpenElement("plist");
    printer.PushAttribute("version", "1.0");
    writeValue(printer, root);
    printer.CloseElement();
    // CStrSize counts the terminating NUL, which the string leaves out.
    return std::string(printer.CStr(), printer.CStrSize() - 1);
}

std::string write(const ValueMap& dict)
{
    return writeDocument(Value(dict));
}

std::string write(const ValueVector& array)
{
    return writeDocument(Value(array));
}

} // namespace PropertyList
} // namespace e2d
