#include "game/Node/CSNodeCache.h"

#include "engine/editor/CSNodeData.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/ProjectNodeReader.h"
#include "engine/editor/SceneReaders.h"
#include "engine/editor/timeline/ActionTimeline.h"
#include "engine/editor/timeline/ActionTimelineLoader.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Node.h"
#include "game/Application/GameLog.h"

#include <algorithm>
#include <utility>

using editor::CsbNodeTree;
using editor::CsbRoot;
using editor::timeline::ActionTimeline;

namespace {

// The class name of nested scene files, which the cache builds itself.
const char* const kProjectNode = "ProjectNode";
// The animation whose last frame is the pose of a newly built scene.
const char* const kStartAnimation = "Start";
// The timeline property whose frames name image files or sprite frames.
const char* const kFileDataProperty = "FileData";
// Resource type of a sprite frame in a sprite sheet.
constexpr int kSpriteFrameResource = 1;

std::string classNameOf(const CsbNodeTree* tree)
{
    return editor::csbString(tree->classname());
}

// The nested file name and the record's node name of a "ProjectNode".
struct NestedScene {
    std::string fileName;
    std::string nodeName;

    static NestedScene read(const CsbNodeTree* tree)
    {
        NestedScene nested;
        const auto* options =
            reinterpret_cast<const editor::CsbProjectNodeOptions*>(editor::getNodeOptionsTable(tree));
        if (options) {
            nested.fileName = editor::csbString(options->fileName());
            if (options->nodeOptions()) {
                nested.nodeName = editor::csbString(options->nodeOptions()->name());
            }
        }
        return nested;
    }
};

// A sprite-frame resource names its sheet, any other resource its file; a
// resource without a name names nothing to load.
void addResource(const editor::CsbResourceData* resource, CSNodeCache::ResourceSets& sets)
{
    const editor::ResourceValues values = editor::ResourceValues::read(resource);
    const bool spriteFrame = values.resourceType == kSpriteFrameResource;
    const std::string& file = spriteFrame ? values.plistFile : values.path;
    if (!file.empty()) {
        (spriteFrame ? sets.plists : sets.images).insert(file);
    }
}

// A node's custom class name, "" without editor data.
const std::string& customClassNameOf(e2d::Node* node)
{
    static const std::string kNone;
    const auto* data = dynamic_cast<const editor::CSNodeData*>(node->getUserObject());
    return data ? data->getCustomClassName() : kNone;
}

// Marks a file open for the life of a build or a collection.
class OpenFile {
public:
    OpenFile(std::vector<std::string>& open, const std::string& path) : _open(open) { _open.push_back(path); }
    ~OpenFile() { _open.pop_back(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

private:
    std::vector<std::string>& _open;
};

} // namespace

CSNodeCache& CSNodeCache::getInstance()
{
    static CSNodeCache cache;
    return cache;
}

CSNodeCache::CSNodeCache()
{
    _readers.max_load_factor(1.0f);
    size_t count = 0;
    const editor::SceneReaderRow* rows = editor::sceneReaderRows(&count);
    for (size_t i = 0; i < count; ++i) {
        if (editor::NodeReaderProtocol* reader = rows[i].reader()) {
            _readers.emplace(rows[i].classname, reader);
        }
    }
}

CSNodeCache::~CSNodeCache()
{
    clear();
}

editor::NodeReaderProtocol* CSNodeCache::getReader(const std::string& classname) const
{
    auto found = _readers.find(classname);
    return found != _readers.end() ? found->second : nullptr;
}

bool CSNodeCache::isOpen(const std::string& path) const
{
    return std::find(_open.begin(), _open.end(), path) != _open.end();
}

const CSNodeCache::CSFileEntry* CSNodeCache::getFileData(const std::string& path)
{
    auto found = _files.find(path);
    if (found != _files.end()) {
        return &found->second;
    }
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    if (!files || path.empty() || !files->isFileExist(files->fullPathForFilename(path))) {
        return nullptr;
    }
    CSFileEntry entry;
    entry.bytes = files->getDataFromFile(path);
    if (entry.bytes.isNull()) {
        logMessage("cs file %s could not be read", path.c_str());
        return nullptr;
    }
    // The verifier logs what is wrong with a file it refuses.
    entry.root = editor::getVerifiedCsbRoot(entry.bytes.getBytes(), static_cast<size_t>(entry.bytes.getSize()), path);
    if (!entry.root) {
        return nullptr;
    }
    const editor::CsbAction* action = entry.root->action();
    if (action && action->duration() > 0) {
        auto* loader = editor::timeline::ActionTimelineLoader::getInstance();
        entry.timeline = loader ? loader->createActionWithFlatBuffers(entry.root) : nullptr;
        if (entry.timeline) {
            entry.timeline->retain();
        }
    }
    return &_files.emplace(path, std::move(entry)).first->second;
}

e2d::Node* CSNodeCache::createNode(const std::string& path, std::vector<e2d::Node*>* collected)
{
    e2d::Node* node = createNodeFromFile(path, collected);
    if (!node) {
        logMessage("could not found cs file:%s!!!", path.c_str());
        node = e2d::Node::create();
        if (!node) {
            return nullptr;
        }
    }
    playStartAnimation(node, path);
    return node;
}

e2d::Node* CSNodeCache::createNodeFromFile(const std::string& path, std::vector<e2d::Node*>* collected)
{
    const CSFileEntry* entry = getFileData(path);
    if (!entry) {
        return nullptr;
    }
    OpenFile open(_open, path);
    return createNodeTree(entry->root->nodeTree(), collected);
}

e2d::Node* CSNodeCache::createNestedScene(const CsbNodeTree* tree, std::vector<e2d::Node*>* collected)
{
    const NestedScene nested = NestedScene::read(tree);
    e2d::Node* node = nullptr;
    bool playable = false;
    if (isOpen(nested.fileName)) {
        logMessage("cs file:%s includes itself, child name:%s", nested.fileName.c_str(), nested.nodeName.c_str());
    } else {
        node = createNodeFromFile(nested.fileName, collected);
        playable = node != nullptr;
        if (!node) {
            logMessage("could not found cs file:%s!!!, child name:%s", nested.fileName.c_str(),
                       nested.nodeName.c_str());
        }
    }
    if (!node) {
        node = e2d::Node::create();
        if (!node) {
            return nullptr;
        }
    }
    editor::ProjectNodeReader::getInstance()->setPropsWithFlatBuffers(node, editor::getNodeOptionsTable(tree));
    if (playable) {
        playStartAnimation(node, nested.fileName);
    }
    return node;
}

e2d::Node* CSNodeCache::createNodeTree(const CsbNodeTree* tree, std::vector<e2d::Node*>* collected)
{
    if (!tree) {
        return nullptr;
    }
    const std::string classname = classNameOf(tree);
    e2d::Node* node = nullptr;
    if (classname == kProjectNode) {
        node = createNestedScene(tree, collected);
    } else if (editor::NodeReaderProtocol* reader = getReader(classname)) {
        node = reader->createNodeWithFlatBuffers(editor::getNodeOptionsTable(tree));
        if (node && collected && !customClassNameOf(node).empty()) {
            collected->push_back(node);
        }
    } else {
        logMessage("cs file node of class \"%s\" has no reader; left out with its children", classname.c_str());
    }
    if (!node || !tree->children()) {
        return node;
    }
    for (const CsbNodeTree* childTree : *tree->children()) {
        e2d::Node* child = createNodeTree(childTree, collected);
        if (!child) {
            continue;
        }
        editor::attachSceneChild(node, child);
    }
    return node;
}

void CSNodeCache::playStartAnimation(e2d::Node* node, const std::string& path)
{
    if (!node || path.empty()) {
        return;
    }
    auto found = _files.find(path);
    if (found == _files.end() || !found->second.timeline) {
        return;
    }
    ActionTimeline* timeline = found->second.timeline->clone();
    if (!timeline) {
        return;
    }
    node->runAction(timeline);
    const editor::timeline::AnimationInfo* start = timeline->getAnimationInfo(kStartAnimation);
    // The pose in which the start animation ends; the scripts play it.
    timeline->gotoFrameAndPause(start ? start->endIndex : 0);
}

bool CSNodeCache::collectResources(const std::string& path, ResourceSets& sets)
{
    const CSFileEntry* entry = getFileData(path);
    if (!entry) {
        return false;
    }
    OpenFile open(_open, path);
    const CsbNodeTree* tree = entry->root->nodeTree();
    collectNodeResources(tree, sets);
    const editor::CsbAction* action = entry->root->action();
    if (action && action->timelines()) {
        for (const editor::CsbTimeline* timeline : *action->timelines()) {
            if (editor::csbString(timeline->property()) != kFileDataProperty || !timeline->frames()) {
                continue;
            }
            for (const editor::CsbTimelineFrame* frame : *timeline->frames()) {
                if (frame->textureFrame()) {
                    addResource(frame->textureFrame()->textureFile(), sets);
                }
            }
        }
    }
    // Only the root's direct children: deeper sprites are the scripts' business.
    if (tree && tree->children()) {
        for (const CsbNodeTree* child : *tree->children()) {
            collectNodeResources(child, sets);
        }
    }
    return true;
}

void CSNodeCache::collectNodeResources(const CsbNodeTree* tree, ResourceSets& sets)
{
    if (!tree) {
        return;
    }
    const std::string classname = classNameOf(tree);
    if (classname == kProjectNode) {
        const NestedScene nested = NestedScene::read(tree);
        if (isOpen(nested.fileName)) {
            logMessage("cs file:%s includes itself, child name:%s", nested.fileName.c_str(), nested.nodeName.c_str());
        } else if (!collectResources(nested.fileName, sets)) {
            logMessage("could not found cs file:%s!!!, child name:%s", nested.fileName.c_str(),
                       nested.nodeName.c_str());
        }
    } else if (classname == "Sprite") {
        const auto* options = reinterpret_cast<const editor::CsbSpriteOptions*>(editor::getNodeOptionsTable(tree));
        if (options) {
            addResource(options->fileNameData(), sets);
        }
    }
}

void CSNodeCache::clear()
{
    editor::timeline::ActionTimelineLoader::destroyInstance();
    for (auto& [path, entry] : _files) {
        if (entry.timeline) {
            entry.timeline->release();
            entry.timeline = nullptr;
        }
    }
    _files.clear();
}

size_t CSNodeCache::getCacheSize() const
{
    size_t size = 0;
    for (const auto& [path, entry] : _files) {
        size += static_cast<size_t>(entry.bytes.getSize());
    }
    return size;
}
