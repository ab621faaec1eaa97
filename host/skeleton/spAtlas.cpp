/*
 * Builds an atlas from JSON text: the top-level object must hold a "pages" array, and each page
 * must be an object with a non-empty "image" name and an optional "regions" object that maps
 * region names to pixel rectangles. createFromFile reads the file and passes its folder on, so
 * page image names become paths beside the file. createFromJson adds pages in order and keys each
 * region to its page's index. Any malformed page or region disposes the partly built atlas and
 * returns null with a reason.
 */
#include "host/skeleton/spAtlas.h"

#include "engine/core/Log.h"
#include "host/skeleton/spDisposeListener.h"
#include "host/skeleton/spJsonFile.h"

#include <new>

namespace {

// Region rectangles beyond this many pixels on a side are refused.
constexpr int kMaxPagePixels = 1 << 16;

// A region's [x, y, width, height]; false when it is not four integers
// within a page (width and height at least 1).
bool readRect(const rapidjson::Value& value, spAtlasRegion* region)
{
    // Exactly four entries are needed; an object, a string or an array of another length is
    // refused before any element is read.
    if (!value.IsArray() || value.Size() != 4) {
        return false;
    }
    int numbers[4];
    for (rapidjson::SizeType i = 0; i < 4; ++i) {
        // IsInt refuses fractions and numbers beyond int, so GetInt below never has to narrow a
        // value.
        if (!value[i].IsInt()) {
            return false;
        }
        numbers[i] = value[i].GetInt();
    }
    region->x = numbers[0];
    region->y = numbers[1];
    region->width = numbers[2];
    region->height = numbers[3];
    // For example, [65000, 0, 536, 10] passes because its right edge lands exactly on 65536, while
    // a width of 537 is refused.
    return region->x >= 0 && region->y >= 0 && region->width > 0 && region->height > 0 &&
           region->x + region->width <= kMaxPagePixels && region->y + region->height <= kMaxPagePixels;
}

} // namespace

spAtlas* spAtlas::createFromFile(const std::string& path)
{
    std::string text;
    std::string fullPath;
    std::string error;
    spAtlas* atlas = nullptr;
    // The folder is taken from the full path that was found, not the name asked for, so an atlas
    // found through a search path names its images beside itself.
    if (sp_json::readFile(path, &text, &fullPath, &error)) {
        atlas = createFromJson(text.data(), text.size(), sp_json::folderOf(fullPath), &error);
    }
    // A read failure and a parse failure both leave their reason in error, so this one log line
    // covers either.
    if (!atlas) {
        e2d::log("skeleton atlas %s: %s", path.c_str(), error.c_str());
    }
    return atlas;
}

spAtlas* spAtlas::createFromJson(const char* text, size_t length, const std::string& folder, std::string* error)
{
    std::string reason;
    rapidjson::Document document;
    if (!sp_json::parse(document, text, length, &reason)) {
        if (error) {
            *error = reason;
        }
        return nullptr;
    }
    auto fail = [error](const std::string& why) -> spAtlas* {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    if (!document.IsObject() || !document.HasMember("pages") || !document["pages"].IsArray()) {
        return fail("no \"pages\" array");
    }
    const rapidjson::Value& pages = document["pages"];
    // With nothrow, running out of memory gives a reason string instead of an exception.
    auto* atlas = new (std::nothrow) spAtlas();
    if (!atlas) {
        return fail("out of memory");
    }
    for (rapidjson::SizeType p = 0; p < pages.Size(); ++p) {
        const rapidjson::Value& page = pages[p];
        const std::string where = "page " + std::to_string(p);
        if (!page.IsObject() || !page.HasMember("image") || !page["image"].IsString() ||
            page["image"].GetStringLength() == 0) {
            dispose(atlas);
            return fail(where + ": no \"image\" name");
        }
        // The page is appended before its regions are read, so the region.page set below equals
        // this page's index in _pages; folder is empty or ends in "/", so plain concatenation is
        // enough.
        atlas->_pages.push_back({folder + page["image"].GetString()});
        // A page without regions is still kept, so region page indices keep counting every page.
        if (!page.HasMember("regions")) {
            continue;
        }
        if (!page["regions"].IsObject()) {
            dispose(atlas);
            return fail(where + ": \"regions\" is no object");
        }
        for (const auto& member : page["regions"].GetObject()) {
            const std::string name(member.name.GetString(), member.name.GetStringLength());
            spAtlasRegion region;
            region.page = static_cast<int>(p);
            if (!readRect(member.value, &region)) {
                dispose(atlas);
                return fail(where + ": region \"" + name + "\" is not [x, y, width, height] in pixels");
            }
            // Region names are unique across the whole atlas, not per page, because findRegion
            // looks them up by name alone.
            if (!atlas->_regions.emplace(name, region).second) {
                dispose(atlas);
                return fail("region \"" + name + "\" appears twice");
            }
        }
    }
    return atlas;
}

void spAtlas::dispose(spAtlas* atlas)
{
    if (atlas) {
        // The hook hears of the atlas while it still exists, so it can drop the address before the
        // memory is freed.
        spNotifyDisposed(atlas);
        delete atlas;
    }
}

spAtlas::~spAtlas() = default;

const spAtlasRegion* spAtlas::findRegion(const std::string& name) const
{
    auto it = _regions.find(name);
    // The pointer stays valid for the atlas's lifetime, because nothing is inserted into _regions
    // after creation.
    return it == _regions.end() ? nullptr : &it->second;
}
