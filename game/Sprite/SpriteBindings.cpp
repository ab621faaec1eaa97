/*
 * Binds sprites and the shared sprite frame cache into lib2d. Most rows go through withSprite or
 * withFrameCache, which check argument 1 and run a lambda that returns the row's result count.
 * Rows that take a second object check both objects themselves and act only when both pass. Failed
 * checks report the source path and either the helper's line or one of the fixed line constants.
 */
#include "game/Sprite/SpriteBindings.h"

#include "engine/render/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/LuaBase/BindingArguments.h"

using e2d::Sprite;
using e2d::SpriteFrame;
using e2d::SpriteFrameCache;
using e2d::Texture2D;
using namespace binding_args;

namespace {

// Where the failed checks of this module say they come from, and the lines
// the scripts' reports have always named.
constexpr const char* kSourcePath = "Classes/Sprite";
// 29 and 37 go with the frame and texture of the two create rows; 83 and 101 go with
// setSpriteFrame and setTexture.
constexpr int kCreateFrameCheckLine = 29;
constexpr int kCreateTextureCheckLine = 37;
constexpr int kSetFrameCheckLine = 83;
constexpr int kSetTextureCheckLine = 101;

// --- geSprite -----------------------------------------------------------------------

template <class Use>
int withSprite(lua_State* L, Use use)
{
    // __LINE__ is this helper's line, so every row that goes through withSprite reports the same
    // line for a bad self.
    Sprite* sprite = checkRef<Sprite>(L, 1, "self", kSourcePath, __LINE__);
    return sprite ? use(*sprite) : 0;
}

int geSprite_getClassID(lua_State* L)
{
    return pushTypeName<Sprite>(L);
}

int geSprite_getClassName(lua_State* L)
{
    return pushTypeName<Sprite>(L);
}

int geSprite_create(lua_State* L)
{
    pushObject(L, Sprite::create(checkString(L, 1)));
    return 1;
}

int geSprite_createWithSpriteFrame(lua_State* L)
{
    SpriteFrame* frame = checkRef<SpriteFrame>(L, 1, "frame", kSourcePath, kCreateFrameCheckLine);
    // When the frame check fails, no sprite is made and a null object is pushed, so the row still
    // returns one value.
    pushObject(L, frame ? Sprite::createWithSpriteFrame(frame) : nullptr);
    return 1;
}

int geSprite_createWithTexture(lua_State* L)
{
    Texture2D* texture = checkRef<Texture2D>(L, 1, "texture", kSourcePath, kCreateTextureCheckLine);
    pushObject(L, texture ? Sprite::createWithTexture(texture) : nullptr);
    return 1;
}

int geSprite_setFlippedX(lua_State* L)
{
    const bool flipped = toBool(L, 2);
    return withSprite(L, [flipped](Sprite& sprite) {
        sprite.setFlippedX(flipped);
        return 0;
    });
}

int geSprite_isFlippedX(lua_State* L)
{
    // When self fails its check, no value is returned, and a script that reads the result sees
    // nil.
    return withSprite(L, [L](Sprite& sprite) {
        lua_pushboolean(L, sprite.isFlippedX());
        return 1;
    });
}

int geSprite_setFlippedY(lua_State* L)
{
    const bool flipped = toBool(L, 2);
    return withSprite(L, [flipped](Sprite& sprite) {
        sprite.setFlippedY(flipped);
        return 0;
    });
}

int geSprite_isFlippedY(lua_State* L)
{
    return withSprite(L, [L](Sprite& sprite) {
        lua_pushboolean(L, sprite.isFlippedY());
        return 1;
    });
}

int geSprite_setSpriteFrameByName(lua_State* L)
{
    const std::string name = checkString(L, 2);
    // name is captured by reference; this is sound because the lambda runs before withSprite
    // returns, while the string is still alive.
    return withSprite(L, [&name](Sprite& sprite) {
        sprite.setSpriteFrameByName(name);
        return 0;
    });
}

int geSprite_setSpriteFrame(lua_State* L)
{
    // Both arguments are checked unconditionally, so a bad frame is reported even when self is
    // also bad.
    Sprite* sprite = checkRef<Sprite>(L, 1, "self", kSourcePath, __LINE__);
    SpriteFrame* frame = checkRef<SpriteFrame>(L, 2, "frame", kSourcePath, kSetFrameCheckLine);
    if (sprite && frame) {
        sprite->setSpriteFrame(frame);
    }
    return 0;
}

int geSprite_setTextureByName(lua_State* L)
{
    const std::string fileName = checkString(L, 2);
    return withSprite(L, [&fileName](Sprite& sprite) {
        sprite.setTexture(fileName);
        return 0;
    });
}

// A null texture is reported and then shown as the engine's shared white
// texture, as the sprite takes it; another kind of object is not used.
int geSprite_setTexture(lua_State* L)
{
    Sprite* sprite = checkRef<Sprite>(L, 1, "self", kSourcePath, __LINE__);
    // The null test is taken before checkRef. This tells a light userdata holding a null pointer
    // apart from another kind of object, which checkRef also rejects. For example, a null light
    // userdata gives null true and texture null, and setTexture(nullptr) runs. A sprite passed as
    // the texture gives null false and texture null, so nothing is set.
    const bool null = lua_type(L, 2) == LUA_TLIGHTUSERDATA && !lua_touserdata(L, 2);
    Texture2D* texture = checkRef<Texture2D>(L, 2, "texture", kSourcePath, kSetTextureCheckLine);
    if (sprite && (texture || null)) {
        sprite->setTexture(texture);
    }
    return 0;
}

int geSprite_getTextureRect(lua_State* L)
{
    return withSprite(L, [L](Sprite& sprite) {
        const e2d::Rect& rect = sprite.getTextureRect();
        lua_pushnumber(L, rect.origin.x);
        lua_pushnumber(L, rect.origin.y);
        lua_pushnumber(L, rect.size.width);
        lua_pushnumber(L, rect.size.height);
        return 4;
    });
}

int geSprite_setTextureRect(lua_State* L)
{
    // Every number and the flag are read before self is checked. Arguments 2 to 5 are the
    // rectangle's x, y, width and height, and 7 and 8 are the untrimmed size.
    const e2d::Rect rect(checkFloat(L, 2), checkFloat(L, 3), checkFloat(L, 4), checkFloat(L, 5));
    const bool rotated = toBool(L, 6);
    const e2d::Size untrimmed(checkFloat(L, 7), checkFloat(L, 8));
    // [&] captures rect, rotated and untrimmed by reference; the lambda runs inside withSprite, so
    // they are still alive.
    return withSprite(L, [&](Sprite& sprite) {
        sprite.setTextureRect(rect, rotated, untrimmed);
        return 0;
    });
}

int geSprite_isTextureRectRotated(lua_State* L)
{
    return withSprite(L, [L](Sprite& sprite) {
        lua_pushboolean(L, sprite.isTextureRectRotated());
        return 1;
    });
}

const luaL_Reg kSpriteRows[] = {
    GE_LUA_ROW(geSprite_getClassID),
    GE_LUA_ROW(geSprite_getClassName),
    GE_LUA_ROW(geSprite_create),
    GE_LUA_ROW(geSprite_createWithSpriteFrame),
    GE_LUA_ROW(geSprite_createWithTexture),
    GE_LUA_ROW(geSprite_setFlippedX),
    GE_LUA_ROW(geSprite_isFlippedX),
    GE_LUA_ROW(geSprite_setFlippedY),
    GE_LUA_ROW(geSprite_isFlippedY),
    GE_LUA_ROW(geSprite_setSpriteFrameByName),
    GE_LUA_ROW(geSprite_setSpriteFrame),
    GE_LUA_ROW(geSprite_setTextureByName),
    GE_LUA_ROW(geSprite_setTexture),
    GE_LUA_ROW(geSprite_getTextureRect),
    GE_LUA_ROW(geSprite_setTextureRect),
    GE_LUA_ROW(geSprite_isTextureRectRotated),
    {nullptr, nullptr},
};

// --- geSpriteFrameCache ---------------------------------------------------------------

template <class Use>
int withFrameCache(lua_State* L, Use use)
{
    // Self is the object that geSpriteFrameCache_getInstance pushed. As in withSprite, every cache
    // row reports this one line for a bad self.
    SpriteFrameCache* cache = checkRef<SpriteFrameCache>(L, 1, "self", kSourcePath, __LINE__);
    return cache ? use(*cache) : 0;
}

int geSpriteFrameCache_getInstance(lua_State* L)
{
    // Takes no arguments. Scripts pass the pushed instance back as self to the other cache rows.
    pushObject(L, SpriteFrameCache::getInstance());
    return 1;
}

int geSpriteFrameCache_addSpriteFrames(lua_State* L)
{
    const std::string sheet = checkString(L, 2);
    return withFrameCache(L, [&sheet](SpriteFrameCache& cache) {
        cache.addSpriteFramesWithFile(sheet);
        return 0;
    });
}

int geSpriteFrameCache_getSpriteFrame(lua_State* L)
{
    const std::string name = checkString(L, 2);
    return withFrameCache(L, [L, &name](SpriteFrameCache& cache) {
        pushObject(L, cache.findSpriteFrame(name));
        return 1;
    });
}

int geSpriteFrameCache_removeSpriteFrames(lua_State* L)
{
    const std::string sheet = checkString(L, 2);
    return withFrameCache(L, [&sheet](SpriteFrameCache& cache) {
        cache.removeSpriteFramesFromFile(sheet);
        return 0;
    });
}

const luaL_Reg kSpriteFrameCacheRows[] = {
    GE_LUA_ROW(geSpriteFrameCache_getInstance),
    GE_LUA_ROW(geSpriteFrameCache_addSpriteFrames),
    GE_LUA_ROW(geSpriteFrameCache_getSpriteFrame),
    GE_LUA_ROW(geSpriteFrameCache_removeSpriteFrames),
    {nullptr, nullptr},
};

} // namespace

void register_sprite_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kSpriteRows);
}

void register_sprite_frame_cache_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kSpriteFrameCacheRows);
}
