/*
 * Keeps the single registry instance and routes loads and unloads of data files. Loading creates
 * the config path's record, enables sprite-sheet autoload and hands the file to the reader, whose
 * decoders call the add methods. Each add appends the name or sheet to that file's record before
 * registering it. Removal reads the record back to erase names, unload sheets and let the reader
 * forget the path.
 */
#include "engine/editor/armature/ArmatureDataManager.h"

#include "engine/editor/armature/DataReaderHelper.h"
#include "engine/editor/armature/SpriteFrameKeeper.h"

#include <new>

namespace editor {
namespace {

ArmatureDataManager* s_sharedManager = nullptr;

} // namespace

ArmatureDataManager* ArmatureDataManager::getInstance()
{
    if (!s_sharedManager) {
        s_sharedManager = new (std::nothrow) ArmatureDataManager();
        // A failed init deletes the object directly and leaves the pointer null, so a later
        // getInstance builds a new one.
        if (s_sharedManager && !s_sharedManager->init()) {
            delete s_sharedManager;
            s_sharedManager = nullptr;
        }
    }
    return s_sharedManager;
}

void ArmatureDataManager::destroyInstance()
{
    if (s_sharedManager) {
        // Releasing drops the singleton's reference. When the destructor runs, its map clears
        // release every registered object.
        s_sharedManager->release();
        s_sharedManager = nullptr;
    }
}

ArmatureDataManager::~ArmatureDataManager()
{
    _animationDatas.clear();
    _armatureDatas.clear();
    _textureDatas.clear();
    _configFileRecords.clear();
}

bool ArmatureDataManager::init()
{
    _armatureDatas.clear();
    _animationDatas.clear();
    _textureDatas.clear();
    return true;
}

ConfigFileRecord& ArmatureDataManager::addConfigFileRecord(const std::string& configFilePath)
{
    // operator[] creates an empty record on first use, so an add for a new path starts one.
    return _configFileRecords[configFilePath];
}

const ConfigFileRecord* ArmatureDataManager::getConfigFileRecord(const std::string& configFilePath) const
{
    auto found = _configFileRecords.find(configFilePath);
    return found != _configFileRecords.end() ? &found->second : nullptr;
}

void ArmatureDataManager::addArmatureFileInfo(const std::string& configFilePath)
{
    // The record exists before the load so the decoders' add calls append to it. The flag is set
    // before loading so those same decoders already load the sheets.
    addConfigFileRecord(configFilePath);
    _autoLoadSpriteFile = true;
    if (DataReaderHelper* reader = DataReaderHelper::getInstance()) {
        reader->loadDataFile(configFilePath);
    }
}

void ArmatureDataManager::removeArmatureFileInfo(const std::string& configFilePath)
{
    auto found = _configFileRecords.find(configFilePath);
    // The record is copied by value because it is erased at the end. An unknown path gives an
    // empty record, so only the erase and the reader call have any effect.
    const ConfigFileRecord record = found != _configFileRecords.end() ? found->second : ConfigFileRecord();
    for (const std::string& name : record.armatures) {
        _armatureDatas.erase(name);
    }
    for (const std::string& name : record.animations) {
        _animationDatas.erase(name);
    }
    for (const std::string& name : record.textures) {
        _textureDatas.erase(name);
    }
    if (SpriteFrameKeeper* keeper = SpriteFrameKeeper::getInstance()) {
        for (const std::string& plist : record.plistFiles) {
            keeper->removeSpriteFrameFromFile(plist);
        }
    }
    _configFileRecords.erase(configFilePath);
    DataReaderHelper::removeConfigFile(configFilePath);
}

void ArmatureDataManager::addArmatureData(const std::string& id, ArmatureData* armatureData,
                                          const std::string& configFilePath)
{
    if (armatureData) {
        // Adding the same id twice lists it twice in the record, and the later object replaces the
        // earlier one in the map.
        addConfigFileRecord(configFilePath).armatures.push_back(id);
        _armatureDatas.insert(id, armatureData);
    }
}

void ArmatureDataManager::addAnimationData(const std::string& id, AnimationData* animationData,
                                           const std::string& configFilePath)
{
    if (animationData) {
        addConfigFileRecord(configFilePath).animations.push_back(id);
        _animationDatas.insert(id, animationData);
    }
}

void ArmatureDataManager::addTextureData(const std::string& id, TextureData* textureData,
                                         const std::string& configFilePath)
{
    if (textureData) {
        addConfigFileRecord(configFilePath).textures.push_back(id);
        _textureDatas.insert(id, textureData);
    }
}

void ArmatureDataManager::addSpriteFrameFromFile(const std::string& plistPath, const std::string& imagePath,
                                                 const std::string& configFilePath)
{
    // The sheet is noted in the record even when no sprite frame keeper is available.
    addConfigFileRecord(configFilePath).plistFiles.push_back(plistPath);
    if (SpriteFrameKeeper* keeper = SpriteFrameKeeper::getInstance()) {
        keeper->addSpriteFrameFromFile(plistPath, imagePath);
    }
}

} // namespace editor
