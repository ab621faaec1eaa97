#pragma once
// ArmatureDataManager: the registry of armature data by name. Loading a data
// file ("config file") hands it to DataReaderHelper, whose decoders register
// every armature, animation and texture record here under its own name, and
// the sprite sheets the file names. The manager remembers, per config file,
// which names and sheets came from it, so the whole file can be removed
// again. A later registration under a name replaces the earlier one (in the
// map; both files' records keep the name).
//
// One instance, made on first use. The maps retain their values; get
// operations answer borrowed pointers. Main thread only.

#include "engine/core/Map.h"
#include "engine/core/Ref.h"
#include "engine/editor/armature/ArmatureData.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace editor {

// What one config file registered, in registration order (duplicates kept).
struct ConfigFileRecord {
    std::vector<std::string> plistFiles;
    std::vector<std::string> armatures;
    std::vector<std::string> animations;
    std::vector<std::string> textures;
};

class ArmatureDataManager : public e2d::Ref {
public:
    // Null only when memory runs out (a later call tries again).
    static ArmatureDataManager* getInstance();
    // Drops the instance and everything registered with it.
    static void destroyInstance();

    ~ArmatureDataManager() override;

    // Empties the three maps; true.
    virtual bool init();
    // Removes every armature, animation and texture the file registered (by
    // name, whoever registered it last), unloads its sprite sheets, forgets
    // its record and lets the file be loaded again.
    virtual void removeArmatureFileInfo(const std::string& configFilePath);

    // Loads the data file (once per path) and registers what it holds; the
    // decoders load the sprite sheets it names from now on.
    void addArmatureFileInfo(const std::string& configFilePath);

    // Register under `id` (retained), noting the name in the config file's
    // record; null objects are ignored.
    void addArmatureData(const std::string& id, ArmatureData* armatureData, const std::string& configFilePath = "");
    void addAnimationData(const std::string& id, AnimationData* animationData, const std::string& configFilePath = "");
    void addTextureData(const std::string& id, TextureData* textureData, const std::string& configFilePath = "");
    // The registered object, or null.
    ArmatureData* getArmatureData(const std::string& id) const { return _armatureDatas.at(id); }
    AnimationData* getAnimationData(const std::string& id) const { return _animationDatas.at(id); }
    TextureData* getTextureData(const std::string& id) const { return _textureDatas.at(id); }

    const e2d::Map<std::string, ArmatureData*>& getArmatureDatas() const { return _armatureDatas; }
    const e2d::Map<std::string, AnimationData*>& getAnimationDatas() const { return _animationDatas; }
    const e2d::Map<std::string, TextureData*>& getTextureDatas() const { return _textureDatas; }
    // The record of a config file, or null.
    const ConfigFileRecord* getConfigFileRecord(const std::string& configFilePath) const;

    // Loads a sprite sheet (its frames kept alive until the file is removed)
    // and notes it in the config file's record.
    void addSpriteFrameFromFile(const std::string& plistPath, const std::string& imagePath,
                                const std::string& configFilePath = "");
    // Whether the decoders load the sprite sheets a data file names: false
    // until the first addArmatureFileInfo.
    bool isAutoLoadSpriteFile() const { return _autoLoadSpriteFile; }

private:
    ArmatureDataManager() = default;

    ConfigFileRecord& addConfigFileRecord(const std::string& configFilePath);

    e2d::Map<std::string, ArmatureData*> _armatureDatas;
    e2d::Map<std::string, AnimationData*> _animationDatas;
    e2d::Map<std::string, TextureData*> _textureDatas;
    bool _autoLoadSpriteFile = false;
    std::unordered_map<std::string, ConfigFileRecord> _configFileRecords;
};

} // namespace editor
