#pragma once
// GLProgramCache: the singleton that compiles the engine's 22 built-in GL
// programs on first use and hands them out by key ("ShaderPositionTextureColor",
// ...). It holds one reference to each program; programs taken from it are
// shared. Main thread only, with the GL context current.

#include "engine/core/Ref.h"

#include <string>
#include <unordered_map>

namespace e2d {

class GLProgram;

class GLProgramCache : public Ref {
public:
    // The built-in programs, in load order.
    enum BuiltinType {
        kPositionTextureColor,
        kPositionTextureColor_noMVP,
        kPositionTextureColorAlphaTest,
        kPositionTextureColorAlphaTestNoMV,
        kPositionColor,
        kPositionColorTextureAsPointsize,
        kPositionColor_noMVP,
        kPositionTexture,
        kPositionTexture_uColor,
        kPositionTextureA8Color,
        kPosition_uColor,
        kPositionLengthTexureColor,
        kLabelDistanceFieldNormal,
        kLabelDistanceFieldGlow,
        kLabelNormal,
        kLabelOutline,
        k3DPosition,
        k3DPositionTexture,
        k3DSkinPositionTexture,
        k3DPositionNormal,
        k3DPositionNormalTexture,
        k3DSkinPositionNormalTexture,
        kBuiltinCount,
    };

    // The key each built-in is stored under, indexed by BuiltinType.
    static const char* const BUILTIN_KEYS[kBuiltinCount];

    // The singleton; the first call creates it and compiles the built-ins.
    static GLProgramCache* getInstance();
    // Releases the singleton and its programs; the next getInstance compiles
    // them again.
    static void destroyInstance();

    GLProgramCache();
    ~GLProgramCache() override;

    // The program under `key`, or null.
    GLProgram* getGLProgram(const std::string& key) const;
    // Stores a program under `key` (retained), replacing any other.
    void addGLProgram(GLProgram* program, const std::string& key);

    // Compiles and stores every built-in. A built-in that fails is logged and
    // still stored (it draws nothing), so callers that rely on the key find it.
    void loadDefaultGLPrograms();
    // Compiles, links and resolves one built-in into `program`; false (logged
    // with the key) when compiling or linking fails or the type is unknown.
    bool loadDefaultGLProgram(GLProgram* program, int type);

    // The light-count defines the lit 3D programs are compiled with.
    std::string getShaderMacrosForLight() const;

private:
    std::unordered_map<std::string, GLProgram*> _programs;
};

} // namespace e2d
