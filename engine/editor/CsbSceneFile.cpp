/*
 * Turns raw scene-file bytes into a CsbRoot only after two verification passes, and supplies
 * helpers that read fields into engine values. The first pass checks the whole buffer against the
 * schema. The second walks the node tree and checks each node's untyped options table as the table
 * type its class name implies, because the buffer does not record the options' type. Apart from
 * null tests, the helpers do no checking of their own.
 */
#include "engine/editor/CsbSceneFile.h"

#include "engine/core/Log.h"

#include <cstring>

namespace editor {
namespace {

// The verifier's limit on tables (each table counts once); generous for any
// scene, small enough to bound the work a hostile file can cause.
constexpr size_t kMaxSceneFileTables = 1000000;

using OptionsVerifier = bool (*)(flatbuffers::Verifier& verifier, const CsbAnyOptions* options);

// Reinterprets the untyped options as `Options`, so VerifyTable checks the fields against that
// type's own layout.
template <class Options>
bool verifyOptionsAs(flatbuffers::Verifier& verifier, const CsbAnyOptions* options)
{
    return verifier.VerifyTable(reinterpret_cast<const Options*>(options));
}

// The options table type of each class name a reader handles.
struct OptionsType {
    const char* classname;
    OptionsVerifier verify;
};
// Several class names share one table type; for example, Text, TextArea and Label all verify as
// CsbTextOptions.
const OptionsType kOptionsTypes[] = {
    {"Node", verifyOptionsAs<CsbNodeOptions>},
    {"SingleNode", verifyOptionsAs<CsbSingleNodeOptions>},
    {"Sprite", verifyOptionsAs<CsbSpriteOptions>},
    {"Particle", verifyOptionsAs<CsbParticleOptions>},
    {"GameMap", verifyOptionsAs<CsbGameMapOptions>},
    {"ProjectNode", verifyOptionsAs<CsbProjectNodeOptions>},
    {"ArmatureNode", verifyOptionsAs<CsbArmatureNodeOptions>},
    {"Button", verifyOptionsAs<CsbButtonOptions>},
    {"TextButton", verifyOptionsAs<CsbButtonOptions>},
    {"CheckBox", verifyOptionsAs<CsbCheckBoxOptions>},
    {"ImageView", verifyOptionsAs<CsbImageViewOptions>},
    {"LoadingBar", verifyOptionsAs<CsbLoadingBarOptions>},
    {"Slider", verifyOptionsAs<CsbSliderOptions>},
    {"Text", verifyOptionsAs<CsbTextOptions>},
    {"TextArea", verifyOptionsAs<CsbTextOptions>},
    {"Label", verifyOptionsAs<CsbTextOptions>},
    {"TextAtlas", verifyOptionsAs<CsbTextAtlasOptions>},
    {"LabelAtlas", verifyOptionsAs<CsbTextAtlasOptions>},
    {"TextBMFont", verifyOptionsAs<CsbTextBMFontOptions>},
    {"LabelBMFont", verifyOptionsAs<CsbTextBMFontOptions>},
    {"TextField", verifyOptionsAs<CsbTextFieldOptions>},
    {"Layout", verifyOptionsAs<CsbLayoutOptions>},
    {"Panel", verifyOptionsAs<CsbLayoutOptions>},
    {"ScrollView", verifyOptionsAs<CsbScrollViewOptions>},
    {"ListView", verifyOptionsAs<CsbListViewOptions>},
    {"PageView", verifyOptionsAs<CsbPageViewOptions>},
};

// Checks every node's options table as its class's type. The first pass
// checked the tree itself (and its depth), so the recursion is bounded.
// Options of class names no reader handles are never read and stay as the
// first pass left them: a table header, nothing more.
bool verifyNodeOptions(flatbuffers::Verifier& verifier, const CsbNodeTree* tree)
{
    // A null tree or child is accepted, and so is a node that lacks options or a classname.
    if (!tree) {
        return true;
    }
    const CsbNodeTreeOptions* wrapper = tree->options();
    const CsbAnyOptions* options = wrapper ? wrapper->data() : nullptr;
    if (options && tree->classname()) {
        for (const OptionsType& type : kOptionsTypes) {
            if (std::strcmp(tree->classname()->c_str(), type.classname) == 0) {
                if (!type.verify(verifier, options)) {
                    return false;
                }
                // Stops at the first row with a matching name.
                break;
            }
        }
    }
    if (const auto* children = tree->children()) {
        for (const CsbNodeTree* child : *children) {
            if (!verifyNodeOptions(verifier, child)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

const CsbRoot* getVerifiedCsbRoot(const uint8_t* bytes, size_t size, const std::string& fileName)
{
    // Rejects null, empty and oversized input before any verifier sees it. The upper bound is the
    // flatbuffers maximum buffer size.
    if (!bytes || size == 0 || size >= FLATBUFFERS_MAX_BUFFER_SIZE) {
        e2d::log("Scene file %s: no data or too large (%zu bytes)", fileName.c_str(), size);
        return nullptr;
    }
    // kMaxSceneFileDepth bounds the nesting and kMaxSceneFileTables bounds the number of tables,
    // which limits the work that a malformed file can cause.
    flatbuffers::Verifier tree(bytes, size, kMaxSceneFileDepth, kMaxSceneFileTables);
    if (!VerifyCsbRootBuffer(tree)) {
        e2d::log("Scene file %s: not a well-formed scene file", fileName.c_str());
        return nullptr;
    }
    // GetCsbRoot does no checking of its own; execution reaches it only after the first pass has
    // succeeded.
    const CsbRoot* root = GetCsbRoot(bytes);
    // A fresh verifier is used so that the second pass's depth and table counts start again from
    // zero instead of continuing from the first pass.
    flatbuffers::Verifier options(bytes, size, kMaxSceneFileDepth, kMaxSceneFileTables);
    if (!verifyNodeOptions(options, root->nodeTree())) {
        e2d::log("Scene file %s: a node's options do not match its class", fileName.c_str());
        return nullptr;
    }
    return root;
}

// Gives the options as a generic table for a reader to cast to its own type, or null when the
// node, its wrapper or its options are absent.
const flatbuffers::Table* getNodeOptionsTable(const CsbNodeTree* nodeTree)
{
    const CsbNodeTreeOptions* wrapper = nodeTree ? nodeTree->options() : nullptr;
    const CsbAnyOptions* options = wrapper ? wrapper->data() : nullptr;
    return reinterpret_cast<const flatbuffers::Table*>(options);
}

std::string csbString(const flatbuffers::String* text)
{
    // A null string becomes empty, so absent fields read as empty text.
    return text ? text->str() : std::string();
}

e2d::Vec2 csbVec2(const CsbVec2* value, const e2d::Vec2& absent)
{
    // The caller chooses the value returned when the vector is absent.
    return value ? e2d::Vec2(value->x(), value->y()) : absent;
}

e2d::Size csbSize(const CsbSize* value)
{
    return value ? e2d::Size(value->width(), value->height()) : e2d::Size::ZERO;
}

e2d::Color3B csbColor3B(const CsbColor* value)
{
    // A missing colour reads as white, not black.
    return value ? e2d::Color3B(value->r(), value->g(), value->b()) : e2d::Color3B::WHITE;
}

e2d::Rect csbCapInsets(const CsbCapInsets* value)
{
    return value ? e2d::Rect(value->x(), value->y(), value->width(), value->height()) : e2d::Rect::ZERO;
}

ResourceValues ResourceValues::read(const CsbResourceData* resource)
{
    ResourceValues values;
    if (resource) {
        values.path = csbString(resource->path());
        values.plistFile = csbString(resource->plistFile());
        // For a null resource, a default-constructed ResourceValues is returned unchanged.
        values.resourceType = resource->resourceType();
    }
    return values;
}

} // namespace editor
