#pragma once
// ArmatureNodeReader: builds the skeletal armature nodes ("ArmatureNode") of
// flatbuffers scene files from CsbArmatureNodeOptions: it loads the
// armature's data file through the armature data manager (its folder joins
// the search paths, so the textures and sprite sheets it names resolve
// there), initialises the armature by the file's base name, and plays the
// chosen animation, or shows its first frame paused.
//
// Singleton, registered with the object factory as "ArmatureNodeReader"; no
// class name of the scene loader maps to it. Main thread only.

#include "engine/core/Ref.h"
#include "engine/editor/NodeReaderProtocol.h"
#include "engine/editor/ReaderSingleton.h"

#include <string>

class ArmatureNodeReader : public e2d::Ref, public editor::NodeReaderProtocol {
public:
    static ArmatureNodeReader* getInstance();
    // getInstance() for the object factory.
    static e2d::Ref* createInstance();

    // The common properties; "FileData" ("Path"; "Type" is ignored),
    // "IsLoop", "IsAutoPlay" and "CurrentAnimationName".
    flatbuffers::Offset<flatbuffers::Table> createOptionsWithFlatBuffers(
        const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // Loads the data file and initialises the armature (`node` must be an
    // editor::Armature) from it, then plays its animation. A data file
    // that cannot be found is logged and leaves the armature as it is.
    void setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options) override;
    // An armature (autoreleased) with the options and the common
    // properties applied.
    e2d::Node* createNodeWithFlatBuffers(const flatbuffers::Table* options) override;

    // The file name without folders ('/' or '\\') and extension.
    static std::string getArmatureName(const std::string& path);

protected:
    ArmatureNodeReader() = default;
    template <class Reader>
    friend Reader* editor::readerSingleton();
};
