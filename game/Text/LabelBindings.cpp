/*
 * Binds labels, character-map labels and the font atlas cache into lib2d. Label rows check self
 * through withLabel or withLabelAtlas and forward to the engine. The create rows validate
 * alignment codes and font sizes first and push nil when a check fails. Font atlases that scripts
 * fetch are tracked in scriptAtlases, so the module holds one cache reference per atlas until
 * releaseScriptFontAtlases gives them all back.
 */
#include "game/Text/LabelBindings.h"

#include "engine/platform/FileUtils.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TextureCache.h"
#include "engine/scene/Director.h"
#include "engine/text/FontAtlas.h"
#include "engine/text/FontAtlasCache.h"
#include "engine/text/Label.h"
#include "engine/text/LabelAtlas.h"
#include "game/Application/GameLog.h"
#include "game/LuaBase/BindingArguments.h"

#include <unordered_set>

using e2d::FontAtlas;
using e2d::FontAtlasCache;
using e2d::Label;
using e2d::LabelAtlas;
using e2d::TextHAlignment;
using e2d::TextVAlignment;
using namespace binding_args;

namespace {

constexpr const char* kSourcePath = "Classes/Node";

// A character-map image holds ten columns of cells, one row high.
constexpr int kCharMapColumns = 10;

// The atlases the scripts made ahead of use, one cache reference each.
std::unordered_set<FontAtlas*>& scriptAtlases()
{
    // A function-local static, so the set exists on first use whatever the order of static
    // initialization.
    static std::unordered_set<FontAtlas*> atlases;
    return atlases;
}

// Pushes an atlas the cache answered with one reference for this module;
// the module keeps one per atlas and gives repeats back at once.
int pushScriptAtlas(lua_State* L, FontAtlas* atlas)
{
    // insert's second is false when the atlas is already held, and the reference this fetch added
    // is then released at once. For example, fetching the same font three times leaves one module
    // reference, not three.
    if (atlas && !scriptAtlases().insert(atlas).second) {
        FontAtlasCache::releaseFontAtlas(atlas);
    }
    // Pushed even when null, so the row always returns one value.
    pushObject(L, atlas);
    return 1;
}

// Alignment codes run 0 ... 2 (left, centre, right; top, centre, bottom);
// anything else is reported as `expression`.
bool isAlignment(lua_State* L, int code, const char* expression, int line)
{
    // For example, a code of 3 or -1 is reported under the expression name and the caller pushes
    // nil. Codes 0, 1 and 2 pass and are cast straight to the engine's alignment enums.
    if (code < 0 || code > 2) {
        reportCppError(L, expression, kSourcePath, line);
        return false;
    }
    return true;
}

template <class Use>
int withLabel(lua_State* L, Use use)
{
    // As with the other helpers, __LINE__ here makes every label row report this one line for a
    // bad self.
    Label* label = checkRef<Label>(L, 1, "self", kSourcePath, __LINE__);
    return label ? use(*label) : 0;
}

template <class Use>
int withLabelAtlas(lua_State* L, Use use)
{
    LabelAtlas* label = checkRef<LabelAtlas>(L, 1, "self", kSourcePath, __LINE__);
    return label ? use(*label) : 0;
}

// --- geLabel ---------------------------------------------------------------------------

int geLabel_getClassID(lua_State* L)
{
    return pushTypeName<Label>(L);
}

int geLabel_getClassName(lua_State* L)
{
    return pushTypeName<Label>(L);
}

int geLabel_createWithBMFont(lua_State* L)
{
    // All arguments are read before the alignment check, so argument errors come before an
    // alignment report.
    const std::string file = checkString(L, 1);
    const std::string text = checkString(L, 2);
    const int hAlign = checkInt(L, 3);
    const int maxLineWidth = checkInt(L, 4);
    const e2d::Vec2 offset(checkFloat(L, 5), checkFloat(L, 6));
    if (!isAlignment(L, hAlign, "hAlign", __LINE__)) {
        lua_pushnil(L);
        return 1;
    }
    pushObject(L, Label::createWithBMFont(file, text, static_cast<TextHAlignment>(hAlign), maxLineWidth, offset));
    return 1;
}

// A label of ten equal columns of cells from the image, one row high. Nil
// when the image does not load or a cell would be less than a point on a
// side: such a label could never draw.
int geLabel_createWithCharMap(lua_State* L)
{
    const std::string file = checkString(L, 1);
    const int startChar = checkInt(L, 2);
    const std::string text = checkString(L, 3);
    e2d::Director* director = e2d::Director::getInstance();
    // The director and the texture cache are each tested before use, and a missing one is handled
    // like an image that does not load.
    e2d::TextureCache* textures = director ? director->getTextureCache() : nullptr;
    e2d::Texture2D* texture = textures ? textures->addImage(file) : nullptr;
    if (!texture) {
        logMessage("geLabel_createWithCharMap: the image %s cannot be loaded", file.c_str());
        lua_pushnil(L);
        return 1;
    }
    const e2d::Size size = texture->getContentSize();
    // The width is split into ten whole-point columns, truncating. A 95 x 20 image gives 9 x 20
    // cells; a 9-point-wide image gives a width of 0 and is refused below.
    const int itemWidth = static_cast<int>(size.width / kCharMapColumns);
    const int itemHeight = static_cast<int>(size.height);
    if (itemWidth <= 0 || itemHeight <= 0) {
        logMessage("geLabel_createWithCharMap: the image %s (%g x %g points) is too small for ten columns",
                   file.c_str(), static_cast<double>(size.width), static_cast<double>(size.height));
        lua_pushnil(L);
        return 1;
    }
    LabelAtlas* label = LabelAtlas::create();
    // The label from create is set up here with the text, the texture, the cell size and
    // startChar.
    if (!label->initWithString(text, texture, itemWidth, itemHeight, startChar)) {
        logMessage("geLabel_createWithCharMap: no character map can be made of %s", file.c_str());
        lua_pushnil(L);
        return 1;
    }
    pushObject(L, label);
    return 1;
}

// The system-font label that stands in for a TrueType file that is not
// there: the file's name names the font (the platform falls back to its
// default font when no such font is installed).
Label* createSystemFontLabel(const std::string& text, const std::string& font, float fontSize,
                             const e2d::Size& dimensions, TextHAlignment hAlignment, TextVAlignment vAlignment)
{
    Label* label = Label::create();
    label->setSystemFontName(font);
    label->setSystemFontSize(fontSize);
    label->setDimensions(dimensions.width, dimensions.height);
    label->setAlignment(hAlignment, vAlignment);
    label->setString(text);
    return label;
}

int geLabel_createWithTTF(lua_State* L)
{
    const std::string file = checkString(L, 1);
    const std::string text = checkString(L, 2);
    lua_Number size = 0;
    // sized is kept and tested together with the alignments, so the remaining arguments are still
    // read when the size is bad.
    const bool sized = checkFontSize(L, 3, size, kSourcePath, __LINE__);
    const float fontSize = static_cast<float>(size);
    const e2d::Size dimensions(checkFloat(L, 4), checkFloat(L, 5));
    const int hAlign = checkInt(L, 6);
    const int vAlign = checkInt(L, 7);
    // Short-circuit order: with a bad size neither alignment is checked, and a bad hAlign leaves
    // vAlign unchecked.
    if (!sized || !isAlignment(L, hAlign, "hAlign", __LINE__) || !isAlignment(L, vAlign, "vAlign", __LINE__)) {
        lua_pushnil(L);
        return 1;
    }
    const auto hAlignment = static_cast<TextHAlignment>(hAlign);
    const auto vAlignment = static_cast<TextVAlignment>(vAlign);
    e2d::FileUtils* files = e2d::FileUtils::getInstance();
    // Without a FileUtils instance the existence test is skipped, and the TrueType path is tried
    // directly.
    if (files && !files->isFileExist(file)) {
        logMessage("geLabel_createWithTTF: no font file %s; the label uses the system font", file.c_str());
        pushObject(L, createSystemFontLabel(text, file, fontSize, dimensions, hAlignment, vAlignment));
        return 1;
    }
    pushObject(L, Label::createWithTTF(text, file, fontSize, dimensions, hAlignment, vAlignment));
    return 1;
}

int geLabel_setString(lua_State* L)
{
    const std::string text = checkString(L, 2);
    return withLabel(L, [&text](Label& label) {
        label.setString(text);
        return 0;
    });
}

int geLabel_getString(lua_State* L)
{
    return withLabel(L, [L](Label& label) {
        const std::string& text = label.getString();
        // lua_pushlstring with an explicit size keeps any zero bytes inside the text.
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    });
}

int geLabel_setTextColor(lua_State* L)
{
    // Four components r, g, b, a, each keeping its low 8 bits as in the streak rows; for example,
    // 256 gives 0 and 300 gives 44.
    const e2d::Color4B color(checkLowByte(L, 2), checkLowByte(L, 3), checkLowByte(L, 4), checkLowByte(L, 5));
    return withLabel(L, [&color](Label& label) {
        label.setTextColor(color);
        return 0;
    });
}

int geLabel_getTextColor(lua_State* L)
{
    return withLabel(L, [L](Label& label) {
        const e2d::Color4B& color = label.getTextColor();
        // Pushed as integers in the same order that setTextColor takes them.
        lua_pushinteger(L, color.r);
        lua_pushinteger(L, color.g);
        lua_pushinteger(L, color.b);
        lua_pushinteger(L, color.a);
        return 4;
    });
}

// --- geLabelAtlas ----------------------------------------------------------------------

int geLabelAtlas_getClassID(lua_State* L)
{
    return pushTypeName<LabelAtlas>(L);
}

int geLabelAtlas_getClassName(lua_State* L)
{
    return pushTypeName<LabelAtlas>(L);
}

int geLabelAtlas_getTextColor(lua_State* L)
{
    return withLabelAtlas(L, [L](LabelAtlas& label) {
        // The node colour serves as the text colour here: three components and no alpha, unlike
        // geLabel's four.
        const e2d::Color3B& color = label.getColor();
        lua_pushinteger(L, color.r);
        lua_pushinteger(L, color.g);
        lua_pushinteger(L, color.b);
        return 3;
    });
}

int geLabelAtlas_setTextColor(lua_State* L)
{
    const e2d::Color3B color(checkLowByte(L, 2), checkLowByte(L, 3), checkLowByte(L, 4));
    return withLabelAtlas(L, [&color](LabelAtlas& label) {
        label.setColor(color);
        return 0;
    });
}

int geLabelAtlas_getString(lua_State* L)
{
    return withLabelAtlas(L, [L](LabelAtlas& label) {
        const std::string& text = label.getString();
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    });
}

int geLabelAtlas_setString(lua_State* L)
{
    const std::string text = checkString(L, 2);
    return withLabelAtlas(L, [&text](LabelAtlas& label) {
        label.setString(text);
        return 0;
    });
}

// --- geFontCache -----------------------------------------------------------------------

int geFontCache_addTTF(lua_State* L)
{
    const std::string file = checkString(L, 1);
    lua_Number size = 0;
    // On a bad size the cache is not asked, so no reference is taken.
    if (!checkFontSize(L, 2, size, kSourcePath, __LINE__)) {
        lua_pushnil(L);
        return 1;
    }
    // The size is truncated to whole points, so 12.7 gives 12, and glyphs are collected
    // dynamically.
    const e2d::TTFConfig config(file, static_cast<int>(size), e2d::GlyphCollection::DYNAMIC, nullptr, false, 0);
    return pushScriptAtlas(L, FontAtlasCache::getFontAtlasTTF(config));
}

int geFontCache_addFNT(lua_State* L)
{
    const std::string file = checkString(L, 1);
    // An FNT atlas with a zero offset; pushScriptAtlas folds repeat fetches of the same file into
    // one reference.
    return pushScriptAtlas(L, FontAtlasCache::getFontAtlasFNT(file, e2d::Vec2::ZERO));
}

int geFontCache_clear(lua_State*)
{
    // scriptAtlases is not touched here, so its entries are given back only by
    // releaseScriptFontAtlases.
    FontAtlasCache::purgeCachedData();
    return 0;
}

const luaL_Reg kLabelRows[] = {
    GE_LUA_ROW(geLabel_getClassID),
    GE_LUA_ROW(geLabel_getClassName),
    GE_LUA_ROW(geLabel_createWithBMFont),
    GE_LUA_ROW(geLabel_createWithCharMap),
    GE_LUA_ROW(geLabel_createWithTTF),
    GE_LUA_ROW(geLabel_setString),
    GE_LUA_ROW(geLabel_getString),
    GE_LUA_ROW(geLabel_setTextColor),
    GE_LUA_ROW(geLabel_getTextColor),
    GE_LUA_ROW(geLabelAtlas_getClassID),
    GE_LUA_ROW(geLabelAtlas_getClassName),
    GE_LUA_ROW(geLabelAtlas_getTextColor),
    GE_LUA_ROW(geLabelAtlas_setTextColor),
    GE_LUA_ROW(geLabelAtlas_getString),
    GE_LUA_ROW(geLabelAtlas_setString),
    GE_LUA_ROW(geFontCache_addTTF),
    GE_LUA_ROW(geFontCache_addFNT),
    GE_LUA_ROW(geFontCache_clear),
    {nullptr, nullptr},
};

} // namespace

void register_label_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kLabelRows);
}

void releaseScriptFontAtlases()
{
    // Taken out first: giving an atlas back may destroy it.
    std::unordered_set<FontAtlas*> atlases;
    // After the swap scriptAtlases is empty, so a second call finds nothing to release twice.
    atlases.swap(scriptAtlases());
    for (FontAtlas* atlas : atlases) {
        FontAtlasCache::releaseFontAtlas(atlas);
    }
}
