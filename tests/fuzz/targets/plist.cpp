// An XML property list into Values, and the dictionary written back.
#include "engine/platform/linux/PropertyList.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    e2d::Value root;
    std::string error;
    if (e2d::PropertyList::parse(reinterpret_cast<const char*>(data), size, root, error) &&
        root.getType() == e2d::Value::Type::MAP) {
        (void)e2d::PropertyList::write(root.asValueMap());
    }
    return 0;
}
