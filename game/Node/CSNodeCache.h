#pragma once
// CSNodeCache: the game's cache of editor scene files (flatbuffers ".csb").
// Every file is read (through the file utilities and so the file-data hook),
// verified and parsed once and kept in memory with its action timeline;
// node trees are then built from the cached data through a fixed table of
// node readers, keyed by the node's class name. Nodes built from a file run
// a clone of its timeline, held at the end of its "Start" animation. The
// cache also lists the images and sprite sheets a file needs, so that
// scripts can load them ahead.
//
// Files are keyed by their resolved full path (found through the search
// paths, with "." and ".." and repeated slashes folded and links resolved),
// so every spelling of one file -- "csb/x.csb", "csb/./x.csb", "csb//x.csb"
// -- is one entry. Entries live until clear() (or the end of the process):
// there is no limit and no eviction. A node's editor data keeps its own copy
// of the custom class name, so it outlives a cleared entry.
//
// A nested scene file that includes itself, directly or through others and
// under any spelling, is read once: the repeat becomes a plain node (or is
// left out of a resource list) with a log line. A file that cannot be read
// or does not verify is treated as missing. One load -- a build or a
// resource list, with every file nested in it -- makes at most
// kMaxLoadNodes nodes and nests them at most kMaxLoadDepth levels deep; a
// file that asks for more is refused whole with a log line (a plain node, or
// false for a resource list), since nested files that fan out can otherwise
// ask for exponentially many nodes.
//
// One instance for the process (getInstance), made on first use (the reader
// singletons with it, never during static initialisation) and destroyed at
// exit; the application's shutdown empties it. Main thread only.

#include "engine/core/Data.h"

#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace e2d {
class Node;
}
namespace editor {
struct CsbRoot;
struct CsbNodeTree;
class NodeReaderProtocol;
namespace timeline {
class ActionTimeline;
}
} // namespace editor

class CSNodeCache {
public:
    // The bounds of one load (above).
    static constexpr size_t kMaxLoadNodes = 100000;
    static constexpr int kMaxLoadDepth = 256;

    // One cached file.
    struct CSFileEntry {
        e2d::Data bytes;                               // the whole file, after the file-data hook
        const editor::CsbRoot* root = nullptr;         // verified, inside bytes
        editor::timeline::ActionTimeline* timeline = nullptr; // retained; null without a positive duration
    };

    // The image and sprite-sheet files a scene needs.
    struct ResourceSets {
        std::set<std::string> images;
        std::set<std::string> plists;
    };

    static CSNodeCache& getInstance();

    ~CSNodeCache();
    CSNodeCache(const CSNodeCache&) = delete;
    CSNodeCache& operator=(const CSNodeCache&) = delete;

    // The entry of `path`, reading and verifying the file on first use; null
    // (nothing cached) when the file is missing, unreadable or no scene file.
    const CSFileEntry* getFileData(const std::string& path);

    // The node tree of a file (autoreleased), running the file's timeline.
    // Appends to `collected` (when given), in creation order, every node
    // whose custom class name is not empty. A file that cannot be had or is
    // refused as too large gives a plain node and a log line (and appends
    // nothing): never null.
    e2d::Node* createNode(const std::string& path, std::vector<e2d::Node*>* collected);
    // The node tree of a file, or null (nothing appended when refused).
    e2d::Node* createNodeFromFile(const std::string& path, std::vector<e2d::Node*>* collected);
    // The node of one tree record with its children, or null when its class
    // has no reader or the reader makes nothing (the record's children are
    // left out with it), or when the tree is refused as too large.
    e2d::Node* createNodeTree(const editor::CsbNodeTree* tree, std::vector<e2d::Node*>* collected);
    // Runs a clone of the file's timeline on a node built from it, paused at
    // the last frame of its "Start" animation (frame 0 without one). Nothing
    // when the file is not cached or has no timeline.
    void playStartAnimation(e2d::Node* node, const std::string& path);

    // Adds what the file needs to `sets`: its root's and the root's direct
    // children's sprites, the files of its "FileData" timelines, and all of
    // that for every nested scene file. False (the sets as they were) when
    // the file cannot be had or is refused as too large.
    bool collectResources(const std::string& path, ResourceSets& sets);
    void collectNodeResources(const editor::CsbNodeTree* tree, ResourceSets& sets);

    // Drops every entry (the timeline loader first). The reader table stays.
    void clear();
    // The sum of the sizes of the cached files, in bytes.
    size_t getCacheSize() const;
    size_t getFileCount() const { return _files.size(); }

    // The reader of a class name, or null.
    editor::NodeReaderProtocol* getReader(const std::string& classname) const;

private:
    class LoadScope;

    // What one load has used so far.
    struct LoadState {
        std::string file; // as the outermost caller named it ("" for a bare tree)
        size_t nodes = 0;
        int depth = 0;    // levels above the record being built
        bool refused = false;
        std::unordered_map<std::string, std::string> resolved; // name -> key
    };

    CSNodeCache();

    // The key of `path`: its resolved full path, or "" when it is found
    // nowhere. Remembered for the rest of a load.
    std::string resolvePath(const std::string& path);
    // getFileData with the key it was found under.
    const CSFileEntry* fileEntry(const std::string& path, std::string* key);

    // The builders within a load (the public operations start one and
    // finish it): they make nothing once the load is refused.
    e2d::Node* buildNodeTree(const editor::CsbNodeTree* tree, std::vector<e2d::Node*>* collected);
    e2d::Node* buildNodeFromFile(const std::string& path, std::vector<e2d::Node*>* collected);
    // The nested scene of a "ProjectNode" record: the file's tree (a plain
    // node when it cannot be had or is being built already) with the
    // record's own options.
    e2d::Node* createNestedScene(const editor::CsbNodeTree* tree, std::vector<e2d::Node*>* collected);
    // The collectors within a load, likewise.
    bool collectFileResources(const std::string& path, ResourceSets& sets);
    void collectRecordResources(const editor::CsbNodeTree* tree, ResourceSets& sets);
    // Counts one more node (or record visited) of the load at the present
    // depth; false, with the load refused and logged once, past the bounds.
    bool admitNode();
    // Whether the file of key `key` is being built or collected right now.
    bool isOpen(const std::string& key) const;

    std::unordered_map<std::string, CSFileEntry> _files;
    std::unordered_map<std::string, editor::NodeReaderProtocol*> _readers;
    // The keys of the files being built or collected, outermost first.
    std::vector<std::string> _open;
    bool _loading = false;
    LoadState _load;
};
