/*
 * Thin layer over e2d::PropertyList and files::readRegularFile. Reading loads the whole file under
 * the size cap, parses it into a Value and, for the typed readers, checks the root is a map or
 * vector. Writing renders XML and hands it to writeFileAtomically with mode 0600.
 */
#include "host/runtime/PlistFile.h"

#include "engine/platform/linux/AtomicFile.h"
#include "engine/platform/linux/PropertyList.h"
#include "host/runtime/Log.h"
#include "host/runtime/RegularFile.h"

namespace host {
namespace plist {

namespace {

constexpr mode_t kOwnerOnlyFile = 0600;
// Property lists the SDK keeps are small; a larger file is not one of ours.
constexpr size_t kMaxFileBytes = 64 << 20;

} // namespace

bool deserialize(const std::string& text, e2d::Value& root)
{
    std::string error;
    // Reset first, so `root` is NONE whenever false is returned, even after a partial parse.
    root = e2d::Value();
    if (!e2d::PropertyList::parse(text.data(), text.size(), root, error)) {
        root = e2d::Value();
        return false;
    }
    return true;
}

std::string serialize(const e2d::ValueMap& dict)
{
    return e2d::PropertyList::write(dict);
}

bool read(const std::string& path, e2d::Value& root, files::Links links)
{
    root = e2d::Value();
    std::string bytes;
    // Missing and Refused both give false. The missing case is logged nowhere, because
    // readRegularFile stays quiet about it.
    if (files::readRegularFile(path, kMaxFileBytes, bytes, links) != files::ReadStatus::Read) {
        return false;
    }
    std::string error;
    if (!e2d::PropertyList::parse(bytes.data(), bytes.size(), root, error)) {
        root = e2d::Value();
        systemLog("%s is not a property list (%s)", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

bool readDictionary(const std::string& path, e2d::ValueMap& dict, files::Links links)
{
    dict.clear();
    e2d::Value root;
    // A readable file whose root is another type also gives false, with `dict` left cleared.
    if (!read(path, root, links) || root.getType() != e2d::Value::Type::MAP) {
        return false;
    }
    // Moves the map out of `root` instead of copying it.
    dict = std::move(root.asValueMap());
    return true;
}

bool writeDictionary(const std::string& path, const e2d::ValueMap& dict)
{
    return e2d::writeFileAtomically(path, serialize(dict), kOwnerOnlyFile);
}

bool readArray(const std::string& path, e2d::ValueVector& array)
{
    array.clear();
    e2d::Value root;
    // Uses the default `links`, so a link at the name is refused.
    if (!read(path, root) || root.getType() != e2d::Value::Type::VECTOR) {
        return false;
    }
    array = std::move(root.asValueVector());
    return true;
}

bool writeArray(const std::string& path, const e2d::ValueVector& array)
{
    // Writes the array directly, since `serialize` takes only a dictionary.
    return e2d::writeFileAtomically(path, e2d::PropertyList::write(array), kOwnerOnlyFile);
}

} // namespace plist
} // namespace host
