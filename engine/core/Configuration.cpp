/*
 * Keeps engine settings in a dictionary of Values keyed by string, held by a singleton that is
 * created and filled with build facts on first use. gatherGPUInfo asks GL for the driver strings,
 * limits and extension flags, so it needs a current context. It stores them in the dictionary and
 * keeps the most-used ones in fields. Extension checks search the extension string gathered there
 * and answer false until gatherGPUInfo has run.
 */
#include "engine/core/Configuration.h"

#include <GLES2/gl2.h>

#include <new>

#ifndef GL_MAX_SAMPLES_APPLE
#define GL_MAX_SAMPLES_APPLE 0x8D57
#endif

namespace e2d {

namespace {

constexpr const char* kEngineVersion = "e2d 3.4";

Configuration* s_sharedConfiguration = nullptr;

std::string glString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    // glGetString answers null when no context is current or the name is unknown; mapping null to
    // "" avoids building a std::string from a null pointer.
    return text ? text : "";
}

int glInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

const char* engineVersionText()
{
    return kEngineVersion;
}

Configuration::Configuration()
{
    _valueDict.max_load_factor(1.0f);
}

Configuration* Configuration::getInstance()
{
    if (!s_sharedConfiguration) {
        // With nothrow, a failed allocation makes getInstance answer null and leaves the pointer
        // null, so the next call tries again.
        s_sharedConfiguration = new (std::nothrow) Configuration();
        if (s_sharedConfiguration) {
            s_sharedConfiguration->init();
        }
    }
    return s_sharedConfiguration;
}

void Configuration::destroyInstance()
{
    E2D_SAFE_RELEASE_NULL(s_sharedConfiguration);
}

bool Configuration::init()
{
    _valueDict["e2d.version"] = Value(kEngineVersion);
    _valueDict["e2d.compiled_with_profiler"] = Value(false);
    _valueDict["e2d.compiled_with_gl_state_cache"] = Value(true);
    _valueDict["e2d.build_type"] = Value("RELEASE");
    return true;
}

void Configuration::gatherGPUInfo()
{
    _valueDict["gl.vendor"] = Value(glString(GL_VENDOR));
    _valueDict["gl.renderer"] = Value(glString(GL_RENDERER));
    _valueDict["gl.version"] = Value(glString(GL_VERSION));
    _glExtensions = glString(GL_EXTENSIONS);
    // _gathered is set here, before the checks below, because checkForGLExtension answers false
    // while it is unset.
    _gathered = true;

    _maxTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
    _valueDict["gl.max_texture_size"] = Value(_maxTextureSize);

    _maxTextureUnits = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    _valueDict["gl.max_texture_units"] = Value(_maxTextureUnits);

    // The sample limit exists only with a multisampling extension; asking
    // without one would leave a GL error behind for the renderer to find.
    _maxSamplesAllowed = 0;
    if (checkForGLExtension("GL_APPLE_framebuffer_multisample") ||
        checkForGLExtension("GL_EXT_multisampled_render_to_texture")) {
        _maxSamplesAllowed = glInteger(GL_MAX_SAMPLES_APPLE);
    }
    _valueDict["gl.max_samples_allowed"] = Value(_maxSamplesAllowed);

    _supportsETC1 = storeExtensionFact("gl.supports_ETC1", "GL_OES_compressed_ETC1_RGB8_texture");
    _supportsS3TC = storeExtensionFact("gl.supports_S3TC", "GL_EXT_texture_compression_s3tc");
    _supportsATITC = storeExtensionFact("gl.supports_ATITC", "GL_AMD_compressed_ATC_texture");
    _supportsPVRTC = storeExtensionFact("gl.supports_PVRTC", "GL_IMG_texture_compression_pvrtc");

    // NPOT support is recorded as true without a GL query.
    _supportsNPOT = true;
    _valueDict["gl.supports_NPOT"] = Value(true);

    // A substring: the eight-bit-per-channel name ("..._BGRA8888") matches too.
    _supportsBGRA8888 = storeExtensionFact("gl.supports_BGRA8888", "GL_IMG_texture_format_BGRA888");
    _supportsDiscardFramebuffer =
        storeExtensionFact("gl.supports_discard_framebuffer", "GL_EXT_discard_framebuffer");
    // Any vertex-array-object extension (OES, APPLE, ...).
    _supportsShareableVAO = storeExtensionFact("gl.supports_vertex_array_object", "vertex_array_object");
}

const Value& Configuration::getValue(const std::string& key, const Value& defaultValue) const
{
    auto it = _valueDict.find(key);
    // The reference points either at the map entry or at the caller's defaultValue, so a temporary
    // default must not be kept past the call's full expression.
    return it != _valueDict.end() ? it->second : defaultValue;
}

void Configuration::setValue(const std::string& key, const Value& value)
{
    _valueDict[key] = value;
}

std::string Configuration::getInfo() const
{
    return Value(_valueDict).getDescription();
}

bool Configuration::storeExtensionFact(const char* key, const char* extension)
{
    // Records the result under key as a bool Value and also returns it, so the caller can keep it
    // in a field.
    const bool found = checkForGLExtension(extension);
    _valueDict[key] = Value(found);
    return found;
}

bool Configuration::checkForGLExtension(const std::string& searchName) const
{
    // A plain substring search over the whole extension string, with no check on where names begin
    // or end.
    return _gathered && _glExtensions.find(searchName) != std::string::npos;
}

} // namespace e2d
