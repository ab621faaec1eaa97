#pragma once
// Configuration: the process-wide table of engine settings and GPU facts.
// It answers the director's start-up keys and the renderer's capability
// questions (compressed formats, vertex array objects, texture size, light
// counts), and publishes the engine's version text. No file is read: the
// table holds the four build keys, the GPU facts once gathered, and what code
// stores with setValue. Main thread only; gatherGPUInfo needs a current GL
// context.

#include "engine/core/Ref.h"
#include "engine/core/Value.h"

#include <string>

namespace e2d {

// "e2d 3.4"
const char* engineVersionText();

class Configuration : public Ref {
public:
    // The singleton, created (and initialised) on first use.
    static Configuration* getInstance();
    static void destroyInstance();

    // Stores the build keys; answers true.
    bool init();
    // Reads the GL facts of the current context into the flags and the
    // "gl.*" keys; gathering again (a new GL view) overwrites them.
    void gatherGPUInfo();

    // The stored value, or `defaultValue` when the key is absent (copy the
    // answer when the default is a temporary).
    const Value& getValue(const std::string& key, const Value& defaultValue = Value::Null) const;
    // Stores a key, replacing any previous value.
    void setValue(const std::string& key, const Value& value);
    // The description text of the whole table.
    std::string getInfo() const;

    // A plain substring search in the GL extension string; false before the
    // GPU facts are gathered.
    bool checkForGLExtension(const std::string& searchName) const;

    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxTextureUnits() const { return _maxTextureUnits; }
    int getMaxSamplesAllowed() const { return _maxSamplesAllowed; }
    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsPVRTC() const { return _supportsPVRTC; }
    // The texture code has no pixel formats for S3TC, ETC and ATITC data,
    // so these answer false whatever the GPU offers (such containers are
    // decoded in software); the "gl.supports_*" keys show the raw facts.
    bool supportsS3TC() const { return false; }
    bool supportsETC() const { return false; }
    bool supportsATITC() const { return false; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
    bool supportsShareableVAO() const { return _supportsShareableVAO; }

    int getMaxSupportDirLightInShader() const { return _maxDirLightInShader; }
    int getMaxSupportPointLightInShader() const { return _maxPointLightInShader; }
    int getMaxSupportSpotLightInShader() const { return _maxSpotLightInShader; }

private:
    Configuration();
    // Stores whether the extension string contains `extension` under `key`
    // and answers it.
    bool storeExtensionFact(const char* key, const char* extension);

    int _maxTextureSize = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsShareableVAO = false;
    int _maxSamplesAllowed = 0;
    int _maxTextureUnits = 0;
    // A copy of GL_EXTENSIONS: the driver's string dies with its context.
    std::string _glExtensions;
    bool _gathered = false;
    int _maxDirLightInShader = 1;
    int _maxPointLightInShader = 1;
    int _maxSpotLightInShader = 1;

    ValueMap _valueDict;
};

} // namespace e2d
