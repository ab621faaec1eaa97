#pragma once
// CsbFlatBuffersBuilder: the converter side of the editor's XML scene
// documents. The readers' XML conversions share its resource-type mapping,
// its resource-element conversion and its list of atlas files (the property
// lists that sprite-frame resources name). Registers the node and widget
// readers with the object factory when it is made (names registered before
// keep their creators).
//
// Singleton, made on first use and never destroyed. Main thread only.

#include <flatbuffers/flatbuffers.h>

#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace editor {

struct CsbResourceData;

class CsbFlatBuffersBuilder {
public:
    static CsbFlatBuffersBuilder* getInstance();

    // 0 (a file) for "Normal" and "Default", and for "MarkedSubImage" in
    // simulator mode; 1 (a sprite frame of an atlas) for any other text.
    int getResourceType(const std::string& key) const;
    bool isSimulator() const { return _isSimulator; }
    void setSimulator(bool simulator) { _isSimulator = simulator; }

    // Writes a CsbResourceData table from a resource element's "Path",
    // "Type" and "Plist" attributes (read in document order). With
    // `keepType` false the type is read but written as 0. A sprite-frame
    // resource's plist file is recorded among the atlas files, unless
    // `recordAtlas` is false (font resources). A null element writes an
    // empty file resource.
    flatbuffers::Offset<CsbResourceData> createResourceData(const tinyxml2::XMLElement* element,
                                                            flatbuffers::FlatBufferBuilder* builder, bool keepType,
                                                            bool recordAtlas = true);
    // Appends the offset of an atlas file's name, as written into the
    // conversion's builder.
    void recordAtlasFile(flatbuffers::Offset<flatbuffers::String> plistFile) { _textures.push_back(plistFile); }
    // The atlas files recorded by conversions so far (never cleared).
    const std::vector<flatbuffers::Offset<flatbuffers::String>>& getAtlasFiles() const { return _textures; }

private:
    CsbFlatBuffersBuilder();

    std::vector<flatbuffers::Offset<flatbuffers::String>> _textures;
    bool _isSimulator = false;
};

} // namespace editor
