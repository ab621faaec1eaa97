/*
 * Implements the value store each node fills before a draw and the cache that shares one such
 * store per program. GLProgramState::init builds one UniformSetting per entry of the program's
 * uniform table, keyed by GL location with a name-to-location index beside it, and one
 * AttributeSetting per active attribute, keyed by name. The setters only write into those
 * settings, without calling GL. At the first apply, updateUniformsAndAttributes fetches the
 * program's records again and rebuilds the attribute bit mask; apply then uses the program,
 * enables the masked arrays, feeds each attribute and sends each uniform. GLProgramStateCache
 * hands out the states and holds them until removeAllGLProgramState or destroyInstance releases
 * them.
 */
#include "engine/render/GLProgramState.h"

#include "engine/render/GLProgram.h"
#include "engine/render/GLProgramCache.h"
#include "engine/render/GLStateCache.h"

#include <cstring>
#include <new>

namespace e2d {

// --- UniformSetting ----------------------------------------------------------

void UniformSetting::clearCallback()
{
    // Resetting the std::function drops whatever the callback captured; outside callback mode
    // there is nothing to drop.
    if (_useCallback) {
        _callback = nullptr;
        _useCallback = false;
    }
}

void UniformSetting::setInt(int value)
{
    // Each value setter leaves callback mode first, so after setCallback and then setInt(3), apply
    // sends 3 instead of running the callback.
    clearCallback();
    _value.intValue = value;
}

void UniformSetting::setFloat(float value)
{
    clearCallback();
    _value.floatValue = value;
}

void UniformSetting::setVec2(const Vec2& value)
{
    clearCallback();
    _value.v2Value[0] = value.x;
    _value.v2Value[1] = value.y;
}

void UniformSetting::setVec3(const Vec3& value)
{
    clearCallback();
    _value.v3Value[0] = value.x;
    _value.v3Value[1] = value.y;
    _value.v3Value[2] = value.z;
}

void UniformSetting::setVec4(const Vec4& value)
{
    clearCallback();
    _value.v4Value[0] = value.x;
    _value.v4Value[1] = value.y;
    _value.v4Value[2] = value.z;
    _value.v4Value[3] = value.w;
}

void UniformSetting::setMat4(const Mat4& value)
{
    clearCallback();
    // Copies all 16 floats in the order Mat4 keeps them in `m`; apply passes them as one 4x4
    // matrix.
    std::memcpy(_value.matrixValue, value.m, sizeof(_value.matrixValue));
}

void UniformSetting::setTexture(GLuint textureName, GLuint textureUnit)
{
    clearCallback();
    // Nothing is bound here; binding waits for apply, and only for a GL_SAMPLER_2D uniform.
    _value.tex.textureName = textureName;
    _value.tex.textureUnit = textureUnit;
}

void UniformSetting::setCallback(const Callback& callback)
{
    // The stored value is kept but ignored while the callback is active.
    _callback = callback;
    _useCallback = true;
}

void UniformSetting::apply()
{
    // A default-constructed setting has neither record, so apply does nothing for it.
    if (!_uniform || !_program) {
        return;
    }
    if (_useCallback) {
        // In callback mode an empty callback sends nothing, not even the stored value.
        if (_callback) {
            _callback(_program, _uniform);
        }
        return;
    }
    // The location comes from the current uniform record, which updateUniformsAndAttributes may
    // have replaced since init.
    const GLint location = _uniform->location;
    // The value goes out as the uniform's GL type says, whatever setter stored it.
    switch (_uniform->type) {
    case GL_INT:
        _program->setUniformLocationWith1i(location, _value.intValue);
        break;
    case GL_FLOAT:
        _program->setUniformLocationWith1f(location, _value.floatValue);
        break;
    case GL_FLOAT_VEC2:
        _program->setUniformLocationWith2f(location, _value.v2Value[0], _value.v2Value[1]);
        break;
    case GL_FLOAT_VEC3:
        _program->setUniformLocationWith3f(location, _value.v3Value[0], _value.v3Value[1], _value.v3Value[2]);
        break;
    case GL_FLOAT_VEC4:
        _program->setUniformLocationWith4f(location, _value.v4Value[0], _value.v4Value[1], _value.v4Value[2],
                                           _value.v4Value[3]);
        break;
    case GL_FLOAT_MAT4:
        _program->setUniformLocationWithMatrix4fv(location, _value.matrixValue, 1);
        break;
    case GL_SAMPLER_2D:
        // The sampler receives the unit index, not the texture name: setTexture(7, 2) sets the
        // uniform to 2 and binds texture 7 on GL_TEXTURE2 through the state cache, which skips the
        // bind when 7 is already there.
        _program->setUniformLocationWith1i(location, static_cast<GLint>(_value.tex.textureUnit));
        GL::bindTexture2DN(_value.tex.textureUnit, _value.tex.textureName);
        break;
    // Any other GL type, such as another sampler kind or a matrix that is not 4x4, sends nothing.
    default:
        break;
    }
}

// --- AttributeSetting --------------------------------------------------------

void AttributeSetting::setPointer(GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                  const GLvoid* pointer)
{
    // Pointer mode drops any earlier callback; both setters mark the attribute enabled, and
    // neither one disables it.
    _callback = nullptr;
    _useCallback = false;
    _pointer.size = size;
    _pointer.type = type;
    _pointer.normalized = normalized;
    _pointer.stride = stride;
    _pointer.pointer = pointer;
    _enabled = true;
}

void AttributeSetting::setCallback(const Callback& callback)
{
    _callback = callback;
    _useCallback = true;
    _enabled = true;
}

void AttributeSetting::apply()
{
    // Attributes never given a pointer or a callback are skipped.
    if (!_enabled || !_attribute) {
        return;
    }
    if (_useCallback) {
        if (_callback) {
            _callback(_attribute);
        }
        return;
    }
    // The pointer is a client address or, with an array buffer bound, a byte offset; GL reads
    // client memory at draw time, so that memory must still be valid when drawing.
    glVertexAttribPointer(_attribute->index, _pointer.size, _pointer.type, _pointer.normalized, _pointer.stride,
                          _pointer.pointer);
}

// --- GLProgramState ----------------------------------------------------------

GLProgramState* GLProgramState::getOrCreateWithGLProgramName(const std::string& glProgramName)
{
    // A name missing from the program cache returns null without creating a state.
    GLProgram* program = GLProgramCache::getInstance()->getGLProgram(glProgramName);
    return program ? getOrCreateWithGLProgram(program) : nullptr;
}

GLProgramState* GLProgramState::getOrCreateWithGLProgram(GLProgram* glprogram)
{
    // Every call with the same program returns the same object, and the caller gets no extra
    // reference.
    return GLProgramStateCache::getInstance()->getGLProgramState(glprogram);
}

GLProgramState::GLProgramState() = default;

GLProgramState::~GLProgramState()
{
    // The settings point into the program's tables: drop them first.
    _uniforms.clear();
    _attributes.clear();
    // Released last, after the settings that point into it are gone.
    E2D_SAFE_RELEASE(_glprogram);
}

bool GLProgramState::init(GLProgram* program)
{
    if (!program) {
        return false;
    }
    // Retaining before releasing the old program keeps it alive when init is called again with the
    // same program.
    program->retain();
    E2D_SAFE_RELEASE(_glprogram);
    _glprogram = program;
    // Clearing all three tables keeps settings of a previous program out of a second init.
    _uniforms.clear();
    _uniformsByName.clear();
    _attributes.clear();

    for (auto& entry : program->getVertexAttribs()) {
        // Attribute settings start disabled; only setVertexAttribPointer or
        // setVertexAttribCallback turns them on.
        _attributes[entry.first] = AttributeSetting(program->getVertexAttrib(entry.first));
    }
    for (auto& entry : program->getUniforms()) {
        Uniform* uniform = program->getUniform(entry.first);
        // Settings are keyed by location but looked up by name through _uniformsByName, so both
        // tables are filled together.
        _uniforms[uniform->location] = UniformSetting(uniform, program);
        _uniformsByName[entry.first] = uniform->location;
    }
    return true;
}

void GLProgramState::updateUniformsAndAttributes()
{
    // The flag starts true, only this method clears it and init does not set it again, so the
    // refresh runs once per state: at the first apply or getUniformValue.
    if (!_uniformAttributeValueDirty || !_glprogram) {
        return;
    }
    for (auto& entry : _uniformsByName) {
        auto it = _uniforms.find(entry.second);
        if (it != _uniforms.end()) {
            // The setting is pointed at the program's current record by name and keeps its stored
            // value.
            it->second.setUniform(_glprogram->getUniform(entry.first));
        }
    }
    // The mask is rebuilt from the settings enabled so far; enabled attributes at indices 0 and 2
    // give 0b101 = 5.
    _vertexAttribsFlags = 0;
    for (auto& entry : _attributes) {
        ProgramAttribute* attribute = _glprogram->getVertexAttrib(entry.first);
        entry.second.setAttribute(attribute);
        if (entry.second.isEnabled() && attribute) {
            _vertexAttribsFlags |= 1u << attribute->index;
        }
    }
    _uniformAttributeValueDirty = false;
}

void GLProgramState::apply(const Mat4& modelView)
{
    // The program is put into use first, then the attributes, then the uniform values.
    applyGLProgram(modelView);
    applyAttributes(true);
    applyUniforms();
}

void GLProgramState::applyGLProgram(const Mat4& modelView)
{
    updateUniformsAndAttributes();
    _glprogram->use();
    // Built-in uniforms come from modelView here; user uniform settings are sent only by
    // applyUniforms.
    _glprogram->setUniformsForBuiltins(modelView);
}

void GLProgramState::applyAttributes(bool applyAttribFlags)
{
    updateUniformsAndAttributes();
    // With an empty mask neither the GL array mask nor any pointer is touched, so arrays left
    // enabled by an earlier draw stay enabled.
    if (_vertexAttribsFlags == 0) {
        return;
    }
    // With false the GL array mask is left as it is and only the pointers are set.
    if (applyAttribFlags) {
        GL::enableVertexAttribs(_vertexAttribsFlags);
    }
    for (auto& entry : _attributes) {
        entry.second.apply();
    }
}

void GLProgramState::applyUniforms()
{
    updateUniformsAndAttributes();
    // Every setting is sent on each call, changed or not, in the map's unspecified order.
    for (auto& entry : _uniforms) {
        entry.second.apply();
    }
}

UniformSetting* GLProgramState::findUniform(const std::string& uniformName)
{
    // No refresh happens here, so the setters work before the first apply and write into the
    // settings that init made.
    auto name = _uniformsByName.find(uniformName);
    if (name == _uniformsByName.end()) {
        return nullptr;
    }
    auto it = _uniforms.find(name->second);
    return it != _uniforms.end() ? &it->second : nullptr;
}

UniformSetting* GLProgramState::getUniformValue(const std::string& uniformName)
{
    // Unlike the setters, this refreshes first so the returned setting's record is current.
    updateUniformsAndAttributes();
    return findUniform(uniformName);
}

void GLProgramState::setUniformInt(const std::string& uniformName, int value)
{
    // Each setter only stores the value; GL sees it at the next apply or applyUniforms, and so
    // does every node sharing this state.
    if (UniformSetting* setting = findUniform(uniformName)) {
        setting->setInt(value);
    }
}

void GLProgramState::setUniformFloat(const std::string& uniformName, float value)
{
    if (UniformSetting* setting = findUniform(uniformName)) {
        setting->setFloat(value);
    }
}

void GLProgramState::setUniformVec2(const std::string& uniformName, const Vec2& value)
{
    if (UniformSetting* setting = findUniform(uniformName)) {
        setting->setVec2(value);
    }
}

void GLProgramState::setUniformVec3(const std::string& uniformName, const Vec3& value)
{
    if (UniformSetting* setting = findUniform(uniformName)) {
        setting->setVec3(value);
    }
}

void GLProgramState::setUniformVec4(const std::string& uniformName, const Vec4& value)
{
    if (UniformSetting* setting = findUniform(uniformName)) {
        setting->setVec4(value);
    }
}

void GLProgramState::setUniformMat4(const std::string& uniformName, const Mat4& value)
{
    if (UniformSetting* setting = findUniform(uniformName)) {
        setting->setMat4(value);
    }
}

void GLProgramState::setUniformTexture(const std::string& uniformName, GLuint textureName, GLuint textureUnit)
{
    if (UniformSetting* setting = findUniform(uniformName)) {
        setting->setTexture(textureName, textureUnit);
    }
}

void GLProgramState::setUniformCallback(const std::string& uniformName, const UniformSetting::Callback& callback)
{
    if (UniformSetting* setting = findUniform(uniformName)) {
        setting->setCallback(callback);
    }
}

template <typename Enable>
void GLProgramState::enableAttribute(const std::string& attributeName, const Enable& enable)
{
    // A name that is not among the active attributes returns before `enable` runs.
    auto it = _attributes.find(attributeName);
    if (it == _attributes.end()) {
        return;
    }
    enable(it->second);
    // The bit is added at once because the refresh that rebuilds the mask runs only once; an
    // attribute enabled after the first apply is still drawn.
    if (ProgramAttribute* attribute = it->second.getAttribute()) {
        _vertexAttribsFlags |= 1u << attribute->index;
    }
}

void GLProgramState::setVertexAttribPointer(const std::string& attributeName, GLint size, GLenum type,
                                            GLboolean normalized, GLsizei stride, const GLvoid* pointer)
{
    enableAttribute(attributeName, [&](AttributeSetting& setting) {
        // Capturing by reference is enough: the lambda runs inside enableAttribute, before this
        // call returns.
        setting.setPointer(size, type, normalized, stride, pointer);
    });
}

void GLProgramState::setVertexAttribCallback(const std::string& attributeName,
                                             const AttributeSetting::Callback& callback)
{
    enableAttribute(attributeName, [&](AttributeSetting& setting) { setting.setCallback(callback); });
}

const AttributeSetting* GLProgramState::getVertexAttribValue(const std::string& attributeName) const
{
    auto it = _attributes.find(attributeName);
    // The pointer stays valid until init clears the table or the state is destroyed.
    return it != _attributes.end() ? &it->second : nullptr;
}

// --- GLProgramStateCache -----------------------------------------------------

namespace {
// One cache per process, created by the first getInstance.
GLProgramStateCache* s_programStateCache = nullptr;
}

GLProgramStateCache* GLProgramStateCache::getInstance()
{
    if (!s_programStateCache) {
        s_programStateCache = new GLProgramStateCache();
    }
    return s_programStateCache;
}

void GLProgramStateCache::destroyInstance()
{
    // Deleting runs the destructor, which releases every cached state; the next getInstance builds
    // an empty cache.
    delete s_programStateCache;
    s_programStateCache = nullptr;
}

GLProgramStateCache::~GLProgramStateCache()
{
    removeAllGLProgramState();
}

GLProgramState* GLProgramStateCache::getGLProgramState(GLProgram* program)
{
    // A null program gets no state and leaves the map unchanged.
    if (!program) {
        return nullptr;
    }
    auto it = _glProgramStates.find(program);
    if (it != _glProgramStates.end()) {
        return it->second;
    }
    auto* state = new (std::nothrow) GLProgramState();
    if (!state) {
        return nullptr;
    }
    // The program is known to be non-null here, so init returns true.
    state->init(program);
    // The cache keeps the construction reference: it holds the only one.
    _glProgramStates[program] = state;
    return state;
}

void GLProgramStateCache::removeAllGLProgramState()
{
    for (auto& entry : _glProgramStates) {
        // Each state's single reference is dropped; a state retained elsewhere stays alive but is
        // no longer found, so the next request for its program makes a new one.
        entry.second->release();
    }
    _glProgramStates.clear();
}

} // namespace e2d
