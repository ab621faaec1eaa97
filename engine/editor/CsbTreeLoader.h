#pragma once
// CsbTreeLoader: reads the binary form of the editor's JSON exports (also
// ".csb" files, unrelated to flatbuffers scene files): the JSON tree stored
// as 16-byte nodes (CsbTreeNode) that refer to shared key descriptors and a
// string area, optionally zlib-compressed.
//
// Layout (little-endian): an 88-byte header -- bytes 64-67 the body size,
// 68-71 the size of the zlib stream after the header (0: the body is stored
// as is), 76-79, 80-83 and 84-87 the body offsets of the attribute-descriptor,
// node and string areas -- then the body, which starts with the object
// descriptors. The first node of the node area is the root.
//
// The file is untrusted: binding checks the whole tree once (every node,
// descriptor and text it reaches lies inside the body, texts end inside it,
// each node is reached once, nesting stays within kMaxTreeDepth) so that the
// node operations need no further checks and recursive walks stay shallow.
// The tree is read in place; only a compressed body is inflated, in one
// allocation of the size the header gives (within the bound the caller
// names), filled as the body inflates. The caller keeps a stored buffer
// alive and unchanged while the loader and its nodes are in use; nothing
// ever writes into it.
//
// One thread at a time; no locks.

#include "engine/platform/FileUtils.h"

#include <cstddef>
#include <cstdint>

namespace editor {

class CsbTreeLoader;

// JSON type codes of tree nodes.
enum CsbTreeType {
    kCsbTreeNull = 0,
    kCsbTreeFalse = 1,
    kCsbTreeTrue = 2,
    kCsbTreeObject = 3,
    kCsbTreeArray = 4,
    kCsbTreeString = 5,
    kCsbTreeNumber = 6,
};

// The shape of one JSON object: its name and its first key descriptor.
class CsbTreeObjectDesc {
public:
    uint32_t nameOffset() const;
    uint32_t attributeOffset() const;

private:
    uint8_t _bytes[12];
};

// One key of an object shape: its type letter ('N' + type code) and name.
class CsbTreeAttribDesc {
public:
    char typeLetter() const { return static_cast<char>(_bytes[0]); }
    uint32_t nameOffset() const;

private:
    uint8_t _bytes[8];
};

// One JSON value. Nodes exist only inside a bound loader's body.
class CsbTreeNode {
public:
    // The JSON type code (CsbTreeType); booleans are decided by their text: false
    // when it starts with '0', else true.
    int getType(const CsbTreeLoader* loader) const;
    // The key under which the value is stored (or the object's shape name,
    // or the value text, as the node's kind says).
    const char* getName(const CsbTreeLoader* loader) const;
    // The value as text; a string whose text is "null" reads as "".
    const char* getValue(const CsbTreeLoader* loader) const;
    // Members of an object, elements of an array; 0 for a plain value.
    int getChildNum() const;
    // The first of getChildNum() consecutive children, or null when there are
    // none.
    const CsbTreeNode* getChildArray(const CsbTreeLoader* loader) const;

    int16_t objectIndex() const;
    int16_t attributeIndex() const;
    uint8_t childCountByte() const { return _bytes[4]; }
    uint32_t valueOffset() const;
    uint32_t childOffset() const;

private:
    friend class CsbTreeLoader;
    // A value stored without a key descriptor keeps its type in the child
    // count byte and its name's offset in the child offset.
    bool isPlainValue() const { return objectIndex() < 0 && attributeIndex() >= 0; }

    uint8_t _bytes[16];
};

class CsbTreeLoader {
public:
    static constexpr size_t kHeaderSize = 88;
    // Deepest nesting of values a tree may have (the root is at depth 1).
    static constexpr int kMaxTreeDepth = 512;

    CsbTreeLoader() = default;
    ~CsbTreeLoader();
    CsbTreeLoader(const CsbTreeLoader&) = delete;
    CsbTreeLoader& operator=(const CsbTreeLoader&) = delete;

    // Binds a buffer of `length` bytes: true when it holds a well-formed
    // tree; false (with a log line, the loader left unbound) for a short
    // header, a compressed body whose size is past `maxBodyBytes` (the bound
    // of the file's kind; nothing is inflated then), a failed or short
    // inflate, or an offset, count or text outside the body. A bound loader
    // keeps its buffer and answers true.
    bool readBinaryBuffer(const char* buffer, size_t length, size_t maxBodyBytes = e2d::FileUtils::kMaxFileBytes);
    // The root node; null while unbound.
    const CsbTreeNode* getRootNode() const { return _root; }

    // --- for the nodes: positions the bind checked -----------------------------
    const CsbTreeObjectDesc* objectDesc(int index) const;
    const CsbTreeAttribDesc* attribDesc(const CsbTreeObjectDesc* object, int index) const;
    const char* text(uint32_t stringOffset) const;
    const CsbTreeNode* node(uint32_t nodeOffset) const;

private:
    bool checkTree();
    bool checkText(uint64_t stringOffset) const;
    void unbind();

    const CsbTreeNode* _root = nullptr;
    const uint8_t* _body = nullptr;
    size_t _bodySize = 0;
    bool _ownsBody = false;
    uint32_t _attributeAreaOffset = 0;
    uint32_t _nodeAreaOffset = 0;
    uint32_t _stringAreaOffset = 0;
    // Position of the body's last zero byte + 1 (0: none): a text starting
    // before it is terminated inside the body.
    size_t _textLimit = 0;
};

} // namespace editor
