/*
 * Implements the audio component that plays a node's sound. serialize() reads a record in either
 * JSON or binary-tree form into a ComAudioRecord, and apply() turns that record into the
 * component's name, its resolved file path and its loop flag. apply() also preloads the sound
 * through the audio engine singleton: background music is started there as well, while an effect
 * is only preloaded. onExit stops the engine's music and all of its effects, so it also stops
 * sounds that other users of the same engine started.
 */
#include "engine/editor/ComAudio.h"

#include "engine/audio/SimpleAudioEngine.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/editor/ComAudioRecord.h"
#include "engine/platform/FileUtils.h"

#include <new>

namespace editor {
namespace {

// Constructing this entry during static initialisation registers the class, so the factory can
// build a ComAudio by the name "ComAudio" through createInstance.
const e2d::ObjectFactory::TypeEntry s_registration("ComAudio", &ComAudio::createInstance);

constexpr const char* kBackgroundAudio = "E2DBackgroundAudio";
constexpr const char* kEffectAudio = "E2DComAudio";

} // namespace

ComAudio::ComAudio()
{
    // A component that is never serialised keeps this name; apply() replaces it.
    _name = DEFAULT_NAME;
}

ComAudio* ComAudio::create()
{
    return e2d::initAndAutorelease(new (std::nothrow) ComAudio());
}

e2d::Ref* ComAudio::createInstance()
{
    return create();
}

bool ComAudio::init()
{
    return true;
}

void ComAudio::onEnter()
{
}

void ComAudio::onExit()
{
    sound::SimpleAudioEngine* audio = sound::SimpleAudioEngine::getInstance();
    // Music is stopped before effects. Both calls act on the shared engine, not only on sounds
    // this component started.
    audio->stopBackgroundMusic(true);
    audio->stopAllEffects();
}

bool ComAudio::isEnabled() const
{
    return _enabled;
}

void ComAudio::setEnabled(bool enabled)
{
    _enabled = enabled;
}

bool ComAudio::serialize(void* data)
{
    // A null pointer fails. When both forms are set, the JSON form wins because it is tested
    // first.
    const auto* serializeData = static_cast<const ComponentSerializeData*>(data);
    if (!serializeData) {
        return false;
    }
    ComAudioRecord record;
    if (serializeData->jsonValue) {
        // The JSON form passes false, so an empty path fails there; the binary form passes true,
        // so an empty path succeeds.
        return ComAudioRecord::readJson(*serializeData->jsonValue, &record) && apply(record, false);
    }
    if (serializeData->node) {
        return ComAudioRecord::readBinary(serializeData->loader, serializeData->node, &record) && apply(record, true);
    }
    return false;
}

bool ComAudio::apply(const ComAudioRecord& record, bool emptyPathIsSuccess)
{
    if (record.resourceType != 0) {
        e2d::log("ComAudio: '%s' is not a local file (resource type %d)", record.path.c_str(), record.resourceType);
        return false;
    }
    // The name is set before the path and class checks, so a record with an empty path or an
    // unknown class still renames the component.
    setName(record.hasName ? record.name : record.classname);
    if (record.path.empty()) {
        return emptyPathIsSuccess;
    }
    // The resolved full path, not the record's path, is what reaches the engine and what getFile()
    // later returns.
    const std::string filePath = e2d::FileUtils::getInstance()->fullPathForFilename(record.path);
    sound::SimpleAudioEngine* audio = sound::SimpleAudioEngine::getInstance();
    if (record.classname == kBackgroundAudio) {
        audio->preloadBackgroundMusic(filePath.c_str());
        _filePath = filePath;
        _loop = record.loop;
        // Only music is played here. _loop is stored first so that isLoop() reports the value that
        // was passed to the engine.
        audio->playBackgroundMusic(filePath.c_str(), _loop);
        return true;
    }
    if (record.classname == kEffectAudio) {
        audio->preloadEffect(filePath.c_str());
        _filePath = filePath;
        // Effects never loop from here; the record's loop flag is ignored for them.
        _loop = false;
        return true;
    }
    e2d::log("ComAudio: unknown audio class '%s'", record.classname.c_str());
    return false;
}

} // namespace editor
