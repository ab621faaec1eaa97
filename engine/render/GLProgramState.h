#pragma once
// GLProgramState: a GLProgram with values for its user uniforms and settings
// for its vertex attributes, applied together before a draw. States are
// shared: GLProgramStateCache keeps one state per program, so every node that
// asks for the state of a program gets the same object and a uniform value set
// through it applies to all of them. A state whose program has any user
// uniform (a name not beginning with "E2D_") makes its quads unbatchable.
// Main thread only.

#include "engine/core/Mat4.h"
#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vec3.h"
#include "engine/core/Vec4.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace e2d {

class GLProgram;
struct Uniform;
struct ProgramAttribute;

// The value of one user uniform, sent according to the uniform's GL type.
class UniformSetting {
public:
    using Callback = std::function<void(GLProgram*, Uniform*)>;

    UniformSetting() = default;
    UniformSetting(Uniform* uniform, GLProgram* program) : _uniform(uniform), _program(program) {}

    void setInt(int value);
    void setFloat(float value);
    void setVec2(const Vec2& value);
    void setVec3(const Vec3& value);
    void setVec4(const Vec4& value);
    void setMat4(const Mat4& value);
    // A sampler: the texture bound on `textureUnit` (0 ... 15) when applied.
    void setTexture(GLuint textureName, GLuint textureUnit);
    // Called at every apply until one of the value setters replaces it.
    void setCallback(const Callback& callback);

    // Sends the value (or runs the callback).
    void apply();

    Uniform* getUniform() const { return _uniform; }
    void setUniform(Uniform* uniform) { _uniform = uniform; }
    bool hasCallback() const { return _useCallback; }

private:
    void clearCallback();

    Uniform* _uniform = nullptr;
    GLProgram* _program = nullptr;
    bool _useCallback = false;
    union {
        int intValue;
        float floatValue;
        float v2Value[2];
        float v3Value[3];
        float v4Value[4];
        float matrixValue[16];
        struct {
            GLuint textureName;
            GLuint textureUnit;
        } tex;
    } _value = {};
    Callback _callback;
};

// How one vertex attribute is fed when the state applies its attributes.
class AttributeSetting {
public:
    using Callback = std::function<void(ProgramAttribute*)>;

    AttributeSetting() = default;
    explicit AttributeSetting(ProgramAttribute* attribute) : _attribute(attribute) {}

    // Enables the attribute with a client pointer or buffer offset.
    void setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride, const GLvoid* pointer);
    // Enables the attribute with a callback that sets it up.
    void setCallback(const Callback& callback);

    void apply();

    ProgramAttribute* getAttribute() const { return _attribute; }
    void setAttribute(ProgramAttribute* attribute) { _attribute = attribute; }
    bool isEnabled() const { return _enabled; }

private:
    ProgramAttribute* _attribute = nullptr;
    bool _useCallback = false;
    bool _enabled = false;
    struct {
        GLint size = 0;
        GLenum type = 0;
        GLboolean normalized = GL_FALSE;
        GLsizei stride = 0;
        const GLvoid* pointer = nullptr;
    } _pointer;
    Callback _callback;
};

class GLProgramState : public Ref {
public:
    // The shared state of the program cached under `glProgramName`; null when
    // the program cache has no such program.
    static GLProgramState* getOrCreateWithGLProgramName(const std::string& glProgramName);
    // The shared state of `glprogram` (created on first request).
    static GLProgramState* getOrCreateWithGLProgram(GLProgram* glprogram);

    GLProgramState();
    ~GLProgramState() override;

    // Retains the program and makes one setting per user uniform and per
    // active attribute. True.
    bool init(GLProgram* program);

    // Program, built-ins with `modelView`, attributes and uniform values.
    void apply(const Mat4& modelView);
    // Program and built-ins only.
    void applyGLProgram(const Mat4& modelView);
    // The enabled attribute settings (enabling their arrays first when
    // `applyAttribFlags`).
    void applyAttributes(bool applyAttribFlags = true);
    void applyUniforms();

    // The setting of a user uniform; null when the program has none of that name.
    UniformSetting* getUniformValue(const std::string& uniformName);
    // A user uniform that is not there is ignored.
    void setUniformInt(const std::string& uniformName, int value);
    void setUniformFloat(const std::string& uniformName, float value);
    void setUniformVec2(const std::string& uniformName, const Vec2& value);
    void setUniformVec3(const std::string& uniformName, const Vec3& value);
    void setUniformVec4(const std::string& uniformName, const Vec4& value);
    void setUniformMat4(const std::string& uniformName, const Mat4& value);
    void setUniformTexture(const std::string& uniformName, GLuint textureName, GLuint textureUnit);
    void setUniformCallback(const std::string& uniformName, const UniformSetting::Callback& callback);

    // Enables an active attribute with a pointer (client memory or, with an
    // array buffer bound, a byte offset) or a callback; an attribute the
    // program does not have is ignored.
    void setVertexAttribPointer(const std::string& attributeName, GLint size, GLenum type, GLboolean normalized,
                                GLsizei stride, const GLvoid* pointer);
    void setVertexAttribCallback(const std::string& attributeName, const AttributeSetting::Callback& callback);
    // The setting of an active attribute; null when the program has none.
    const AttributeSetting* getVertexAttribValue(const std::string& attributeName) const;

    GLProgram* getGLProgram() const { return _glprogram; }
    // Number of user-uniform settings; quads drawn with a state that has any
    // are never batched.
    size_t getUniformCount() const { return _uniforms.size(); }
    uint32_t getVertexAttribsFlags() const { return _vertexAttribsFlags; }

private:
    // Resolves the settings' records again from the program (once, at the
    // first apply).
    void updateUniformsAndAttributes();
    UniformSetting* findUniform(const std::string& uniformName);
    // Runs `enable` on the attribute's setting and sets its bit in the mask;
    // an attribute the program does not have is ignored.
    template <typename Enable>
    void enableAttribute(const std::string& attributeName, const Enable& enable);

    bool _uniformAttributeValueDirty = true;
    std::unordered_map<std::string, GLint> _uniformsByName;
    std::unordered_map<GLint, UniformSetting> _uniforms;
    std::unordered_map<std::string, AttributeSetting> _attributes;
    uint32_t _vertexAttribsFlags = 0;
    GLProgram* _glprogram = nullptr;
};

// One shared GLProgramState per program. A plain singleton holding one
// reference to each state.
class GLProgramStateCache {
public:
    static GLProgramStateCache* getInstance();
    // Releases every state and deletes the cache.
    static void destroyInstance();

    // The cached state of the program, created on first request; null when
    // the program is null.
    GLProgramState* getGLProgramState(GLProgram* program);
    void removeAllGLProgramState();

private:
    GLProgramStateCache() = default;
    ~GLProgramStateCache();

    std::unordered_map<GLProgram*, GLProgramState*> _glProgramStates;
};

} // namespace e2d
