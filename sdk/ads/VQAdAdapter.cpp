/*
 * Adapter classes form a chain of superclass pointers. isKindOfClass asks the adapter for its
 * class and walks up that chain comparing addresses. allocate defers to the stored allocator, and
 * shortName strips the three kind prefixes.
 */
#include "sdk/ads/VQAdAdapter.h"

VQAdapterClass::VQAdapterClass(std::string name, int type, Allocator allocate, const VQAdapterClass* superclass)
    : _name(std::move(name)), _type(type), _allocate(std::move(allocate)), _superclass(superclass)
{
}

bool VQAdapterClass::isSubclassOf(const VQAdapterClass& other) const
{
    // The loop compares addresses, not names, and stops at the root, whose superclass is null.
    for (const VQAdapterClass* cls = this; cls; cls = cls->_superclass) {
        if (cls == &other) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<VQAdAdapter> VQAdapterClass::allocate() const
{
    return _allocate ? _allocate() : nullptr;
}

std::string VQAdapterClass::shortName() const
{
    std::string name = _name;
    for (const char* prefix : {"VQAdVideoAdapter", "VQAdInstlAdapter", "VQAdBannerAdapter"}) {
        name = removingOccurrences(name, prefix);
    }
    return name;
}

bool VQAdAdapter::isKindOfClass(const VQAdapterClass& adapterClass) const
{
    return this->adapterClass().isSubclassOf(adapterClass);
}

std::string removingOccurrences(std::string text, const std::string& part)
{
    // An empty part would match at every position without shrinking the text, so the loop would
    // never end.
    if (part.empty()) {
        return text;
    }
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
    return text;
}
