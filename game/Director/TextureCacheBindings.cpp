#include "game/Director/TextureCacheBindings.h"

#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "game/LuaBase/BindingArguments.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using e2d::Texture2D;
using e2d::TextureCache;
using namespace binding_args;

namespace {

// Where the failed checks of this module say they come from.
constexpr const char* kSourcePath = "Classes/Director";

// The report's line buffer (a line is cut to fit).
constexpr size_t kInfoLineSize = 4096;
// Keys under the bundle's resource folder are listed from inside it.
constexpr const char* kResourceFolder = "Resources";

// The rows below answer nothing for a refused cache.
template <class Use>
int withCache(lua_State* L, Use use)
{
    TextureCache* cache = checkRef<TextureCache>(L, 1, "self", kSourcePath, __LINE__);
    return cache ? use(*cache) : 0;
}

// The key as the report shows it: after "Resources" and the separator that
// follows it, when the key holds that word.
std::string reportedKey(const std::string& key)
{
    const size_t found = key.find(kResourceFolder);
    if (found == std::string::npos) {
        return key;
    }
    const size_t rest = found + std::char_traits<char>::length(kResourceFolder) + 1;
    return rest < key.size() ? key.substr(rest) : std::string();
}

// One line per texture, largest first, then the total.
std::string cachedTextureInfo(const TextureCache& cache)
{
    std::vector<std::pair<std::string, Texture2D*>> entries(cache.getTextures().begin(), cache.getTextures().end());
    auto area = [](const Texture2D* texture) {
        return static_cast<int64_t>(texture->getPixelsWide()) * texture->getPixelsHigh();
    };
    std::sort(entries.begin(), entries.end(),
              [&area](const auto& a, const auto& b) { return area(a.second) > area(b.second); });

    std::string text;
    char line[kInfoLineSize];
    uint32_t totalBytes = 0; // 32 bits, as the scripts' report always had it
    for (const auto& [key, texture] : entries) {
        const int64_t bits = area(texture) * texture->getBitsPerPixelForFormat();
        std::snprintf(line, sizeof(line), "%-40s rc=%-3d %4dx%-4d bpp=%-2d,  %5.0lldKB\n", reportedKey(key).c_str(),
                      static_cast<int>(texture->getReferenceCount()), texture->getPixelsWide(),
                      texture->getPixelsHigh(), texture->getBitsPerPixelForFormat(),
                      static_cast<long long>(bits >> 13));
        text += line;
        totalBytes += static_cast<uint32_t>(bits / 8);
    }
    std::snprintf(line, sizeof(line), "TextureCache: %ld textures, for %lu KB (%.2f MB)\n",
                  static_cast<long>(entries.size()), static_cast<unsigned long>(totalBytes >> 10),
                  static_cast<double>(static_cast<float>(totalBytes) / 1048576.0f));
    text += line;
    return text;
}

int geTextureCache_getInstance(lua_State* L)
{
    pushObject(L, e2d::Director::getInstance()->getTextureCache());
    return 1;
}

int geTextureCache_addImage(lua_State* L)
{
    const std::string path = checkString(L, 2);
    return withCache(L, [L, &path](TextureCache& cache) {
        pushObject(L, cache.addImage(path));
        return 1;
    });
}

int geTextureCache_removeUnusedTextures(lua_State* L)
{
    return withCache(L, [](TextureCache& cache) {
        cache.removeUnusedTextures();
        return 0;
    });
}

int geTextureCache_getCachedTextureInfo(lua_State* L)
{
    return withCache(L, [L](TextureCache& cache) {
        const std::string text = cachedTextureInfo(cache);
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    });
}

// Lets go of the texture the key finds (under the key, its full path or the
// file it names) when only the cache holds it; a texture still in use
// elsewhere stays cached (releasing a reference the cache does not own would
// free it under its users).
int geTextureCache_releaseImage(lua_State* L)
{
    const std::string key = checkString(L, 2);
    return withCache(L, [&key](TextureCache& cache) {
        const Texture2D* found = cache.getTextureForKey(key);
        if (found && found->getReferenceCount() == 1) {
            cache.removeTextureForKey(key);
        }
        return 0;
    });
}

int geTextureCache_releaseAllTextures(lua_State* L)
{
    return withCache(L, [](TextureCache& cache) {
        cache.removeAllTextures();
        return 0;
    });
}

const luaL_Reg kTextureCacheRows[] = {
    GE_LUA_ROW(geTextureCache_getInstance),
    GE_LUA_ROW(geTextureCache_addImage),
    GE_LUA_ROW(geTextureCache_removeUnusedTextures),
    GE_LUA_ROW(geTextureCache_getCachedTextureInfo),
    GE_LUA_ROW(geTextureCache_releaseImage),
    GE_LUA_ROW(geTextureCache_releaseAllTextures),
    {nullptr, nullptr},
};

} // namespace

void register_texture_cache_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kTextureCacheRows);
}
