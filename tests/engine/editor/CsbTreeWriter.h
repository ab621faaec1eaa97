/*
 * Turns a rapidjson value into the bytes of a binary-tree file: an 88-byte header, then a body
 * holding shape descriptors, 8-byte key descriptors, 16-byte nodes and a string area. write()
 * walks the value breadth first with a queue. It reserves consecutive node slots for each
 * container's children before their own turn comes, collects object shapes through shapeOf, and
 * appends each text through addString. assemble() then lays the collected shapes, nodes and
 * strings into the body and fills the header. Each write() clears the previous state, and the
 * public offset fields describe the last file's layout.
 */
#pragma once
// A small writer of the binary-tree form of JSON documents, for the reader
// tests: every JSON value becomes a 16-byte node (children consecutive, laid
// out breadth first with the root in the first slot), every distinct object
// shape (keys and member types) an object descriptor with its key
// descriptors, and every text a zero-terminated string. An object's shape is
// named after its "classname" member, when it has one. Booleans are stored
// as "1" and "0", null as "null".

#include <rapidjson/document.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace editor::test {

class CsbTreeWriter {
public:
    // The header is all zero except the body size at 64, the packed size at 68 when compressed,
    // and the three area offsets at 76, 80 and 84.
    static constexpr size_t kHeaderSize = 88;

    // The file's bytes; the body deflated when `compress` is set.
    std::vector<uint8_t> write(const rapidjson::Value& root, bool compress = false)
    {
        _shapes.clear();
        _shapeIndex.clear();
        _nodes.clear();
        // The string area restarts with a single zero byte so that offset 0 reads as the empty
        // text. Texts are never shared: each later text, repeats included, gets a fresh offset
        // from addString.
        _strings.assign(1, '\0'); // offset 0: the empty text

        // A node slot waiting to be filled. It holds the value that goes there and, for an object
        // member, the index of the enclosing object's shape and the member's position within it.
        struct Pending {
            size_t slot;
            const rapidjson::Value* value;
            int objectIndex; // the shape of the object holding it as a member, or -1
            int keyIndex;
        };
        // The walk is breadth first: the root takes slot 0, and each container pushes its children
        // onto the queue's end while reserving their slots in the same order, so its children
        // occupy consecutive slots. For {"a":1,"b":[true]}, the root is slot 0, a and b are slots
        // 1 and 2, and true is slot 3.
        std::deque<Pending> queue{{0, &root, -1, -1}};
        _nodes.resize(1);
        while (!queue.empty()) {
            const Pending item = queue.front();
            queue.pop_front();
            const rapidjson::Value& value = *item.value;
            Node node;
            // Objects and arrays also get a text, the empty one, appended at a new offset.
            node.valueOffset = addString(textOf(value));
            // It is computed before the branch because both an unnested object's own index and its
            // members' queue entries use it.
            const int ownShape = value.IsObject() ? shapeOf(value) : -1;
            // A member node points at its parent's shape and its key position, even when the
            // member is itself an object. Its own shape reaches only its members.
            if (item.objectIndex >= 0) {
                node.objectIndex = static_cast<int16_t>(item.objectIndex);
                node.attributeIndex = static_cast<int16_t>(item.keyIndex);
            } else if (value.IsObject()) {
                // An object that is the root or an array element names its own shape.
                node.objectIndex = static_cast<int16_t>(ownShape);
            } else if (!value.IsArray()) {
                // A plain value outside any object: its type in the count byte.
                node.attributeIndex = 0;
                // In the example above, the true inside the array gets count 2 and value text "1",
                // and its child offset points at a fresh empty text rather than at a node.
                node.childCount = static_cast<uint8_t>(typeCode(value));
                node.childOffset = addString("");
            }
            // The first child will take the slot at the current end, since children are appended
            // right after it.
            size_t first = _nodes.size();
            if (value.IsObject()) {
                // The count is cast to a byte, so a member or element count above 255 keeps only
                // its low eight bits.
                node.childCount = static_cast<uint8_t>(value.MemberCount());
                int key = 0;
                for (auto m = value.MemberBegin(); m != value.MemberEnd(); ++m, ++key) {
                    queue.push_back({_nodes.size(), &m->value, ownShape, key});
                    _nodes.emplace_back();
                }
            } else if (value.IsArray()) {
                node.childCount = static_cast<uint8_t>(value.Size());
                for (const rapidjson::Value& element : value.GetArray()) {
                    queue.push_back({_nodes.size(), &element, -1, -1});
                    _nodes.emplace_back();
                }
            }
            if (value.IsObject() || value.IsArray()) {
                // The child offset is a byte offset inside the node area, 16 bytes per slot. In
                // the example, the root's children start at slot 1 and give 16, and the array's
                // child at slot 3 gives 48. An empty container stores 0.
                node.childOffset = node.childCount ? static_cast<uint32_t>(first * 16) : 0;
            }
            // The node is built as a local copy and stored by index because emplace_back above may
            // reallocate _nodes, so a reference taken into it earlier could dangle.
            _nodes[item.slot] = node;
        }
        return assemble(compress);
    }

    // Body offsets of the last file written.
    uint32_t attributeAreaOffset = 0;
    // The node area follows the key descriptors, which start at 12 bytes per shape, and the string
    // area follows the nodes at nodeAreaOffset plus 16 per node.
    uint32_t nodeAreaOffset = 0;
    uint32_t stringAreaOffset = 0;

    // Writes the value little-endian into four bytes that must already exist at `at`. The vector
    // is not grown, so at + 4 must not exceed its size.
    static void putLE32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    // Works like putLE32 for two bytes; at + 2 must be within the vector.
    static void putLE16(std::vector<uint8_t>& bytes, size_t at, uint16_t value)
    {
        bytes[at] = static_cast<uint8_t>(value);
        bytes[at + 1] = static_cast<uint8_t>(value >> 8);
    }

private:
    // One tree node before packing. An index of -1 stores as 0xFFFF and means no shape or no key.
    // A node packs as shape index, key index, count byte, three zero bytes, value text offset and
    // child offset.
    struct Node {
        int16_t objectIndex = -1;
        int16_t attributeIndex = -1;
        uint8_t childCount = 0;
        uint32_t valueOffset = 0;
        uint32_t childOffset = 0;
    };
    // One distinct object shape: the text offset of its classname and, for each member in order,
    // the type letter and the key's text offset.
    struct Shape {
        uint32_t nameOffset = 0;
        std::vector<std::pair<char, uint32_t>> keys; // type letter, name offset
    };

    // Returns type codes 0 to 6, with every number falling to 6. shapeOf turns the codes into the
    // letters 'N' to 'T', while a plain value outside an object stores the code itself.
    static int typeCode(const rapidjson::Value& value)
    {
        switch (value.GetType()) {
        case rapidjson::kNullType: return 0;
        case rapidjson::kFalseType: return 1;
        case rapidjson::kTrueType: return 2;
        case rapidjson::kObjectType: return 3;
        case rapidjson::kArrayType: return 4;
        case rapidjson::kStringType: return 5;
        default: return 6;
        }
    }

    // Gives the stored text of a value. Integers that fit in 64 bits are written exactly. Other
    // numbers, such as 2.5 or unsigned values above the int64 range, go through %.9g. Objects and
    // arrays give the empty text.
    static std::string textOf(const rapidjson::Value& value)
    {
        if (value.IsString()) {
            return value.GetString();
        }
        if (value.IsBool()) {
            return value.GetBool() ? "1" : "0";
        }
        if (value.IsNull()) {
            return "null";
        }
        if (value.IsInt64()) {
            return std::to_string(value.GetInt64());
        }
        if (value.IsNumber()) {
            char text[32];
            std::snprintf(text, sizeof text, "%.9g", value.GetDouble());
            return text;
        }
        return "";
    }

    // Appends the text plus its terminator and returns where it starts. With only the initial zero
    // byte present, the first call returns 1.
    uint32_t addString(const std::string& text)
    {
        const auto offset = static_cast<uint32_t>(_strings.size());
        _strings.append(text);
        _strings.push_back('\0');
        return offset;
    }

    // The signature is each key followed by its type letter and a newline, in member order. So
    // {"x":1} and {"x":"1"} differ ("xT" against "xS"), and the same keys in another order give
    // another shape.
    int shapeOf(const rapidjson::Value& object)
    {
        std::string signature;
        for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
            signature += m->name.GetString();
            signature += static_cast<char>('N' + typeCode(m->value));
            signature += '\n';
        }
        // A repeated signature reuses the first shape, name included. Two objects whose classname
        // strings differ but whose keys and types match share the first object's name.
        auto found = _shapeIndex.find(signature);
        if (found != _shapeIndex.end()) {
            return found->second;
        }
        Shape shape;
        auto classname = object.FindMember("classname");
        // Without a string classname member, the name is a fresh empty text.
        shape.nameOffset = addString(classname != object.MemberEnd() && classname->value.IsString()
                                         ? classname->value.GetString()
                                         : "");
        for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) {
            shape.keys.emplace_back(static_cast<char>('N' + typeCode(m->value)), addString(m->name.GetString()));
        }
        _shapes.push_back(shape);
        // Shape indexes follow first appearance in breadth-first order, starting at 0.
        return _shapeIndex[signature] = static_cast<int>(_shapes.size() - 1);
    }

    std::vector<uint8_t> assemble(bool compress)
    {
        // One 12-byte descriptor per shape comes first: the key count, the name text offset, and
        // the byte offset of the shape's first key descriptor within the key area.
        std::vector<uint8_t> body(_shapes.size() * 12);
        attributeAreaOffset = static_cast<uint32_t>(body.size());
        // This is a running byte offset into the key area, 8 bytes per key; two shapes with 2 and
        // 3 keys get 0 and 16.
        uint32_t attributes = 0;
        for (size_t i = 0; i < _shapes.size(); ++i) {
            putLE32(body, i * 12, static_cast<uint32_t>(_shapes[i].keys.size()));
            putLE32(body, i * 12 + 4, _shapes[i].nameOffset);
            putLE32(body, i * 12 + 8, attributes);
            for (const auto& key : _shapes[i].keys) {
                // Each key descriptor is 8 bytes: the type letter, three zero bytes, then the
                // key's text offset.
                body.resize(body.size() + 8);
                body[body.size() - 8] = static_cast<uint8_t>(key.first);
                putLE32(body, body.size() - 4, key.second);
                attributes += 8;
            }
        }
        nodeAreaOffset = static_cast<uint32_t>(body.size());
        for (const Node& node : _nodes) {
            const size_t at = body.size();
            body.resize(at + 16);
            // The -1 defaults wrap to 0xFFFF through the unsigned casts.
            putLE16(body, at, static_cast<uint16_t>(node.objectIndex));
            putLE16(body, at + 2, static_cast<uint16_t>(node.attributeIndex));
            body[at + 4] = node.childCount;
            putLE32(body, at + 8, node.valueOffset);
            putLE32(body, at + 12, node.childOffset);
        }
        stringAreaOffset = static_cast<uint32_t>(body.size());
        body.insert(body.end(), _strings.begin(), _strings.end());

        std::vector<uint8_t> file(kHeaderSize);
        // This is the size of the body before any compression.
        putLE32(file, 64, static_cast<uint32_t>(body.size()));
        putLE32(file, 76, attributeAreaOffset);
        putLE32(file, 80, nodeAreaOffset);
        putLE32(file, 84, stringAreaOffset);
        if (!compress) {
            file.insert(file.end(), body.begin(), body.end());
            return file;
        }
        // packedSize starts at zlib's worst-case bound, and compress2 replaces it with the real
        // length. That is why only that prefix of packed is copied, and why offset 68 stays zero
        // for an uncompressed file.
        uLongf packedSize = compressBound(body.size());
        std::vector<uint8_t> packed(packedSize);
        compress2(packed.data(), &packedSize, body.data(), body.size(), Z_BEST_COMPRESSION);
        putLE32(file, 68, static_cast<uint32_t>(packedSize));
        file.insert(file.end(), packed.begin(), packed.begin() + packedSize);
        return file;
    }

    std::vector<Shape> _shapes;
    // Maps each signature to its shape index; it is cleared along with _shapes on every write.
    std::map<std::string, int> _shapeIndex;
    // Filled slot by slot in breadth-first order.
    std::vector<Node> _nodes;
    // Holds every text, each zero-terminated, starting with the empty text at offset 0.
    std::string _strings;
};

} // namespace editor::test
