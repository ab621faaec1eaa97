#include "game/Director/GLProgramBindings.h"

#include "engine/core/Vec3.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramState.h"
#include "game/LuaBase/BindingArguments.h"

using e2d::GLProgram;
using e2d::GLProgramState;

using namespace binding_args;

namespace {

constexpr const char* kSourcePath = "Classes/Director";

// The vertex shaders scripts choose from by index. Addresses of the engine's
// source pointers, so the table needs no start-up order.
const char* const* const kVertexShaders[] = {
    &e2d::shaders::PositionTextureColor_vert,       // 0: model-view-projection
    &e2d::shaders::PositionTextureColor_noMVP_vert, // 1: projection only
};
constexpr int kVertexShaderCount = sizeof(kVertexShaders) / sizeof(kVertexShaders[0]);

int geGLProgram_getClassID(lua_State* L)
{
    return pushTypeName<GLProgram>(L);
}

int geGLProgram_getClassName(lua_State* L)
{
    return pushTypeName<GLProgram>(L);
}

// ([vertexIndex,] fragmentSource): the shared state of a new program, nil
// when it does not compile or link (the engine log has the GL info log). An
// index other than 0 or 1 is reported and answers nil.
int geGLProgram_addGLprogramState(lua_State* L)
{
    const char* vertex = nullptr;
    int fragmentIndex = 1;
    if (lua_isnumber(L, 1)) {
        const int index = checkInt(L, 1);
        fragmentIndex = 2;
        if (index < 0 || index >= kVertexShaderCount) {
            luaL_checkstring(L, fragmentIndex);
            reportCppError(L, "vertexIndex == 0 || vertexIndex == 1", kSourcePath, __LINE__);
            lua_pushnil(L);
            return 1;
        }
        vertex = *kVertexShaders[index];
    }
    const std::string fragment = checkString(L, fragmentIndex);
    GLProgram* program = GLProgram::createWithByteArrays(vertex, fragment.c_str());
    pushObject(L, program ? GLProgramState::getOrCreateWithGLProgram(program) : nullptr);
    return 1;
}

int pushShaderSource(lua_State* L, int index)
{
    pushAddress(L, *kVertexShaders[index]);
    return 1;
}

int geGLProgram_getNoMVPTextureColorVert(lua_State* L)
{
    return pushShaderSource(L, 1);
}

int geGLProgram_getTextureColorVert(lua_State* L)
{
    return pushShaderSource(L, 0);
}

int geGLProgram_setUniformVec3(lua_State* L)
{
    const std::string name = checkString(L, 2);
    const e2d::Vec3 value(checkFloat(L, 3), checkFloat(L, 4), checkFloat(L, 5));
    auto* state = checkRef<GLProgramState>(L, 1, "state", kSourcePath, __LINE__);
    if (state) {
        state->setUniformVec3(name, value);
    }
    return 0;
}

const luaL_Reg kGLProgramRows[] = {
    GE_LUA_ROW(geGLProgram_getClassID),
    GE_LUA_ROW(geGLProgram_getClassName),
    GE_LUA_ROW(geGLProgram_addGLprogramState),
    GE_LUA_ROW(geGLProgram_getNoMVPTextureColorVert),
    GE_LUA_ROW(geGLProgram_getTextureColorVert),
    GE_LUA_ROW(geGLProgram_setUniformVec3),
    {nullptr, nullptr},
};

} // namespace

void register_glprogram_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kGLProgramRows);
}
