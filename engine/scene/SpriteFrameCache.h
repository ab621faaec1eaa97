#pragma once
// SpriteFrameCache: the process-wide store of sprite frames by name. It reads
// sprite sheets -- property lists written by texture-packing tools, formats
// 0 to 3, that list many frames packed into one texture -- once each, keeps
// every frame under its name (retained), and answers alias names that
// format 3 sheets declare.
//
// Sheet layout: "frames" (dictionary: frame name -> entry with the keys of
// its format) and an optional "metadata" dictionary with "format" (0 ... 3,
// default 0) and "textureFileName" (relative to the sheet). Without a
// texture name the texture is the sheet's name with ".png" for its
// extension. A name already in the cache keeps its first frame.
//
// getInstance() creates the cache on first use; the director's reset
// destroys it. Main thread only.

#include "engine/core/Map.h"
#include "engine/core/Ref.h"
#include "engine/core/Value.h"

#include <string>
#include <unordered_set>

namespace e2d {

class SpriteFrame;
class Texture2D;

class SpriteFrameCache : public Ref {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    ~SpriteFrameCache() override;

    // Prepares the maps for 20 entries. True.
    bool init();

    // Reads the sheet (a file name found through the search paths) and its
    // texture, once per sheet name. Nothing when the sheet cannot be found or
    // its texture cannot be loaded (the sheet is then read again next time).
    void addSpriteFramesWithFile(const std::string& sheet);
    // The same on a texture the caller gives.
    void addSpriteFramesWithFileAndTexture(const std::string& sheet, Texture2D* texture);
    // The same on the texture of an image file; nothing when it cannot be loaded.
    void addSpriteFramesWithFileAndTextureName(const std::string& sheet, const std::string& textureFileName);
    // Adds the frames of a sheet already read.
    void addSpriteFramesWithDictionary(const ValueMap& dictionary, Texture2D* texture);
    // Stores a frame under a name (retained), replacing any other.
    void addSpriteFrame(SpriteFrame* frame, const std::string& frameName);

    // Removes the frames the sheet names (whoever added them) and forgets
    // that the sheet was read. Aliases stay.
    void removeSpriteFramesFromFile(const std::string& sheet);
    void removeSpriteFramesFromDictionary(const ValueMap& dictionary);
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();

    // The frame stored under the name, else the frame its alias names; null
    // when neither. Never reads a file.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // The frame stored under exactly that name (aliases are not consulted);
    // null when there is none.
    SpriteFrame* findSpriteFrame(const std::string& name) const { return _spriteFrames.at(name); }
    // Whether the sheet of that name was read.
    bool isSpriteFramesWithFileLoaded(const std::string& sheet) const;
    size_t getSpriteFrameCount() const { return _spriteFrames.size(); }

private:
    // Full path of the sheet and its dictionary; empty when it cannot be read.
    static ValueMap readSheet(const std::string& sheet);
    // Reads one entry of the given format; null (logged) for an unknown one.
    static SpriteFrame* makeFrame(const ValueMap& entry, int format, Texture2D* texture);

    Map<std::string, SpriteFrame*> _spriteFrames;
    ValueMap _spriteFramesAliases;
    std::unordered_set<std::string> _loadedFileNames;
};

} // namespace e2d
