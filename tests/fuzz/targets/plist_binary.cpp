// A binary property list ("bplist00") into Values, and the result written
// back as XML. A list that reads has a dictionary or an array at its root.
#include "engine/platform/linux/BinaryPropertyList.h"
#include "engine/platform/linux/PropertyList.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    e2d::Value root;
    std::string error;
    if (!e2d::BinaryPropertyList::parse(reinterpret_cast<const char*>(data), size, root, error)) {
        if (error.empty() || root.getType() != e2d::Value::Type::NONE) {
            std::abort();
        }
        return 0;
    }
    if (root.getType() == e2d::Value::Type::MAP) {
        (void)e2d::PropertyList::write(root.asValueMap());
    } else if (root.getType() == e2d::Value::Type::VECTOR) {
        (void)e2d::PropertyList::write(root.asValueVector());
    } else {
        std::abort();
    }
    return 0;
}
