#include "game/Node/CSNodeCache.h"

#include "engine/editor/CSNodeData.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/ProjectNodeReader.h"
#include "engine/editor/SceneReaders.h"
#include "engine/editor/timeline/ActionTimeline.h"
#include "engine/editor/timeline/ActionTimelineLoader.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/linux/FileSandbox.h"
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

// One level deeper for the life of a node's children.
class DeeperLevel {
public:
    explicit DeeperLevel(int& depth) : _depth(depth) { ++_depth; }
    ~DeeperLevel() { --_depth; }
    DeeperLevel(const DeeperLevel&) = delete;
    DeeperLevel& operator=(const DeeperLevel&) = delete;

private:
    int& _depth;
};

// Marks a file open for the life of a build or a collection (by its key).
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

// One load, from its outermost call to that call's end: the outermost scope
// starts a fresh budget and, when the load was refused, takes back what it
// appended to `collected` and lets the partly built tree go.
class CSNodeCache::LoadScope {
public:
    LoadScope(CSNodeCache& cache, const std::string& file, std::vector<e2d::Node*>* collected)
        : _cache(cache), _outermost(!cache._loading), _collected(collected),
          _collectedBefore(collected ? collected->size() : 0)
    {
        if (_outermost) {
            _cache._loading = true;
            _cache._load = LoadState();
            _cache._load.file = file;
        }
    }
    ~LoadScope()
    {
        if (_outermost) {
            _cache._loading = false;
        }
    }
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

    bool refused() const { return _cache._load.refused; }

    // The result of the scope's call: `node`, or null when the load was
    // refused and this is its outermost call.
    e2d::Node* finish(e2d::Node* node)
    {
        if (!_outermost || !refused()) {
            return node;
        }
        if (_collected) {
            _collected->resize(_collectedBefore);
        }
        if (node) {
            // Stops the timelines the nested scenes started (they hold their
            // nodes); the autoreleased tree then goes with the pool.
            node->cleanup();
        }
        return nullptr;
    }

private:
    CSNodeCache& _cache;
    bool _outermost;
    std::vector<e2d::Node*>* _collected;
    size_t _collectedBefore;
};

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

bool CSNodeCache::isOpen(const std::string& key) const
{
    return std::find(_open.begin(), _open.end(), key) != _open.end();
}

bool CSNodeCache::admitNode()
{
    if (_load.refused) {
        return false;
    }
    if (++_load.nodes <= kMaxLoadNodes && _load.depth < kMaxLoadDepth) {
        return true;
    }
    _load.refused = true;
    logMessage("cs file:%s is refused: it makes more than %zu nodes or nests them deeper than %d levels",
               _load.file.c_str(), kMaxLoadNodes, kMaxLoadDepth);
    return false;
}

std::string CSNodeCache::resolvePath(const std::string& path)
{
    // One load names the same few files over and over: each is resolved once.
    if (_loading) {
        auto known = _load.resolved.find(path);
        if (known != _load.resolved.end()) {
            return known->second;
        }
    }
    std::string key;
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    const std::string fullPath = files && !path.empty() ? files->fullPathForFilename(path) : std::string();
    if (!fullPath.empty() && files->isFileExist(fullPath)) {
        key = e2d::FileSandbox::canonicalPath(fullPath);
        if (key.empty()) {
            key = fullPath;
        }
    }
    if (_loading) {
        _load.resolved.emplace(path, key);
    }
    return key;
}

const CSNodeCache::CSFileEntry* CSNodeCache::getFileData(const std::string& path)
{
    std::string key;
    return fileEntry(path, &key);
}

const CSNodeCache::CSFileEntry* CSNodeCache::fileEntry(const std::string& path, std::string* key)
{
    *key = resolvePath(path);
    if (key->empty()) {
        return nullptr;
    }
    auto found = _files.find(*key);
    if (found != _files.end()) {
        return &found->second;
    }
    CSFileEntry entry;
    entry.bytes = e2d::FileUtils::getInstance()->getDataFromFile(*key, editor::kMaxSceneFileBytes);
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
    return &_files.emplace(*key, std::move(entry)).first->second;
}

e2d::Node* CSNodeCache::createNode(const std::string& path, std::vector<e2d::Node*>* collected)
{
    LoadScope load(*this, path, collected);
    e2d::Node* node = load.finish(buildNodeFromFile(path, collected));
    if (!node) {
        // A refused file was named in the log already.
        if (!load.refused()) {
            logMessage("could not found cs file:%s!!!", path.c_str());
        }
        return e2d::Node::create();
    }
    playStartAnimation(node, path);
    return node;
}

e2d::Node* CSNodeCache::createNodeFromFile(const std::string& path, std::vector<e2d::Node*>* collected)
{
    LoadScope load(*this, path, collected);
    return load.finish(buildNodeFromFile(path, collected));
}

e2d::Node* CSNodeCache::buildNodeFromFile(const std::string& path, std::vector<e2d::Node*>* collected)
{
    std::string key;
    const CSFileEntry* entry = fileEntry(path, &key);
    if (!entry) {
        return nullptr;
    }
    OpenFile open(_open, key);
    return buildNodeTree(entry->root->nodeTree(), collected);
}

e2d::Node* CSNodeCache::createNestedScene(const CsbNodeTree* tree, std::vector<e2d::Node*>* collected)
{
    const NestedScene nested = NestedScene::read(tree);
    e2d::Node* node = nullptr;
    bool playable = false;
    const std::string key = resolvePath(nested.fileName);
    if (!key.empty() && isOpen(key)) {
        logMessage("cs file:%s includes itself, child name:%s", nested.fileName.c_str(), nested.nodeName.c_str());
    } else {
        node = buildNodeFromFile(nested.fileName, collected);
        playable = node != nullptr;
        if (_load.refused) {
            if (node) {
                node->cleanup(); // it is attached nowhere: the outermost call cannot reach it
            }
            return nullptr;
        }
        if (!node) {
            logMessage("could not found cs file:%s!!!, child name:%s", nested.fileName.c_str(),
                       nested.nodeName.c_str());
        }
    }
    if (!node) {
        if (!admitNode()) {
            return nullptr;
        }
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
    LoadScope load(*this, std::string(), collected);
    return load.finish(buildNodeTree(tree, collected));
}

e2d::Node* CSNodeCache::buildNodeTree(const CsbNodeTree* tree, std::vector<e2d::Node*>* collected)
{
    if (!tree || _load.refused) {
        return nullptr;
    }
    const std::string classname = classNameOf(tree);
    e2d::Node* node = nullptr;
    if (classname == kProjectNode) {
        // The nested file's root stands for the record (counted there).
        node = createNestedScene(tree, collected);
    } else if (editor::NodeReaderProtocol* reader = getReader(classname)) {
        if (!admitNode()) {
            return nullptr;
        }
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
    DeeperLevel level(_load.depth);
    for (const CsbNodeTree* childTree : *tree->children()) {
        e2d::Node* child = buildNodeTree(childTree, collected);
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
    auto found = _files.find(resolvePath(path));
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
    LoadScope load(*this, path, nullptr);
    // Collected apart, so that a refused file leaves the sets as they were.
    ResourceSets found = sets;
    if (!collectFileResources(path, found) || load.refused()) {
        return false;
    }
    sets = std::move(found);
    return true;
}

bool CSNodeCache::collectFileResources(const std::string& path, ResourceSets& sets)
{
    std::string key;
    const CSFileEntry* entry = fileEntry(path, &key);
    if (!entry) {
        return false;
    }
    OpenFile open(_open, key);
    const CsbNodeTree* tree = entry->root->nodeTree();
    collectRecordResources(tree, sets);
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
        DeeperLevel level(_load.depth);
        for (const CsbNodeTree* child : *tree->children()) {
            collectRecordResources(child, sets);
        }
    }
    return !_load.refused;
}

void CSNodeCache::collectNodeResources(const CsbNodeTree* tree, ResourceSets& sets)
{
    LoadScope load(*this, std::string(), nullptr);
    collectRecordResources(tree, sets);
}

void CSNodeCache::collectRecordResources(const CsbNodeTree* tree, ResourceSets& sets)
{
    if (!tree || !admitNode()) {
        return;
    }
    const std::string classname = classNameOf(tree);
    if (classname == kProjectNode) {
        const NestedScene nested = NestedScene::read(tree);
        const std::string key = resolvePath(nested.fileName);
        if (!key.empty() && isOpen(key)) {
            logMessage("cs file:%s includes itself, child name:%s", nested.fileName.c_str(), nested.nodeName.c_str());
            return;
        }
        // The nested file's root stands for the record, at its level.
        if (!collectFileResources(nested.fileName, sets) && !_load.refused) {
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
