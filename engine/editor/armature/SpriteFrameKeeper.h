#pragma once
// SpriteFrameKeeper: keeps the sprite frames of the sprite sheets that
// armature data files load alive while the files are loaded. Per sheet (the
// plist path exactly as passed) it holds one reference to each frame the
// sheet's "frames" dictionary names and the sprite-frame cache held when the
// sheet was first kept; removing the sheet drops the frames from the cache
// and releases them.
//
// Singleton, made on first use. Main thread only.

#include <map>
#include <string>
#include <vector>

namespace e2d {
class SpriteFrame;
}

namespace editor {

class SpriteFrameKeeper {
public:
    // Null only when memory runs out.
    static SpriteFrameKeeper* getInstance();

    ~SpriteFrameKeeper();

    // Loads the sheet's frames into the sprite-frame cache on the image's
    // texture, then keeps them.
    void addSpriteFrameFromFile(const std::string& plistPath, const std::string& imagePath);
    // Keeps the cache's frames of the names the sheet lists (null entries for
    // names the cache lacks); nothing when the sheet is kept already.
    void retainSpriteFrames(const std::string& plistPath);
    // Removes the sheet's frames from the cache, then releases them.
    void removeSpriteFrameFromFile(const std::string& plistPath);
    void releaseSpriteFrames(const std::string& plistPath);

    // The frames kept for the sheet (null entries included), or null.
    const std::vector<e2d::SpriteFrame*>* getSpriteFrames(const std::string& plistPath) const;

private:
    SpriteFrameKeeper() = default;

    std::map<std::string, std::vector<e2d::SpriteFrame*>> _usingSpriteFrames;
};

} // namespace editor
