// The binary tree form of the editor's JSON exports: bound, then every node
// reached from the root read (type, key, value, children), as the widget
// readers do.
#include "engine/editor/CsbTreeLoader.h"

#include <cstdint>
#include <cstring>

namespace {

size_t walk(const editor::CsbTreeLoader& loader, const editor::CsbTreeNode* node, int depth)
{
    size_t sum = static_cast<size_t>(node->getType(&loader));
    if (const char* name = node->getName(&loader)) {
        sum += std::strlen(name);
    }
    if (const char* value = node->getValue(&loader)) {
        sum += std::strlen(value);
    }
    const int count = node->getChildNum();
    const editor::CsbTreeNode* children = node->getChildArray(&loader);
    if (children && depth < editor::CsbTreeLoader::kMaxTreeDepth) {
        for (int i = 0; i < count; ++i) {
            sum += walk(loader, &children[i], depth + 1);
        }
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    editor::CsbTreeLoader loader;
    if (loader.readBinaryBuffer(reinterpret_cast<const char*>(data), size) && loader.getRootNode()) {
        volatile size_t sum = walk(loader, loader.getRootNode(), 1);
        (void)sum;
    }
    return 0;
}
