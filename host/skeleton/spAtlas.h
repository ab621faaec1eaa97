#pragma once
// spAtlas: the sprite sheet that a skeleton's region attachments are cut
// from: page images, each with named rectangles (regions) in pixels, read
// from the kit's atlas file (host/skeleton/SkeletonFormat.md). The atlas
// holds names and numbers only; the skeleton node loads the page images
// through the texture cache when it first draws them. Skeleton data copies
// what it needs of a region, so an atlas may be disposed as soon as the data
// has been read with it.
//
// Owned by whoever created it (dispose). Main thread only: files are read
// through the engine's file utilities (search paths and the file-data hook).

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

struct spAtlasPage {
    std::string image; // the page image's name as the texture cache takes it
};

struct spAtlasRegion {
    int page = 0;   // index into the atlas's pages
    int x = 0;      // pixels from the page image's left edge
    int y = 0;      // pixels from the page image's top edge
    int width = 0;  // pixels
    int height = 0; // pixels
};

class spAtlas {
public:
    // The atlas of a file found through the search paths; page images are
    // named relative to the atlas file's folder. Null, with a log line naming
    // the file, when it is missing or malformed.
    static spAtlas* createFromFile(const std::string& path);
    // The atlas of JSON text; page images are named relative to `folder`
    // ("" or a path ending in "/"). Null when malformed, with the reason in
    // *error (when given).
    static spAtlas* createFromJson(const char* text, size_t length, const std::string& folder,
                                   std::string* error);
    // Deletes the atlas (null is fine).
    static void dispose(spAtlas* atlas);

    spAtlas(const spAtlas&) = delete;
    spAtlas& operator=(const spAtlas&) = delete;

    const std::vector<spAtlasPage>& getPages() const { return _pages; }
    // The region of that exact name; null when there is none.
    const spAtlasRegion* findRegion(const std::string& name) const;
    size_t getRegionCount() const { return _regions.size(); }

private:
    spAtlas() = default;
    ~spAtlas();

    std::vector<spAtlasPage> _pages;
    std::unordered_map<std::string, spAtlasRegion> _regions;
};
