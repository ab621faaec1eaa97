/*
 * Builds and drives one GL program. compileShader puts a precision line and the built-in uniform
 * declarations in front of each source. link binds the fixed attribute locations, links, records
 * the active attributes and user uniforms, and frees the shader objects. updateUniforms then finds
 * the built-in locations and points the samplers at texture units. The order must be
 * initWithByteArrays, then link, then updateUniforms, as createWithByteArrays does it. Before each
 * draw, setUniformsForBuiltins feeds matrices, time and random values from RenderHost. Every
 * setUniformLocationWith call passes through updateUniformLocation, a per-location byte cache that
 * skips the GL call when the value matches the one last sent.
 */
#include "engine/render/GLProgram.h"

#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/render/GLStateCache.h"
#include "engine/render/RenderHost.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace e2d {

const char* const GLProgram::ATTRIBUTE_NAME_POSITION = "a_position";
const char* const GLProgram::ATTRIBUTE_NAME_COLOR = "a_color";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD = "a_texCoord";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD1 = "a_texCoord1";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD2 = "a_texCoord2";
const char* const GLProgram::ATTRIBUTE_NAME_TEX_COORD3 = "a_texCoord3";
const char* const GLProgram::ATTRIBUTE_NAME_NORMAL = "a_normal";

// Indexed by the UNIFORM_ enum, so the order must match it. E2D_AmbientColor has no declaration in
// the prologue, so its lookup yields -1 unless a shader declares and uses it itself.
const char* const GLProgram::BUILTIN_UNIFORM_NAMES[UNIFORM_MAX] = {
    "E2D_AmbientColor", "E2D_PMatrix", "E2D_MVMatrix", "E2D_MVPMatrix", "E2D_NormalMatrix",
    "E2D_Time",         "E2D_SinTime", "E2D_CosTime",  "E2D_Random01",  "E2D_Texture0",
    "E2D_Texture1",     "E2D_Texture2", "E2D_Texture3",
};

namespace {

// The precision defaults come first so the built-in declarations and the user source compile under
// them: highp in the vertex stage, mediump in the fragment stage.
constexpr const char* kVertexPrecision = "precision highp float;\n precision highp int;\n";
constexpr const char* kFragmentPrecision = "precision mediump float;\n precision mediump int;\n";
// The built-in uniforms every shader sees (E2D_AmbientColor is not declared).
constexpr const char* kBuiltinDeclarations = "uniform mat4 E2D_PMatrix;\n"
                                             "uniform mat4 E2D_MVMatrix;\n"
                                             "uniform mat4 E2D_MVPMatrix;\n"
                                             "uniform mat3 E2D_NormalMatrix;\n"
                                             "uniform vec4 E2D_Time;\n"
                                             "uniform vec4 E2D_SinTime;\n"
                                             "uniform vec4 E2D_CosTime;\n"
                                             "uniform vec4 E2D_Random01;\n"
                                             "uniform sampler2D E2D_Texture0;\n"
                                             "uniform sampler2D E2D_Texture1;\n"
                                             "uniform sampler2D E2D_Texture2;\n"
                                             "uniform sampler2D E2D_Texture3;\n"
                                             "//CC INCLUDES END\n\n";

// Any active uniform whose name starts with this prefix counts as built-in and is kept out of the
// user table.
constexpr const char* kBuiltinPrefix = "E2D_";

// Pairs an attribute name with the location it is bound to before linking.
struct PredefinedAttribute {
    const char* name;
    GLuint location;
};

// Drives bindPredefinedVertexAttribs: every program gets these seven bindings whether or not its
// shader declares the names.
const PredefinedAttribute kPredefinedAttributes[] = {
    {GLProgram::ATTRIBUTE_NAME_POSITION, GLProgram::VERTEX_ATTRIB_POSITION},
    {GLProgram::ATTRIBUTE_NAME_COLOR, GLProgram::VERTEX_ATTRIB_COLOR},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD, GLProgram::VERTEX_ATTRIB_TEX_COORD},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD1, GLProgram::VERTEX_ATTRIB_TEX_COORD1},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD2, GLProgram::VERTEX_ATTRIB_TEX_COORD2},
    {GLProgram::ATTRIBUTE_NAME_TEX_COORD3, GLProgram::VERTEX_ATTRIB_TEX_COORD3},
    {GLProgram::ATTRIBUTE_NAME_NORMAL, GLProgram::VERTEX_ATTRIB_NORMAL},
};

// Compares only the prefix length, so "E2D_Anything" matches, while a shorter name stops at its
// terminator and fails.
bool isBuiltinName(const char* name)
{
    return std::strncmp(name, kBuiltinPrefix, std::strlen(kBuiltinPrefix)) == 0;
}

// A reported length of 0 or 1 means there is no text beyond the terminator, so a placeholder is
// returned. Otherwise the buffer is filled and cut at the first NUL, so the string carries no
// trailing terminator.
std::string shaderInfoLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) {
        return "(no info log)";
    }
    std::string text(static_cast<size_t>(length), '\0');
    glGetShaderInfoLog(shader, length, nullptr, &text[0]);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Same scheme as shaderInfoLog, applied to the program's link log.
std::string programInfoLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) {
        return "(no info log)";
    }
    std::string text(static_cast<size_t>(length), '\0');
    glGetProgramInfoLog(program, length, nullptr, &text[0]);
    text.resize(std::strlen(text.c_str()));
    return text;
}

} // namespace

// On an init or link failure, release() drops the only reference and the destructor deletes
// whatever program and shader objects were made. updateUniforms runs only on a linked program, and
// autorelease then hands ownership to the pool.
GLProgram* GLProgram::createWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray)
{
    auto* program = new (std::nothrow) GLProgram();
    if (!program) {
        return nullptr;
    }
    if (!program->initWithByteArrays(vShaderByteArray, fShaderByteArray) || !program->link()) {
        program->release();
        return nullptr;
    }
    program->updateUniforms();
    program->autorelease();
    return program;
}

GLProgram::GLProgram() = default;

// The shader handles are non-zero here only when link() never ran, as after a failed init. The
// program goes through GL::deleteProgram, the same layer use() sets it current through.
GLProgram::~GLProgram()
{
    if (_vertShader) {
        glDeleteShader(_vertShader);
    }
    if (_fragShader) {
        glDeleteShader(_fragShader);
    }
    _vertShader = _fragShader = 0;
    if (_program) {
        GL::deleteProgram(_program);
    }
    clearUniformValueCache();
    _userUniforms.clear();
    _vertexAttribs.clear();
}

bool GLProgram::initWithByteArrays(const char* vShaderByteArray, const char* fShaderByteArray)
{
    // A new program object is made on every call. Shaders are attached only once both compiles
    // succeed. A failed compile returns with its handle already stored, so a later link() or the
    // destructor deletes it.
    _program = glCreateProgram();
    _vertShader = _fragShader = 0;
    if (vShaderByteArray && !compileShader(&_vertShader, GL_VERTEX_SHADER, vShaderByteArray)) {
        return false;
    }
    if (fShaderByteArray && !compileShader(&_fragShader, GL_FRAGMENT_SHADER, fShaderByteArray)) {
        return false;
    }
    if (_vertShader) {
        glAttachShader(_program, _vertShader);
    }
    if (_fragShader) {
        glAttachShader(_program, _fragShader);
    }
    // Locations belong to the new program, so any values cached from before would be stale.
    clearUniformValueCache();
    return true;
}

bool GLProgram::compileShader(GLuint* shader, GLenum type, const GLchar* source)
{
    if (!source) {
        return false;
    }
    // The user source comes after the prologue, so it can use the E2D_ uniforms without declaring
    // them. For lit built-ins, the light #defines sit at the start of the user part.
    const GLchar* sources[] = {
        type == GL_VERTEX_SHADER ? kVertexPrecision : kFragmentPrecision,
        kBuiltinDeclarations,
        source,
    };
    *shader = glCreateShader(type);
    // A null length array tells GL that each string ends with a NUL.
    glShaderSource(*shader, 3, sources, nullptr);
    glCompileShader(*shader);

    GLint status = GL_FALSE;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    // The failed shader object stays in *shader, so link() or the destructor frees it later.
    if (status != GL_TRUE) {
        log("GLProgram: failed to compile the %s shader: %s", type == GL_VERTEX_SHADER ? "vertex" : "fragment",
            shaderInfoLog(*shader).c_str());
        return false;
    }
    return true;
}

void GLProgram::bindPredefinedVertexAttribs()
{
    // glBindAttribLocation takes effect only at the next link, which is why link() calls this
    // first. GL accepts a name the shader does not declare; that binding simply has no effect.
    for (const PredefinedAttribute& attribute : kPredefinedAttributes) {
        glBindAttribLocation(_program, attribute.location, attribute.name);
    }
}

bool GLProgram::link()
{
    // Runs before glLinkProgram so the attributes land at the VERTEX_ATTRIB_ locations. Bindings
    // made earlier through bindAttribLocation apply at this same link.
    bindPredefinedVertexAttribs();
    glLinkProgram(_program);

    GLint status = GL_FALSE;
    glGetProgramiv(_program, GL_LINK_STATUS, &status);
    const bool linked = status == GL_TRUE;
    if (linked) {
        parseVertexAttribs();
        parseUniforms();
    } else {
        log("GLProgram: failed to link program %u: %s", _program, programInfoLog(_program).c_str());
        _vertexAttribs.clear();
        _userUniforms.clear();
    }

    // The shaders are deleted whether or not the link succeeded. GL keeps them while they are
    // attached, and zeroing the handles stops the destructor from deleting them a second time.
    if (_vertShader) {
        glDeleteShader(_vertShader);
    }
    if (_fragShader) {
        glDeleteShader(_fragShader);
    }
    _vertShader = _fragShader = 0;
    return linked;
}

void GLProgram::parseVertexAttribs()
{
    _vertexAttribs.clear();
    GLint activeAttributes = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTES, &activeAttributes);
    if (activeAttributes <= 0) {
        return;
    }
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength);
    // maxLength counts the terminator. One extra byte plus a floor of one keep name[length] inside
    // the buffer; for example, a longest name "a_texCoord" gives maxLength 11 and a 12-byte
    // buffer.
    std::vector<GLchar> name(static_cast<size_t>(maxLength > 0 ? maxLength : 1) + 1);
    for (GLint i = 0; i < activeAttributes; ++i) {
        ProgramAttribute attribute;
        GLsizei length = 0;
        glGetActiveAttrib(_program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length,
                          &attribute.size, &attribute.type, name.data());
        name[static_cast<size_t>(length)] = '\0';
        attribute.name = name.data();
        // Queried after linking, so it reports the bound location, for example 2 for a_texCoord.
        attribute.index = static_cast<GLuint>(glGetAttribLocation(_program, name.data()));
        _vertexAttribs[attribute.name] = attribute;
    }
}

void GLProgram::parseUniforms()
{
    _userUniforms.clear();
    GLint activeUniforms = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORMS, &activeUniforms);
    if (activeUniforms <= 0) {
        return;
    }
    GLint maxLength = 0;
    glGetProgramiv(_program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength);
    // Sized the same way as the attribute buffer, so writing the terminator at name[length] stays
    // in bounds.
    std::vector<GLchar> name(static_cast<size_t>(maxLength > 0 ? maxLength : 1) + 1);
    for (GLint i = 0; i < activeUniforms; ++i) {
        Uniform uniform;
        GLsizei length = 0;
        glGetActiveUniform(_program, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length,
                           &uniform.size, &uniform.type, name.data());
        name[static_cast<size_t>(length)] = '\0';
        // Built-ins are tracked by updateUniforms instead, so they never appear in getUniforms().
        if (isBuiltinName(name.data())) {
            continue;
        }
        // Arrays are reported as "name[0]"; keep them under the bare name.
        if (maxLength > 3) {
            // strrchr cuts at the last bracket, so "u_weights[0]" is stored and looked up as
            // "u_weights".
            if (char* bracket = std::strrchr(name.data(), '[')) {
                *bracket = '\0';
            }
        }
        uniform.name = name.data();
        // Looked up under the stripped name; for an array, GL gives the location of element 0.
        uniform.location = glGetUniformLocation(_program, name.data());
        // A name GL does not know leaves an error flag behind; drop it.
        glGetError();
        _userUniforms[uniform.name] = uniform;
    }
}

// A location of -1 means the shader does not use that built-in, and the flags let
// setUniformsForBuiltins skip it. Any one of the three time uniforms turns on all three time
// uploads.
void GLProgram::updateUniforms()
{
    for (int i = 0; i < UNIFORM_MAX; ++i) {
        _builtInUniforms[i] = glGetUniformLocation(_program, BUILTIN_UNIFORM_NAMES[i]);
    }
    _flags.usesP = _builtInUniforms[UNIFORM_P_MATRIX] != -1;
    _flags.usesMV = _builtInUniforms[UNIFORM_MV_MATRIX] != -1;
    _flags.usesMVP = _builtInUniforms[UNIFORM_MVP_MATRIX] != -1;
    _flags.usesNormal = _builtInUniforms[UNIFORM_NORMAL_MATRIX] != -1;
    _flags.usesTime = _builtInUniforms[UNIFORM_TIME] != -1 || _builtInUniforms[UNIFORM_SIN_TIME] != -1 ||
                      _builtInUniforms[UNIFORM_COS_TIME] != -1;
    _flags.usesRandom = _builtInUniforms[UNIFORM_RANDOM01] != -1;

    // glUniform1i targets the current program, so the program is bound first, and it stays bound
    // afterwards.
    use();
    for (int unit = 0; unit < 4; ++unit) {
        const GLint location = _builtInUniforms[UNIFORM_SAMPLER0 + unit];
        if (location != -1) {
            // Sampler k points at texture unit k. The value also enters the uniform cache, so a
            // later identical set is skipped.
            setUniformLocationWith1i(location, unit);
        }
    }
}

void GLProgram::use()
{
    GL::useProgram(_program);
}

void GLProgram::setUniformsForBuiltins()
{
    // Uses whatever is on top of the MODELVIEW stack at call time.
    setUniformsForBuiltins(RenderHost::get()->getMatrix(MatrixStackType::MODELVIEW));
}

void GLProgram::setUniformsForBuiltins(const Mat4& modelView)
{
    const RenderHost* host = RenderHost::get();
    const Mat4& projection = host->getMatrix(MatrixStackType::PROJECTION);

    if (_flags.usesP) {
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_P_MATRIX], projection.m, 1);
    }
    if (_flags.usesMV) {
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MV_MATRIX], modelView.m, 1);
    }
    if (_flags.usesMVP) {
        // Projection is on the left, so vertices pass through model-view first and then
        // projection.
        const Mat4 mvp = projection * modelView;
        setUniformLocationWithMatrix4fv(_builtInUniforms[UNIFORM_MVP_MATRIX], mvp.m, 1);
    }
    if (_flags.usesNormal) {
        // Zeroing the translation leaves only the linear part. Its inverse transpose keeps normals
        // perpendicular under non-uniform scale, and the nine entries copied below form its
        // upper-left 3x3 block.
        Mat4 rotation = modelView;
        rotation.m[12] = rotation.m[13] = rotation.m[14] = 0.0f;
        const Mat4 normal = rotation.getInversed().getTransposed();
        const GLfloat normalMat[9] = {normal.m[0], normal.m[1], normal.m[2], normal.m[4], normal.m[5],
                                      normal.m[6], normal.m[8], normal.m[9], normal.m[10]};
        setUniformLocationWithMatrix3fv(_builtInUniforms[UNIFORM_NORMAL_MATRIX], normalMat, 1);
    }
    if (_flags.usesTime) {
        // Seconds come from the frame count times the frame interval. For example, 120 frames at
        // 1/60 s give 2.0, so E2D_Time is (0.2, 2, 4, 8) and E2D_SinTime is (0.25, 0.5, 1, sin 2).
        // Only the last component of the sine and cosine vectors is a trigonometric value.
        const float time = static_cast<float>(static_cast<double>(host->getTotalFrames()) *
                                              host->getAnimationInterval());
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_TIME], time / 10.0f, time, time * 2.0f, time * 4.0f);
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_SIN_TIME], time / 8.0f, time / 4.0f, time / 2.0f,
                                 std::sin(time));
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_COS_TIME], time / 8.0f, time / 4.0f, time / 2.0f,
                                 std::cos(time));
    }
    // These four draws advance the shared std::rand sequence, which changes what other rand()
    // users get next.
    if (_flags.usesRandom) {
        // Drawn in the order x, y, z, w.
        const float x = static_cast<float>(std::rand()) / 2147483648.0f;
        const float y = static_cast<float>(std::rand()) / 2147483648.0f;
        const float z = static_cast<float>(std::rand()) / 2147483648.0f;
        const float w = static_cast<float>(std::rand()) / 2147483648.0f;
        setUniformLocationWith4f(_builtInUniforms[UNIFORM_RANDOM01], x, y, z, w);
    }
}

// Returns a pointer into the map. parseUniforms clears the map on the next link, which invalidates
// the pointer.
Uniform* GLProgram::getUniform(const std::string& name)
{
    auto it = _userUniforms.find(name);
    return it != _userUniforms.end() ? &it->second : nullptr;
}

ProgramAttribute* GLProgram::getVertexAttrib(const std::string& name)
{
    auto it = _vertexAttribs.find(name);
    return it != _vertexAttribs.end() ? &it->second : nullptr;
}

// Asks GL on every call, unlike getUniform, which reads the table built at link time. Gives -1 for
// an unknown or inactive name.
GLint GLProgram::getUniformLocation(const std::string& name) const
{
    return glGetUniformLocation(_program, name.c_str());
}

GLint GLProgram::getUniformLocationForName(const char* name) const
{
    return glGetUniformLocation(_program, name);
}

// Takes effect only if link() runs afterwards.
void GLProgram::bindAttribLocation(const char* attributeName, GLuint index)
{
    glBindAttribLocation(_program, index, attributeName);
}

// Example: the first set of a mat4 at a location stores 64 bytes and returns true, and the same 64
// bytes again return false. A later 4-byte value is compared only with the first 4 stored bytes.
// The stored vector grows but never shrinks, and a negative location, as from an inactive uniform,
// never reaches GL.
bool GLProgram::updateUniformLocation(GLint location, const void* data, size_t bytes)
{
    if (location < 0) {
        return false;
    }
    auto it = _uniformValues.find(location);
    if (it == _uniformValues.end()) {
        const auto* begin = static_cast<const uint8_t*>(data);
        _uniformValues.emplace(location, std::vector<uint8_t>(begin, begin + bytes));
        return true;
    }
    std::vector<uint8_t>& stored = it->second;
    if (stored.size() >= bytes && std::memcmp(stored.data(), data, bytes) == 0) {
        return false;
    }
    // Growing before the copy keeps memcpy inside the vector when a larger value arrives at a
    // location that earlier held a smaller one.
    if (stored.size() < bytes) {
        stored.resize(bytes);
    }
    std::memcpy(stored.data(), data, bytes);
    return true;
}

void GLProgram::clearUniformValueCache()
{
    _uniformValues.clear();
}

// Each setter here reaches GL only when updateUniformLocation reports a change. A direct glUniform
// call on this program would bypass the cache, and the stale entry could then suppress the next
// set of the old value.
void GLProgram::setUniformLocationWith1i(GLint location, GLint i1)
{
    if (updateUniformLocation(location, &i1, sizeof(i1))) {
        glUniform1i(location, i1);
    }
}

void GLProgram::setUniformLocationWith1f(GLint location, GLfloat f1)
{
    if (updateUniformLocation(location, &f1, sizeof(f1))) {
        glUniform1f(location, f1);
    }
}

void GLProgram::setUniformLocationWith2f(GLint location, GLfloat f1, GLfloat f2)
{
    // Packing the arguments into one array lets the cache compare and record them as a single
    // block.
    const GLfloat floats[2] = {f1, f2};
    if (updateUniformLocation(location, floats, sizeof(floats))) {
        glUniform2f(location, f1, f2);
    }
}

void GLProgram::setUniformLocationWith3f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3)
{
    const GLfloat floats[3] = {f1, f2, f3};
    if (updateUniformLocation(location, floats, sizeof(floats))) {
        glUniform3f(location, f1, f2, f3);
    }
}

void GLProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4)
{
    const GLfloat floats[4] = {f1, f2, f3, f4};
    if (updateUniformLocation(location, floats, sizeof(floats))) {
        glUniform4f(location, f1, f2, f3, f4);
    }
}

void GLProgram::setUniformLocationWith1fv(GLint location, const GLfloat* floats, unsigned int count)
{
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * count)) {
        glUniform1fv(location, static_cast<GLsizei>(count), floats);
    }
}

void GLProgram::setUniformLocationWith3fv(GLint location, const GLfloat* floats, unsigned int count)
{
    // The byte count scales with element width times count; for example, two vec3 values compare
    // 24 bytes.
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * 3 * count)) {
        glUniform3fv(location, static_cast<GLsizei>(count), floats);
    }
}

void GLProgram::setUniformLocationWith4fv(GLint location, const GLfloat* floats, unsigned int count)
{
    if (updateUniformLocation(location, floats, sizeof(GLfloat) * 4 * count)) {
        glUniform4fv(location, static_cast<GLsizei>(count), floats);
    }
}

void GLProgram::setUniformLocationWithMatrix3fv(GLint location, const GLfloat* matrices, unsigned int count)
{
    // GL ES 2.0 accepts only GL_FALSE for transpose, so the matrices passed in must already be
    // column-major.
    if (updateUniformLocation(location, matrices, sizeof(GLfloat) * 9 * count)) {
        glUniformMatrix3fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
    }
}

void GLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrices, unsigned int count)
{
    if (updateUniformLocation(location, matrices, sizeof(GLfloat) * 16 * count)) {
        glUniformMatrix4fv(location, static_cast<GLsizei>(count), GL_FALSE, matrices);
    }
}

std::string GLProgram::description() const
{
    // After a link the shader handles print as 0, because link() deletes them.
    return StringUtils::format("<GLProgram = %08zX | Program = %i, VertexShader = %i, FragmentShader = %i>",
                               reinterpret_cast<size_t>(this), static_cast<int>(_program),
                               static_cast<int>(_vertShader), static_cast<int>(_fragShader));
}

} // namespace e2d
