#pragma once
// ProjectNodeReader: the properties of nested scene files ("ProjectNode",
// CsbProjectNodeOptions). The scene loader builds a nested file's tree
// itself and then applies the nesting node's common properties to that
// tree's root through this reader, so it never creates nodes. Singleton; not
// registered with the object factory. Main thread only.

#include "engine/core/Ref.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/editor/ReaderSingleton.h"

#include <string>

namespace editor {

class ProjectNodeReader : public ReaderInstance<ProjectNodeReader, e2d::Ref>,
                          public NodeReaderProtocol {
public:
    // The common properties, then "FileData"'s "Path" as the nested file
    // name (with its extension made ".csb").
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // The common properties.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // Always null.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

    // The text up to its last '.' followed by ".csb" (the whole text when it
    // has no '.').
    static std::string sceneFileName(const std::string& path);

protected:
    ProjectNodeReader() = default;
    template <class Reader>
    friend Reader* readerSingleton();
};

} // namespace editor
