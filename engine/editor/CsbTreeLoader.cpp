/*
 * Binds the binary JSON tree to a buffer and decodes its records. readBinaryBuffer reads the
 * header's five fields, points _body at the stored bytes or inflates a compressed body into its
 * own allocation, then checkTree walks every reachable node once, checking each offset and index
 * against the body before _root is set. The node accessors and the loader's objectDesc,
 * attribDesc, text and node then compute addresses with no bounds checks, relying on that walk, so
 * they serve only nodes of a bound loader. unbind releases an owned body and returns the loader to
 * its empty state.
 */
#include "engine/editor/CsbTreeLoader.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/Log.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace editor {
namespace {

// Header fields.
constexpr size_t kBodySizeAt = 64;
// Byte positions in the 88-byte header of little-endian 32-bit fields; bytes 72-75 are not read.
constexpr size_t kCompressedSizeAt = 68;
constexpr size_t kAttributeAreaAt = 76;
constexpr size_t kNodeAreaAt = 80;
constexpr size_t kStringAreaAt = 84;

// The record classes are plain byte arrays, so their sizes are the on-file record sizes and a
// pointer cast into the body covers exactly one record.
constexpr size_t kNodeSize = sizeof(CsbTreeNode);
constexpr size_t kObjectDescSize = sizeof(CsbTreeObjectDesc);
constexpr size_t kAttribDescSize = sizeof(CsbTreeAttribDesc);
static_assert(kNodeSize == 16 && kObjectDescSize == 12 && kAttribDescSize == 8, "record sizes are the file's");

// A boolean's text: false when it starts with '0'.
int booleanType(const char* text)
{
    // Only the first character counts: "0" and "0.5" read as false, "1", "false" and "" as true.
    return text[0] == '0' ? kCsbTreeFalse : kCsbTreeTrue;
}

} // namespace

// Bytes 0-3 of an object descriptor are not read here; the name and first-key offsets sit at bytes
// 4 and 8.
uint32_t CsbTreeObjectDesc::nameOffset() const
{
    return e2d::readLE32(_bytes + 4);
}

uint32_t CsbTreeObjectDesc::attributeOffset() const
{
    return e2d::readLE32(_bytes + 8);
}

uint32_t CsbTreeAttribDesc::nameOffset() const
{
    return e2d::readLE32(_bytes + 4);
}

// Node layout: bytes 0-1 object index, 2-3 key index (both signed, negative meaning none), byte 4
// child count or type code, 8-11 value text offset, 12-15 child or name offset.
int16_t CsbTreeNode::objectIndex() const
{
    return static_cast<int16_t>(e2d::readLE16(_bytes));
}

int16_t CsbTreeNode::attributeIndex() const
{
    return static_cast<int16_t>(e2d::readLE16(_bytes + 2));
}

uint32_t CsbTreeNode::valueOffset() const
{
    return e2d::readLE32(_bytes + 8);
}

uint32_t CsbTreeNode::childOffset() const
{
    return e2d::readLE32(_bytes + 12);
}

int CsbTreeNode::getType(const CsbTreeLoader* loader) const
{
    const int object = objectIndex();
    const int attribute = attributeIndex();
    if (object >= 0) {
        if (attribute < 0) {
            return kCsbTreeObject;
        }
        // The type letter maps onto CsbTreeType by distance from 'N': 'S' gives 5 (string), 'O'
        // gives 1 (false), which is then replaced by the text's own verdict.
        const int type = loader->attribDesc(loader->objectDesc(object), attribute)->typeLetter() - 'N';
        return type == kCsbTreeFalse || type == kCsbTreeTrue ? booleanType(loader->text(valueOffset())) : type;
    }
    if (attribute < 0) {
        return kCsbTreeArray;
    }
    // A plain value has no key descriptor, so its type code is stored in the child count byte
    // instead.
    const int type = childCountByte();
    return type == kCsbTreeFalse || type == kCsbTreeTrue ? booleanType(loader->text(valueOffset())) : type;
}

const char* CsbTreeNode::getName(const CsbTreeLoader* loader) const
{
    const int object = objectIndex();
    const int attribute = attributeIndex();
    if (object >= 0) {
        const CsbTreeObjectDesc* desc = loader->objectDesc(object);
        if (attribute >= 0) {
            return loader->text(loader->attribDesc(desc, attribute)->nameOffset());
        }
        const char* value = loader->text(valueOffset());
        // An object node with an empty value text falls back to its shape's name.
        return value[0] != '\0' ? value : loader->text(desc->nameOffset());
    }
    if (attribute >= 0) {
        return loader->text(childOffset());
    }
    return loader->text(valueOffset());
}

const char* CsbTreeNode::getValue(const CsbTreeLoader* loader) const
{
    const char* value = loader->text(valueOffset());
    // getType is evaluated only when the text is exactly "null", so other values skip the type
    // lookup.
    if (std::strcmp(value, "null") == 0 && getType(loader) == kCsbTreeString) {
        return "";
    }
    return value;
}

int CsbTreeNode::getChildNum() const
{
    // A plain value's child count byte holds its type, so it must not be read as a count.
    return isPlainValue() ? 0 : childCountByte();
}

const CsbTreeNode* CsbTreeNode::getChildArray(const CsbTreeLoader* loader) const
{
    // Children sit back to back in the node area, starting at childOffset; a count of 0 gives null
    // rather than a pointer to an unchecked slot.
    return getChildNum() > 0 ? loader->node(childOffset()) : nullptr;
}

CsbTreeLoader::~CsbTreeLoader()
{
    unbind();
}

// Only an inflated body was allocated here; a stored body belongs to the caller and is never
// freed.
void CsbTreeLoader::unbind()
{
    if (_ownsBody) {
        std::free(const_cast<uint8_t*>(_body));
    }
    _root = nullptr;
    _body = nullptr;
    _bodySize = 0;
    _ownsBody = false;
}

bool CsbTreeLoader::readBinaryBuffer(const char* buffer, size_t length, size_t maxBodyBytes)
{
    // A second call while bound ignores the new buffer entirely.
    if (_root) {
        return true;
    }
    if (!buffer || length < kHeaderSize) {
        e2d::log("CsbTreeLoader: %zu bytes are too few for a binary tree header", buffer ? length : 0);
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
    // bodySize is used only for a compressed body; a stored body's size is whatever follows the
    // header.
    const uint32_t bodySize = e2d::readLE32(bytes + kBodySizeAt);
    const uint32_t compressedSize = e2d::readLE32(bytes + kCompressedSizeAt);
    _attributeAreaOffset = e2d::readLE32(bytes + kAttributeAreaAt);
    _nodeAreaOffset = e2d::readLE32(bytes + kNodeAreaAt);
    _stringAreaOffset = e2d::readLE32(bytes + kStringAreaAt);

    if (compressedSize == 0) {
        _body = bytes + kHeaderSize;
        _bodySize = length - kHeaderSize;
    } else {
        // length is at least kHeaderSize here, so the subtraction cannot wrap.
        if (compressedSize > length - kHeaderSize) {
            e2d::log("CsbTreeLoader: the compressed body (%u bytes) runs past the buffer (%zu bytes)",
                     compressedSize, length);
            unbind();
            return false;
        }
        // Checked before malloc so a header claiming a huge body allocates nothing.
        if (bodySize == 0 || bodySize > maxBodyBytes) {
            e2d::log("CsbTreeLoader: a body of %u bytes is refused (the bound is %zu bytes)", bodySize, maxBodyBytes);
            unbind();
            return false;
        }
        auto* body = static_cast<uint8_t*>(std::malloc(bodySize));
        if (!body) {
            e2d::log("CsbTreeLoader: no memory for a body of %u bytes", bodySize);
            unbind();
            return false;
        }
        // uncompress overwrites inflated with the bytes actually produced, so a stream that ends
        // early is caught below even when zlib reports success.
        uLongf inflated = bodySize;
        const int result = uncompress(body, &inflated, bytes + kHeaderSize, compressedSize);
        // Ownership is recorded before the result is checked so that unbind frees the allocation
        // on failure.
        _body = body;
        _bodySize = bodySize;
        _ownsBody = true;
        if (result != Z_OK || inflated != bodySize) {
            e2d::log("CsbTreeLoader: the body does not inflate to its %u bytes (zlib %d)", bodySize, result);
            unbind();
            return false;
        }
    }

    if (!checkTree()) {
        unbind();
        return false;
    }
    return true;
}

bool CsbTreeLoader::checkText(uint64_t stringOffset) const
{
    // The sum is taken in 64 bits, so a large offset cannot wrap past the limit.
    return _stringAreaOffset + stringOffset < _textLimit;
}

bool CsbTreeLoader::checkTree()
{
    _textLimit = 0;
    // Finds the last zero byte. For a 100-byte body whose last zero is at index 97, _textLimit
    // becomes 98; with the string area at 40, offset 57 passes (40 + 57 = 97) and offset 58 fails,
    // since its text would run off the end unterminated.
    for (size_t i = _bodySize; i > 0; --i) {
        if (_body[i - 1] == 0) {
            _textLimit = i;
            break;
        }
    }
    // The root sits at node-area offset 0, so at least one whole node must fit.
    if (static_cast<uint64_t>(_nodeAreaOffset) + kNodeSize > _bodySize) {
        e2d::log("CsbTreeLoader: the node area (offset %u) lies outside the body (%zu bytes)", _nodeAreaOffset,
                 _bodySize);
        return false;
    }

    // Every node is checked once; reaching one twice means the children
    // overlap or loop, which no tree does.
    const size_t nodeSlots = (_bodySize - _nodeAreaOffset) / kNodeSize;
    // One flag per node slot; marking the root first means no child list may point back to it.
    std::vector<bool> reached(nodeSlots, false);
    struct Pending {
        uint32_t offset;
        int depth;
    };
    std::vector<Pending> pending{{0, 1}};
    reached[0] = true;
    auto fail = [](const char* what, uint32_t offset) {
        e2d::log("CsbTreeLoader: the node at node-area offset %u has %s", offset, what);
        return false;
    };
    while (!pending.empty()) {
        const auto [offset, depth] = pending.back();
        pending.pop_back();
        const CsbTreeNode* current = node(offset);
        if (!checkText(current->valueOffset())) {
            return fail("a value outside the string area", offset);
        }
        const int object = current->objectIndex();
        const int attribute = current->attributeIndex();
        if (object >= 0) {
            // Object descriptors start at body offset 0, so index n needs (n + 1) * 12 bytes.
            if ((static_cast<uint64_t>(object) + 1) * kObjectDescSize > _bodySize) {
                return fail("an object descriptor outside the body", offset);
            }
            const CsbTreeObjectDesc* desc = objectDesc(object);
            if (attribute >= 0) {
                const uint64_t at = static_cast<uint64_t>(_attributeAreaOffset) + desc->attributeOffset() +
                                    static_cast<uint64_t>(attribute) * kAttribDescSize;
                // The key descriptor's position adds the attribute area, the object's first-key
                // offset and index * 8, all in 64 bits so no term wraps.
                if (at + kAttribDescSize > _bodySize) {
                    return fail("a key descriptor outside the body", offset);
                }
                const CsbTreeAttribDesc* key = attribDesc(desc, attribute);
                // Letters 'N' to 'T' cover type codes 0 to 6; anything else would yield a type
                // getType cannot name.
                if (key->typeLetter() < 'N' || key->typeLetter() > 'T') {
                    return fail("an unknown type letter", offset);
                }
                if (!checkText(key->nameOffset())) {
                    return fail("a key outside the string area", offset);
                }
            } else if (!checkText(desc->nameOffset())) {
                return fail("an object name outside the string area", offset);
            }
        } else if (attribute >= 0) {
            // A plain value: a type code and a name, no children.
            if (current->childCountByte() > kCsbTreeNumber) {
                // Codes above kCsbTreeNumber are rejected; the continue below skips the child
                // checks because getChildNum treats this node as childless.
                return fail("an unknown type code", offset);
            }
            if (!checkText(current->childOffset())) {
                return fail("a name outside the string area", offset);
            }
            continue;
        }

        const uint32_t count = current->childCountByte();
        if (count == 0) {
            continue;
        }
        // A node at the deepest allowed level may exist but may not have children, so no node lies
        // deeper than kMaxTreeDepth.
        if (depth == kMaxTreeDepth) {
            return fail("children nested too deep", offset);
        }
        const uint32_t first = current->childOffset();
        // Alignment makes first / kNodeSize a slot index, and the bound keeps every child's slot
        // below nodeSlots.
        if (first % kNodeSize != 0 ||
            static_cast<uint64_t>(_nodeAreaOffset) + first + count * kNodeSize > _bodySize) {
            return fail("children outside the node area", offset);
        }
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t child = first + i * static_cast<uint32_t>(kNodeSize);
            // A slot already marked means two parents share it or the lists cycle, either of which
            // would make a recursive walk revisit or loop.
            if (reached[child / kNodeSize]) {
                return fail("children that are not its own", offset);
            }
            reached[child / kNodeSize] = true;
            pending.push_back({child, depth + 1});
        }
    }
    _root = node(0);
    return true;
}

const CsbTreeObjectDesc* CsbTreeLoader::objectDesc(int index) const
{
    // Unchecked: checkTree confirmed each reached index lies inside the body.
    return reinterpret_cast<const CsbTreeObjectDesc*>(_body + static_cast<size_t>(index) * kObjectDescSize);
}

const CsbTreeAttribDesc* CsbTreeLoader::attribDesc(const CsbTreeObjectDesc* object, int index) const
{
    // The address adds three unchecked terms; checkTree confirmed their sum for each reached key.
    return reinterpret_cast<const CsbTreeAttribDesc*>(_body + _attributeAreaOffset + object->attributeOffset() +
                                                   static_cast<size_t>(index) * kAttribDescSize);
}

const char* CsbTreeLoader::text(uint32_t stringOffset) const
{
    return reinterpret_cast<const char*>(_body + _stringAreaOffset + stringOffset);
}

const CsbTreeNode* CsbTreeLoader::node(uint32_t nodeOffset) const
{
    return reinterpret_cast<const CsbTreeNode*>(_body + _nodeAreaOffset + nodeOffset);
}

} // namespace editor
