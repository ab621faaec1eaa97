#include "game/Director/ImageBindings.h"

#include "engine/platform/Image.h"
#include "game/LuaBase/BindingArguments.h"

#include <new>

using e2d::Image;

using namespace binding_args;

namespace {

// Where the failed checks of this module say they come from.
constexpr const char* kSourcePath = "Classes/Director";

constexpr int kBytesPerPixel = 4;
constexpr int kAlphaByte = 3;

int geImage_create(lua_State* L)
{
    const std::string path = checkString(L, 1);
    auto* image = new (std::nothrow) Image();
    if (image) {
        // A file that cannot be read leaves an empty image (logged by the
        // decoder); the script frees it all the same.
        image->initWithImageFile(path);
    }
    pushObject(L, image);
    return 1;
}

int geImage_free(lua_State* L)
{
    if (!luaSelf<Image>(L)) {
        return 0; // nothing to free
    }
    if (Image* image = checkRef<Image>(L, 1, "image", kSourcePath, __LINE__)) {
        image->release();
    }
    return 0;
}

int geImage_getClassID(lua_State* L)
{
    return pushTypeName<Image>(L);
}

int geImage_getClassName(lua_State* L)
{
    return pushTypeName<Image>(L);
}

// The alpha (0-255) of pixel (x, y), y counted from the bottom: byte 3 of
// pixel x + (height - y + 1) * width of the RGBA8888 data. 0 when that pixel
// is not in the image or the image is not RGBA8888.
int alphaAt(const Image& image, int x, int y)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    const long row = static_cast<long>(height) - y + 1;
    const bool fourBytes = image.getRenderFormat() == e2d::PixelFormat::RGBA8888 && !image.isCompressed();
    if (!fourBytes || !image.getData() || x < 0 || x >= width || row < 0 || row >= height ||
        image.getDataLen() < static_cast<ssize_t>(width) * height * kBytesPerPixel) {
        return 0;
    }
    const size_t pixel = static_cast<size_t>(x) + static_cast<size_t>(row) * static_cast<size_t>(width);
    return image.getData()[pixel * kBytesPerPixel + kAlphaByte];
}

int geImage_getAlpha(lua_State* L)
{
    Image* image = checkRef<Image>(L, 1, "image", kSourcePath, __LINE__);
    lua_pushinteger(L, image ? alphaAt(*image, optIntOr0(L, 2), optIntOr0(L, 3)) : 0);
    return 1;
}

const luaL_Reg kImageRows[] = {
    GE_LUA_ROW(geImage_create),
    GE_LUA_ROW(geImage_free),
    GE_LUA_ROW(geImage_getClassID),
    GE_LUA_ROW(geImage_getClassName),
    GE_LUA_ROW(geImage_getAlpha),
    {nullptr, nullptr},
};

} // namespace

void register_image_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kImageRows);
}
