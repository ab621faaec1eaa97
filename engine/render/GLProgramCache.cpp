/*
 * Holds named GLProgram references and builds the twenty-two built-in programs during the first
 * getInstance call. BUILTIN_KEYS and kBuiltinSources are parallel tables indexed by built-in type,
 * so an entry added to one must go into the other at the same index. The cache owns one reference
 * per entry: addGLProgram retains, while replacing an entry or destroying the cache releases.
 */
#include "engine/render/GLProgramCache.h"

#include "engine/core/Configuration.h"
#include "engine/core/Log.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/GLProgram.h"

#include <cstdio>
#include <new>

namespace e2d {

const char* const GLProgramCache::BUILTIN_KEYS[kBuiltinCount] = {
    "ShaderPositionTextureColor",
    "ShaderPositionTextureColor_noMVP",
    "ShaderPositionTextureColorAlphaTest",
    "ShaderPositionTextureColorAlphaTest_NoMV",
    "ShaderPositionColor",
    "ShaderPositionColorTexAsPointsize",
    "ShaderPositionColor_noMVP",
    "ShaderPositionTexture",
    "ShaderPositionTexture_uColor",
    "ShaderPositionTextureA8Color",
    "ShaderPosition_uColor",
    "ShaderPositionLengthTextureColor",
    "ShaderLabelDFNormal",
    "ShaderLabelDFGlow",
    "ShaderLabelNormal",
    "ShaderLabelOutline",
    "Shader3DPosition",
    "Shader3DPositionTexture",
    "Shader3DSkinPositionTexture",
    "Shader3DPositionNormal",
    "Shader3DPositionNormalTexture",
    "Shader3DSkinPositionNormalTexture",
};

namespace {

struct BuiltinSources {
    const char* vertex;
    const char* fragment;
    // Lit entries get the light-count #defines from getShaderMacrosForLight placed in front of
    // both sources.
    bool lit; // compiled with the light-count defines
};

const BuiltinSources kBuiltinSources[GLProgramCache::kBuiltinCount] = {
    {shaders::PositionTextureColor_vert, shaders::PositionTextureColor_frag, false},
    {shaders::PositionTextureColor_noMVP_vert, shaders::PositionTextureColor_frag, false},
    {shaders::PositionTextureColor_vert, shaders::PositionTextureColorAlphaTest_frag, false},
    {shaders::PositionTextureColor_noMVP_vert, shaders::PositionTextureColorAlphaTest_frag, false},
    {shaders::PositionColor_vert, shaders::PositionColor_frag, false},
    {shaders::PositionColorTexAsPointsize_vert, shaders::PositionColor_frag, false},
    {shaders::PositionTextureColor_noMVP_vert, shaders::PositionColor_frag, false},
    {shaders::PositionTexture_vert, shaders::PositionTexture_frag, false},
    {shaders::PositionTexture_vert, shaders::PositionTexture_uColor_frag, false},
    {shaders::PositionTextureColor_vert, shaders::PositionTextureA8Color_frag, false},
    {shaders::Position_uColor_vert, shaders::PositionColor_frag, false},
    {shaders::PositionLengthTextureColor_vert, shaders::PositionLengthTextureColor_frag, false},
    {shaders::PositionTextureColor_vert, shaders::LabelDistanceFieldNormal_frag, false},
    {shaders::PositionTextureColor_vert, shaders::LabelDistanceFieldGlow_frag, false},
    {shaders::PositionTextureColor_vert, shaders::LabelNormal_frag, false},
    {shaders::PositionTextureColor_vert, shaders::LabelOutline_frag, false},
    {shaders::Position3D_vert, shaders::Color3D_frag, false},
    {shaders::Position3D_vert, shaders::ColorTexture3D_frag, false},
    {shaders::SkinPositionTexture3D_vert, shaders::ColorTexture3D_frag, false},
    {shaders::PositionNormalTexture3D_vert, shaders::ColorNormal3D_frag, true},
    {shaders::PositionNormalTexture3D_vert, shaders::ColorNormalTexture3D_frag, true},
    {shaders::SkinPositionNormalTexture3D_vert, shaders::ColorNormalTexture3D_frag, true},
};

// Created lazily by getInstance, where the built-ins are compiled, so that first call needs a
// current GL context.
GLProgramCache* s_sharedProgramCache = nullptr;

} // namespace

GLProgramCache* GLProgramCache::getInstance()
{
    if (!s_sharedProgramCache) {
        s_sharedProgramCache = new (std::nothrow) GLProgramCache();
        // If allocation fails, getInstance returns null this time and tries again on the next
        // call.
        if (s_sharedProgramCache) {
            s_sharedProgramCache->loadDefaultGLPrograms();
        }
    }
    return s_sharedProgramCache;
}

void GLProgramCache::destroyInstance()
{
    E2D_SAFE_RELEASE_NULL(s_sharedProgramCache);
}

GLProgramCache::GLProgramCache() = default;

GLProgramCache::~GLProgramCache()
{
    // Releases the one reference held for each entry; a program someone else still retains
    // survives.
    for (auto& entry : _programs) {
        entry.second->release();
    }
    _programs.clear();
}

// Does not retain, so the pointer stays valid only while the entry remains or the caller retains
// it.
GLProgram* GLProgramCache::getGLProgram(const std::string& key) const
{
    auto it = _programs.find(key);
    return it != _programs.end() ? it->second : nullptr;
}

void GLProgramCache::addGLProgram(GLProgram* program, const std::string& key)
{
    if (!program) {
        return;
    }
    // Retaining before releasing the old entry keeps a program alive when it is re-added under its
    // own key.
    program->retain();
    auto it = _programs.find(key);
    if (it != _programs.end()) {
        it->second->release();
        it->second = program;
    } else {
        _programs.emplace(key, program);
    }
}

void GLProgramCache::loadDefaultGLPrograms()
{
    // A failed allocation leaves that key out. A program that fails to build is still stored, so
    // its key resolves to a program that did not link.
    for (int type = 0; type < kBuiltinCount; ++type) {
        auto* program = new (std::nothrow) GLProgram();
        if (!program) {
            continue;
        }
        loadDefaultGLProgram(program, type);
        // The cache takes the construction reference; an existing entry stays.
        if (!_programs.emplace(BUILTIN_KEYS[type], program).second) {
            program->release();
        }
    }
}

bool GLProgramCache::loadDefaultGLProgram(GLProgram* program, int type)
{
    if (type < 0 || type >= kBuiltinCount) {
        return false;
    }
    const BuiltinSources& sources = kBuiltinSources[type];
    bool ok;
    if (sources.lit) {
        const std::string defines = getShaderMacrosForLight();
        // Each concatenation is a temporary that lives until the end of the full expression, so
        // both c_str() pointers stay valid throughout initWithByteArrays.
        ok = program->initWithByteArrays((defines + sources.vertex).c_str(), (defines + sources.fragment).c_str());
    } else {
        ok = program->initWithByteArrays(sources.vertex, sources.fragment);
    }
    // The uColor vertex shader names its position attribute aVertex. Binding it before link() puts
    // it at the position location next to the predefined a_position binding.
    if (type == kPosition_uColor) {
        program->bindAttribLocation("aVertex", GLProgram::VERTEX_ATTRIB_POSITION);
    }
    // link() is the left operand, so it always runs and deletes any compiled shaders even after a
    // failed init. updateUniforms then runs whatever the outcome.
    ok = program->link() && ok;
    program->updateUniforms();
    if (!ok) {
        log("GLProgramCache: built-in program \"%s\" failed to build; it will draw nothing", BUILTIN_KEYS[type]);
    }
    return ok;
}

std::string GLProgramCache::getShaderMacrosForLight() const
{
    const Configuration* conf = Configuration::getInstance();
    char defines[256];
    // Example: limits of 1, 1 and 1 give three #define lines, each ending in 1. snprintf stops at
    // 255 characters plus the terminator, so larger numbers cannot overrun the buffer.
    std::snprintf(defines, sizeof(defines),
                  "\n#define MAX_DIRECTIONAL_LIGHT_NUM %d \n\n#define MAX_POINT_LIGHT_NUM %d \n\n"
                  "#define MAX_SPOT_LIGHT_NUM %d \n",
                  conf->getMaxSupportDirLightInShader(), conf->getMaxSupportPointLightInShader(),
                  conf->getMaxSupportSpotLightInShader());
    return defines;
}

} // namespace e2d
