#pragma once
// GLProgram: one linked OpenGL ES 2.0 program with the engine's shader
// conventions. Every shader is compiled behind a prologue that declares the
// built-in "E2D_" uniforms; vertex attributes have fixed locations; the
// built-ins (matrices, time, random values, samplers) are fed before each draw
// from the render host's matrix stacks and clock; and every uniform upload
// passes through a per-program cache that drops values already sent.
// Programs are reference counted; the program cache holds the built-in ones.
// Main thread only (the GL thread).

#include "engine/core/Mat4.h"
#include "engine/core/Ref.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace e2d {

// An active user uniform of a program (name not beginning with "E2D_").
struct Uniform {
    GLint location = -1;
    GLint size = 0; // array length
    GLenum type = 0;
    std::string name; // array uniforms under their bare name
};

// An active vertex attribute of a program.
struct ProgramAttribute {
    GLuint index = 0; // the attribute location
    GLint size = 0;
    GLenum type = 0;
    std::string name;
};

class GLProgram : public Ref {
public:
    // Predefined attribute locations, bound before every link.
    enum {
        VERTEX_ATTRIB_POSITION = 0,
        VERTEX_ATTRIB_COLOR = 1,
        VERTEX_ATTRIB_TEX_COORD = 2,
        VERTEX_ATTRIB_TEX_COORD1 = 3,
        VERTEX_ATTRIB_TEX_COORD2 = 4,
        VERTEX_ATTRIB_TEX_COORD3 = 5,
        VERTEX_ATTRIB_NORMAL = 6,
        VERTEX_ATTRIB_MAX = 7,
    };

    // Built-in uniforms, in the order of their locations.
    enum {
        UNIFORM_AMBIENT_COLOR,
        UNIFORM_P_MATRIX,
        UNIFORM_MV_MATRIX,
        UNIFORM_MVP_MATRIX,
        UNIFORM_NORMAL_MATRIX,
        UNIFORM_TIME,
        UNIFORM_SIN_TIME,
        UNIFORM_COS_TIME,
        UNIFORM_RANDOM01,
        UNIFORM_SAMPLER0,
        UNIFORM_SAMPLER1,
        UNIFORM_SAMPLER2,
        UNIFORM_SAMPLER3,
        UNIFORM_MAX,
    };

    static const char* const ATTRIBUTE_NAME_POSITION;   // "a_position"
    static const char* const ATTRIBUTE_NAME_COLOR;      // "a_color"
    static const char* const ATTRIBUTE_NAME_TEX_COORD;  // "a_texCoord"
    static const char* const ATTRIBUTE_NAME_TEX_COORD1; // "a_texCoord1"
    static const char* const ATTRIBUTE_NAME_TEX_COORD2; // "a_texCoord2"
    static const char* const ATTRIBUTE_NAME_TEX_COORD3; // "a_texCoord3"
    static const char* const ATTRIBUTE_NAME_NORMAL;     // "a_normal"
    // The thirteen built-in uniform names, indexed by the UNIFORM_ values.
    static const char* const BUILTIN_UNIFORM_NAMES[UNIFORM_MAX];

    // Compiles, links and resolves a program from source text (the prologue is
    // added). Autoreleased; null (with the GL info log in the engine log) when
    // a shader does not compile or the program does not link, leaving no GL
    // objects behind.
    static GLProgram* createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);

    GLProgram();
    ~GLProgram() override;

    // Creates the program and compiles and attaches each non-null source.
    // False when a shader fails to compile (logged); a null source is skipped.
    bool initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray);
    // Compiles one shader behind the prologue into *shader. False for a null
    // source or a failed compile (logged with the GL info log).
    bool compileShader(GLuint* shader, GLenum type, const GLchar* source);
    // Binds the predefined attribute locations, links, records the active
    // attributes and user uniforms and deletes the shader objects. False (with
    // the GL info log) when the link fails; the tables are then empty.
    bool link();
    // Looks up the built-in uniform locations, sets the usage flags and points
    // the samplers E2D_Texture0 ... 3 at units 0 ... 3. Leaves the program in use.
    void updateUniforms();
    // Makes the program current through the GL state cache.
    void use();

    // Feeds the built-ins the program uses, with the host's model-view top.
    void setUniformsForBuiltins();
    // Feeds the built-ins the program uses; the program must be in use.
    void setUniformsForBuiltins(const Mat4& modelView);

    // The program's record of a user uniform or attribute; null when absent.
    Uniform* getUniform(const std::string& name);
    ProgramAttribute* getVertexAttrib(const std::string& name);
    const std::unordered_map<std::string, Uniform>& getUniforms() const { return _userUniforms; }
    const std::unordered_map<std::string, ProgramAttribute>& getVertexAttribs() const { return _vertexAttribs; }

    GLint getUniformLocation(const std::string& name) const;
    GLint getUniformLocationForName(const char* name) const;
    void bindAttribLocation(const char* attributeName, GLuint index);
    // Built-in uniform location by UNIFORM_ index (−1 when unused).
    GLint getBuiltinUniformLocation(int index) const { return _builtInUniforms[index]; }

    // The uniform value cache: true when `data` differs from the value last
    // sent to `location` (and records it), false when it is the same or the
    // location is negative.
    bool updateUniformLocation(GLint location, const void* data, size_t bytes);

    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2);
    void setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWith1fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int count);
    void setUniformLocationWithMatrix3fv(GLint location, const GLfloat* matrices, unsigned int count);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned int count);

    // "<GLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>"
    virtual std::string description() const;

    GLuint getProgram() const { return _program; }

    // Which built-ins the program uses (set by updateUniforms).
    struct Flags {
        unsigned usesTime : 1;
        unsigned usesNormal : 1;
        unsigned usesMVP : 1;
        unsigned usesMV : 1;
        unsigned usesP : 1;
        unsigned usesRandom : 1;
    };
    const Flags& getFlags() const { return _flags; }

private:
    void bindPredefinedVertexAttribs();
    void parseVertexAttribs();
    void parseUniforms();
    void clearUniformValueCache();

    GLuint _program = 0;
    GLuint _vertShader = 0;
    GLuint _fragShader = 0;
    GLint _builtInUniforms[UNIFORM_MAX] = {};
    Flags _flags = {};
    std::unordered_map<std::string, Uniform> _userUniforms;
    std::unordered_map<std::string, ProgramAttribute> _vertexAttribs;
    // Last value sent per location.
    std::unordered_map<GLint, std::vector<uint8_t>> _uniformValues;
};

} // namespace e2d
