/*
 * Converts an armature node's XML element into a CsbArmatureNodeOptions table, and builds an
 * Armature from such a table. The conversion writes the common node options, the data file path,
 * both play flags and the animation name. The build step resolves the data file to a full path and
 * adds its folder to the search paths. It then registers the file with the data manager,
 * initialises the armature by the file's base name and starts or pauses its animation.
 * createNodeWithFlatBuffers runs setPropsWithFlatBuffers before the common node options, so those
 * options are applied last.
 */
#include "engine/editor/ArmatureNodeReader.h"

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/ReaderSingleton.h"
#include "engine/editor/XmlValues.h"
#include "engine/editor/armature/Armature.h"
#include "engine/editor/armature/ArmatureAnimation.h"
#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/platform/FileUtils.h"

#include <tinyxml2.h>

#include <cstring>

namespace {

// Runs at static initialisation, so the factory knows the name before any scene is read.
const e2d::ObjectFactory::TypeEntry s_registration("ArmatureNodeReader", &ArmatureNodeReader::createInstance);

} // namespace

ArmatureNodeReader* ArmatureNodeReader::getInstance()
{
    return editor::readerSingleton<ArmatureNodeReader>();
}

e2d::Ref* ArmatureNodeReader::createInstance()
{
    return getInstance();
}

std::string ArmatureNodeReader::getArmatureName(const std::string& path)
{
    // Accepts either separator, so both "res/hero.json" and "res\\hero.json" give "hero".
    const size_t separator = path.find_last_of("/\\");
    const size_t start = separator == std::string::npos ? 0 : separator + 1;
    const size_t dot = path.rfind('.');
    // A dot inside a folder name is not taken as the extension: for "a.b/c", start is 4 and the
    // dot at 1 lies before it, so the end is the full length and the result is "c".
    const size_t end = dot == std::string::npos || dot < start ? path.size() : dot;
    return path.substr(start, end - start);
}

flatbuffers::Offset<flatbuffers::Table> ArmatureNodeReader::createOptionsWithFlatBuffers(
    const tinyxml2::XMLElement* objectData, flatbuffers::FlatBufferBuilder* builder)
{
    auto nodeOptions = editor::NodeReader::convertNodeOptions(objectData, builder, false);
    bool isLoop = false;
    bool isAutoPlay = false;
    std::string currentAnimationName;
    // A null element yields no attributes, which leaves the defaults false, false and an empty
    // animation name.
    for (const tinyxml2::XMLAttribute* attribute = objectData ? objectData->FirstAttribute() : nullptr; attribute;
         attribute = attribute->Next()) {
        const char* name = attribute->Name();
        if (std::strcmp(name, "IsLoop") == 0) {
            isLoop = editor::xml::isTrue(attribute->Value());
        } else if (std::strcmp(name, "IsAutoPlay") == 0) {
            isAutoPlay = editor::xml::isTrue(attribute->Value());
        } else if (std::strcmp(name, "CurrentAnimationName") == 0) {
            currentAnimationName = attribute->Value();
        }
    }
    const tinyxml2::XMLElement* fileElement = objectData ? objectData->FirstChildElement("FileData") : nullptr;
    // With no FileData child or no Path attribute, an empty path is written, and the build step
    // later logs it as not found.
    const char* path = fileElement ? fileElement->Attribute("Path") : nullptr;
    auto fileData = editor::CreateCsbResourceItemData(*builder, 0, builder->CreateString(path ? path : ""));
    // Strings are created before the options builder starts, because a flatbuffers table cannot be
    // open while a string is being created.
    auto animationName = builder->CreateString(currentAnimationName);
    // Both flags are always written, so a converted file says false when the
    // element did not say true.
    editor::CsbArmatureNodeOptionsBuilder options(*builder);
    options.add_nodeOptions(nodeOptions);
    options.add_fileData(fileData);
    builder->ForceDefaults(true);
    options.add_isLoop(isLoop);
    options.add_isAutoPlay(isAutoPlay);
    builder->ForceDefaults(false);
    options.add_currentAnimationName(animationName);
    return editor::tableOffset(options.Finish());
}

void ArmatureNodeReader::setPropsWithFlatBuffers(e2d::Node* node, const flatbuffers::Table* options)
{
    const auto* armatureOptions = reinterpret_cast<const editor::CsbArmatureNodeOptions*>(options);
    auto* armature = dynamic_cast<editor::Armature*>(node);
    // A node of another type, or a missing table, is left untouched.
    if (!armature || !armatureOptions) {
        return;
    }
    const editor::CsbResourceItemData* fileData = armatureOptions->fileData();
    const std::string path = fileData ? editor::csbString(fileData->path()) : std::string();
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    // An empty path skips the lookup; an empty result from the lookup is treated as not found.
    const std::string fullPath = path.empty() ? std::string() : files->fullPathForFilename(path);
    if (fullPath.empty()) {
        e2d::log("ArmatureNodeReader: armature file '%s' not found", path.c_str());
        return;
    }

    // The armature's textures and sheets resolve in its folder; the folder
    // joins the search paths once.
    const size_t slash = fullPath.rfind('/');
    // For "/data/arm/hero.json" the folder is "/data/arm"; a path without '/' is used whole.
    const std::string folder = slash == std::string::npos ? fullPath : fullPath.substr(0, slash);
    if (!files->hasSearchPath(folder)) {
        files->addSearchPath(folder);
    }
    if (editor::ArmatureDataManager* manager = editor::ArmatureDataManager::getInstance()) {
        // The data file is handed to the manager before init, which receives only the base name.
        manager->addArmatureFileInfo(fullPath);
    }
    // Uses the relative path, whose base name is the same as the full path's.
    armature->init(getArmatureName(path));

    const std::string animationName = editor::csbString(armatureOptions->currentAnimationName());
    editor::ArmatureAnimation* animation = armature->getAnimation();
    // Without auto-play the named animation is started and at once paused at frame 0.
    if (!armatureOptions->isAutoPlay()) {
        animation->play(animationName, -1, -1);
        animation->gotoAndPause(0);
    } else {
        // The loop flag becomes the third argument, 1 when it is set and 0 when it is not.
        animation->play(animationName, -1, armatureOptions->isLoop() ? 1 : 0);
    }
}

e2d::Node* ArmatureNodeReader::createNodeWithFlatBuffers(const flatbuffers::Table* options)
{
    // A failed create returns null before any options are read.
    editor::Armature* armature = editor::Armature::create();
    if (!armature) {
        return nullptr;
    }
    setPropsWithFlatBuffers(armature, options);
    const auto* armatureOptions = reinterpret_cast<const editor::CsbArmatureNodeOptions*>(options);
    // Runs after the props, so the position, size and other common values from the table override
    // anything init set.
    editor::NodeReader::applyNodeOptions(armature, armatureOptions ? armatureOptions->nodeOptions() : nullptr);
    return armature;
}
