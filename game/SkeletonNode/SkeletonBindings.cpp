/*
 * Lua rows registered into lib2d for skeleton animation. Some rows act on a geSkeletonNode, and
 * others act on kit objects: bones, slots, skeleton data, track entries and atlases. Each row
 * reads its plain arguments with the binding_args helpers and resolves self through checkNode or
 * checkKit. A failed check reports and returns null, after which the row pushes nothing or a value
 * built from null. withNode and withSelf wrap that self check around a lambda. setRootField,
 * setBoneField, pushBoneField and pushBoneFields share the repeated field reads and writes through
 * pointers to members. register_skeleton_bindings installs the dispose listener and then registers
 * every row from kSkeletonRows.
 */
#include "game/SkeletonNode/SkeletonBindings.h"

#include "game/Application/GameLog.h"
#include "game/LuaBase/BindingArguments.h"
#include "game/LuaBase/CallbackKeys.h"
#include "game/SkeletonNode/geSkeletonNode.h"
#include "host/skeleton/spAtlas.h"
#include "host/skeleton/spDisposeListener.h"
#include "host/skeleton/spSkeletonJson.h"

#include <cmath>

using namespace binding_args;

namespace {

// Where the failed checks of this module say they come from, and the lines
// the scripts' reports have always named.
constexpr const char* kSourcePath = "Classes/SkeletonNode";
constexpr int kBoneIndexCheckLine = 265;
constexpr int kSetAttachmentSlotCheckLine = 387;
constexpr int kGetAttachmentSlotCheckLine = 398;

// Degrees to radians, as π/180 in float precision, used by spBone_updateWorldTransform.
constexpr float kDegreesToRadians = 0.017453292f;

// What geSkeletonNode_getCallbackInfo answers: a fixed address, no data.
struct CallbackInfo {
    // Only the address of s_callbackInfo is handed out; the byte is never read.
    char unused;
} s_callbackInfo;

// --- argument readers ---------------------------------------------------------------

// A living kit object of T's kind at `index` (checkObject); null after a
// report.
template <class T>
T* checkKit(lua_State* L, int index, const char* expression, int line)
{
    // The expression text and line number go into the report, together with kSourcePath.
    return checkObject<T>(L, index, expression, kSourcePath, line);
}

geSkeletonNode* checkNode(lua_State* L)
{
    return checkRef<geSkeletonNode>(L, 1, "self", kSourcePath, __LINE__);
}

// Runs use(node) for a skeleton node at argument 1; 0 results otherwise.
template <class Use>
int withNode(lua_State* L, Use use)
{
    geSkeletonNode* node = checkNode(L);
    // With no node, use is not called and the row returns 0 results, so nothing is pushed after
    // the report.
    return node ? use(*node) : 0;
}

// The same for a kit object at argument 1.
template <class T, class Use>
int withSelf(lua_State* L, Use use)
{
    T* self = checkKit<T>(L, 1, "self", __LINE__);
    return self ? use(*self) : 0;
}

// The root bone's local value `field` set from argument 2 (nothing without a root).
int setRootField(lua_State* L, float spBone::*field)
{
    // Argument 2 is read before self is checked, so a bad value is reported even when self is also
    // bad.
    const float value = checkFloat(L, 2);
    return withNode(L, [&](geSkeletonNode& node) {
        // A skeleton without a root bone leaves the value unused and the row still answers
        // nothing.
        if (spBone* root = node.getSkeleton()->getRootBone()) {
            root->*field = value;
        }
        return 0;
    });
}

// A bone row setting `field` from argument 2.
int setBoneField(lua_State* L, float spBone::*field)
{
    const float value = checkFloat(L, 2);
    return withSelf<spBone>(L, [&](spBone& bone) {
        bone.*field = value;
        return 0;
    });
}

// A bone row answering `field`.
int pushBoneField(lua_State* L, float spBone::*field)
{
    return withSelf<spBone>(L, [&](spBone& bone) {
        lua_pushnumber(L, bone.*field);
        return 1;
    });
}

// A bone row answering two fields.
int pushBoneFields(lua_State* L, float spBone::*first, float spBone::*second)
{
    return withSelf<spBone>(L, [&](spBone& bone) {
        lua_pushnumber(L, bone.*first);
        lua_pushnumber(L, bone.*second);
        return 2;
    });
}

// --- geSkeletonNode -----------------------------------------------------------------

int geSkeletonNode_getCallbackInfo(lua_State* L)
{
    // Every call pushes the same address.
    pushAddress(L, &s_callbackInfo);
    return 1;
}

int geSkeletonNode_setCallback(lua_State* L)
{
    // The four event names a script may pass, mapped to the node's callback keys.
    // storeNamedCallback receives the whole table.
    static const NamedCallbackKey kCallbacks[] = {
        {"Start", geSkeletonNode::kStartKey},
        {"End", geSkeletonNode::kEndKey},
        {"Complete", geSkeletonNode::kCompleteKey},
        {"Event", geSkeletonNode::kEventKey},
    };
    storeNamedCallback(L, kCallbacks);
    return 0;
}

int geSkeletonNode_getClassID(lua_State* L)
{
    // geSkeletonNode_getClassID and geSkeletonNode_getClassName both push the same type name.
    return pushTypeName<geSkeletonNode>(L);
}

int geSkeletonNode_getClassName(lua_State* L)
{
    return pushTypeName<geSkeletonNode>(L);
}

int geSkeletonNode_create(lua_State* L)
{
    auto* data = checkKit<spSkeletonData>(L, 1, "data", __LINE__);
    // After a failed data check, null is handed to pushObject, so the row still answers one value.
    pushObject(L, data ? geSkeletonNode::create(data) : nullptr);
    return 1;
}

int geSkeletonNode_getSkeleton(lua_State* L)
{
    return withNode(L, [L](geSkeletonNode& node) {
        pushObject(L, node.getSkeleton());
        return 1;
    });
}

int geSkeletonNode_getState(lua_State* L)
{
    return withNode(L, [L](geSkeletonNode& node) {
        pushObject(L, node.getState());
        return 1;
    });
}

int geSkeletonNode_findBone(lua_State* L)
{
    const std::string name = checkString(L, 2);
    return withNode(L, [&](geSkeletonNode& node) {
        pushObject(L, node.getSkeleton()->findBone(name));
        return 1;
    });
}

int geSkeletonNode_getBone(lua_State* L)
{
    const int32_t index = checkInt(L, 2);
    return withNode(L, [&](geSkeletonNode& node) {
        // A null result means the index is out of range. The report uses the fixed check line, and
        // the null bone is still pushed so the row answers one value.
        spBone* bone = node.getSkeleton()->getBone(index);
        if (!bone) {
            reportCppError(L, "index >= 0 && index < boneCount", kSourcePath, kBoneIndexCheckLine);
        }
        pushObject(L, bone);
        return 1;
    });
}

int geSkeletonNode_setSkin(lua_State* L)
{
    const std::string name = checkString(L, 2);
    return withNode(L, [&](geSkeletonNode& node) {
        // An unknown skin name is only logged, and the row answers nothing either way.
        if (!node.getSkeleton()->setSkin(name)) {
            logMessage("geSkeletonNode_setSkin: no skin \"%s\"", name.c_str());
        }
        return 0;
    });
}

int geSkeletonNode_setMixByName(lua_State* L)
{
    const std::string from = checkString(L, 2);
    const std::string to = checkString(L, 3);
    const float duration = checkFloat(L, 4);
    return withNode(L, [&](geSkeletonNode& node) {
        node.setMix(from, to, duration);
        return 0;
    });
}

int geSkeletonNode_setMix(lua_State* L)
{
    geSkeletonNode* node = checkNode(L);
    auto* from = checkKit<spAnimation>(L, 2, "from", __LINE__);
    auto* to = checkKit<spAnimation>(L, 3, "to", __LINE__);
    const float duration = checkFloat(L, 4);
    // All three checks run first, so each bad argument gets its own report. The mix is set only
    // when every check passes.
    if (node && from && to) {
        node->setMix(from, to, duration);
    }
    return 0;
}

int geSkeletonNode_setAnimation(lua_State* L)
{
    geSkeletonNode* node = checkNode(L);
    const int32_t track = checkInt(L, 2);
    auto* animation = checkKit<spAnimation>(L, 3, "animation", __LINE__);
    const bool loop = toBool(L, 4);
    // A bad self answers nothing, while a bad animation still answers one value built from null.
    if (!node) {
        return 0;
    }
    pushObject(L, animation ? node->setAnimation(track, animation, loop) : nullptr);
    return 1;
}

int geSkeletonNode_addAnimation(lua_State* L)
{
    geSkeletonNode* node = checkNode(L);
    const int32_t track = checkInt(L, 2);
    auto* animation = checkKit<spAnimation>(L, 3, "animation", __LINE__);
    const bool loop = toBool(L, 4);
    const float delay = checkFloat(L, 5);
    if (!node) {
        return 0;
    }
    pushObject(L, animation ? node->addAnimation(track, animation, loop, delay) : nullptr);
    return 1;
}

int geSkeletonNode_updateAnimation(lua_State* L)
{
    const float dt = checkFloat(L, 2);
    return withNode(L, [dt](geSkeletonNode& node) {
        node.updateAnimation(dt);
        return 0;
    });
}

int geSkeletonNode_updateTransform(lua_State* L)
{
    return withNode(L, [](geSkeletonNode& node) {
        node.updateWorldTransform();
        return 0;
    });
}

int geSkeletonNode_update(lua_State* L)
{
    const float dt = checkFloat(L, 2);
    return withNode(L, [dt](geSkeletonNode& node) {
        // The animation is applied first, and the world transform is then recomputed from the new
        // pose. This is the same work as updateAnimation followed by updateTransform.
        node.updateAnimation(dt);
        node.updateWorldTransform();
        return 0;
    });
}

int geSkeletonNode_setIsListenStart(lua_State* L)
{
    const bool on = toBool(L, 2);
    return withNode(L, [on](geSkeletonNode& node) {
        node.setListenStart(on);
        return 0;
    });
}

int geSkeletonNode_setIsListenEnd(lua_State* L)
{
    const bool on = toBool(L, 2);
    return withNode(L, [on](geSkeletonNode& node) {
        node.setListenEnd(on);
        return 0;
    });
}

int geSkeletonNode_setIsListenEvent(lua_State* L)
{
    const bool on = toBool(L, 2);
    return withNode(L, [on](geSkeletonNode& node) {
        node.setListenEvent(on);
        return 0;
    });
}

int geSkeletonNode_setIsListenComplete(lua_State* L)
{
    const bool on = toBool(L, 2);
    return withNode(L, [on](geSkeletonNode& node) {
        node.setListenComplete(on);
        return 0;
    });
}

// The attachment argument may be nil or absent (clear), else an attachment.
int geSkeletonNode_setAttachment(lua_State* L)
{
    geSkeletonNode* node = checkNode(L);
    const int32_t slotIndex = checkInt(L, 2);
    const spAttachment* attachment = nullptr;
    // None or nil clears the slot. A non-nil value that fails the attachment check ends the row
    // before the slot is looked up, so a wrong type never clears it.
    if (!lua_isnoneornil(L, 3)) {
        attachment = checkKit<const spAttachment>(L, 3, "attachment", __LINE__);
        if (!attachment) {
            return 0;
        }
    }
    if (!node) {
        return 0;
    }
    spSkeleton* skeleton = node->getSkeleton();
    spSlot* slot = skeleton->getSlot(slotIndex);
    // An out-of-range slot index reports with the fixed check line and changes nothing.
    if (!slot) {
        reportCppError(L, "slot", kSourcePath, kSetAttachmentSlotCheckLine);
        return 0;
    }
    skeleton->setSlotAttachment(*slot, attachment);
    return 0;
}

int geSkeletonNode_getAttachment(lua_State* L)
{
    const int32_t slotIndex = checkInt(L, 2);
    const std::string name = checkString(L, 3);
    return withNode(L, [&](geSkeletonNode& node) {
        spSkeleton* skeleton = node.getSkeleton();
        // The slot index is checked before the attachment lookup. On failure the row reports and
        // answers nil.
        if (!skeleton->getSlot(slotIndex)) {
            reportCppError(L, "slot", kSourcePath, kGetAttachmentSlotCheckLine);
            lua_pushnil(L);
            return 1;
        }
        pushObject(L, skeleton->getAttachment(slotIndex, name));
        return 1;
    });
}

int geSkeletonNode_getSlotIndex(lua_State* L)
{
    const std::string name = checkString(L, 2);
    return withNode(L, [&](geSkeletonNode& node) {
        const int index = node.getSkeleton()->getData()->findSlotIndex(name);
        // A negative index, such as -1 for a name with no slot, is answered as nil rather than a
        // number.
        if (index < 0) {
            lua_pushnil(L);
        } else {
            lua_pushinteger(L, index);
        }
        return 1;
    });
}

int geSkeletonNode_setToSetupPose(lua_State* L)
{
    return withNode(L, [](geSkeletonNode& node) {
        node.getSkeleton()->setToSetupPose();
        return 0;
    });
}

int geSkeletonNode_clearTrack(lua_State* L)
{
    const int32_t track = checkInt(L, 2);
    return withNode(L, [track](geSkeletonNode& node) {
        node.clearTrack(track);
        return 0;
    });
}

// Region slots in drawing order: those whose bone is at least minLength long
// are shown opaque white and listed as {slot, bone, worldX, worldY, angle,
// length} (the angle mirrored with the skeleton); the others are hidden.
int geSkeletonNode_getDrawSlotList(lua_State* L)
{
    const float minLength = checkFloat(L, 2);
    return withNode(L, [&](geSkeletonNode& node) {
        spSkeleton* skeleton = node.getSkeleton();
        // flipX is compared with 1, the value setFlippedX writes.
        const bool flipped = skeleton->flipX == 1;
        lua_newtable(L);
        int count = 0;
        for (spSlot* slot : skeleton->getDrawOrder()) {
            if (!slot->attachment || slot->attachment->type != SP_ATTACHMENT_REGION) {
                continue;
            }
            const spBone* bone = slot->bone;
            const float length = bone->data->length;
            // The negated comparison hides the slot when minLength or length is NaN as well.
            // Example: with minLength 10, a bone of length 8 is hidden and one of length 12 is
            // listed.
            if (!(minLength <= length)) {
                slot->a = 0.0f;
                continue;
            }
            // A listed slot is reset to opaque white, which undoes an earlier hide from this row
            // or a spSlot_setAlpha.
            slot->r = slot->g = slot->b = slot->a = 1.0f;
            // While the entry is filled, the inner table sits at -1 and the outer table at -2.
            lua_createtable(L, 6, 0);
            pushObject(L, slot);
            lua_rawseti(L, -2, 1);
            pushObject(L, bone);
            lua_rawseti(L, -2, 2);
            lua_pushnumber(L, bone->worldX);
            lua_rawseti(L, -2, 3);
            lua_pushnumber(L, bone->worldY);
            lua_rawseti(L, -2, 4);
            // The angle is negated for a flipped skeleton. This undoes the mirroring
            // spBone_updateWorldTransform stores in worldRotation.
            lua_pushnumber(L, flipped ? -bone->worldRotation : bone->worldRotation);
            lua_rawseti(L, -2, 5);
            lua_pushnumber(L, length);
            lua_rawseti(L, -2, 6);
            // The outer table is a dense array starting at 1, counting only listed slots. If the
            // first and third region slots qualify, they become entries 1 and 2.
            lua_rawseti(L, -2, ++count);
        }
        return 1;
    });
}

int geSkeletonNode_getTimeByTrackIndex(lua_State* L)
{
    const int32_t track = checkInt(L, 2);
    return withNode(L, [&](geSkeletonNode& node) {
        const spTrackEntry* entry = node.getState()->getCurrent(track);
        // A track with no current entry answers 0.
        lua_pushnumber(L, entry ? entry->time : 0.0f);
        return 1;
    });
}

int geSkeletonNode_setTimeByTrackIndex(lua_State* L)
{
    const int32_t track = checkInt(L, 2);
    const float time = checkFloat(L, 3);
    return withNode(L, [&](geSkeletonNode& node) {
        if (spTrackEntry* entry = node.getState()->getCurrent(track)) {
            // A track with no current entry is left unchanged.
            entry->time = time;
        }
        return 0;
    });
}

int geSkeletonNode_setRootParent(lua_State* L)
{
    geSkeletonNode* node = checkNode(L);
    auto* bone = checkKit<spBone>(L, 2, "bone", __LINE__);
    if (node && bone) {
        node->getSkeleton()->setRootParent(bone);
    }
    return 0;
}

int geSkeletonNode_setRootScale(lua_State* L)
{
    const float scale = checkFloat(L, 2);
    return withNode(L, [scale](geSkeletonNode& node) {
        if (spBone* root = node.getSkeleton()->getRootBone()) {
            // One value sets both axes, so the root scales uniformly.
            root->scaleX = root->scaleY = scale;
        }
        return 0;
    });
}

int geSkeletonNode_setRootXY(lua_State* L)
{
    const float x = checkFloat(L, 2);
    const float y = checkFloat(L, 3);
    return withNode(L, [x, y](geSkeletonNode& node) {
        if (spBone* root = node.getSkeleton()->getRootBone()) {
            root->x = x;
            root->y = y;
        }
        return 0;
    });
}

int geSkeletonNode_setFlippedX(lua_State* L)
{
    const bool flipped = toBool(L, 2);
    return withNode(L, [flipped](geSkeletonNode& node) {
        node.getSkeleton()->flipX = flipped ? 1 : 0;
        return 0;
    });
}

int geSkeletonNode_isFlippedX(lua_State* L)
{
    return withNode(L, [L](geSkeletonNode& node) {
        // Any nonzero flipX counts as flipped here.
        lua_pushboolean(L, node.getSkeleton()->flipX != 0);
        return 1;
    });
}

int geSkeletonNode_setAngle(lua_State* L)
{
    return setRootField(L, &spBone::rotation);
}

int geSkeletonNode_getAngle(lua_State* L)
{
    return withNode(L, [L](geSkeletonNode& node) {
        const spBone* root = node.getSkeleton()->getRootBone();
        // A skeleton without a root bone answers 0.
        lua_pushnumber(L, root ? root->rotation : 0.0f);
        return 1;
    });
}

// The root bone's data is shared by every skeleton built on it.
int setRootInheritance(lua_State* L, bool spBoneData::*field)
{
    const bool on = toBool(L, 2);
    return withNode(L, [&](geSkeletonNode& node) {
        if (spBone* root = node.getSkeleton()->getRootBone()) {
            // root->data is reached through a const pointer, so the cast is needed to write the
            // flag.
            const_cast<spBoneData*>(root->data)->*field = on;
        }
        return 0;
    });
}

int geSkeletonNode_setIsInheritScale(lua_State* L)
{
    return setRootInheritance(L, &spBoneData::inheritScale);
}

int geSkeletonNode_setIsInheritRotation(lua_State* L)
{
    return setRootInheritance(L, &spBoneData::inheritRotation);
}

// --- spBone, spSlot ----------------------------------------------------------------

// Overwrites the bone's world transform: placed at (x, y), turned by
// `degrees` (mirrored with its skeleton), its world scale kept.
int spBone_updateWorldTransform(lua_State* L)
{
    const float x = checkFloat(L, 2);
    const float y = checkFloat(L, 3);
    const float degrees = checkFloat(L, 4);
    return withSelf<spBone>(L, [&](spBone& bone) {
        const bool flip = bone.skeleton->flipX == 1;
        // With degrees 0 on a flipped skeleton, r = 0, s = 0 and c = 1, so m00 = -sx, m11 = -sy
        // and m01 = m10 = 0. In general the flipped branch is the unflipped matrix for the same
        // degrees with m00 and m11 negated.
        const float r = flip ? -degrees : degrees;
        const float radians = r * kDegreesToRadians;
        const float s = std::sin(radians);
        const float c = std::cos(radians);
        // The world scale from the last computed transform is read before the matrix is
        // overwritten, so it carries into the new matrix.
        const float sx = bone.worldScaleX;
        const float sy = bone.worldScaleY;
        bone.worldX = x;
        bone.worldY = y;
        // worldRotation stores the mirrored angle r. spBone_getWolrdRotation returns it as stored,
        // while getDrawSlotList negates it back for a flipped skeleton.
        bone.worldRotation = r;
        if (flip) {
            bone.m00 = -c * sx;
            bone.m01 = s * sy;
            bone.m10 = -(s * sx);
            bone.m11 = -c * sy;
        } else {
            bone.m00 = c * sx;
            bone.m01 = -(s * sy);
            bone.m10 = s * sx;
            bone.m11 = c * sy;
        }
        return 0;
    });
}

int spBone_getWolrdXY(lua_State* L)
{
    // Answers two values, worldX then worldY.
    return pushBoneFields(L, &spBone::worldX, &spBone::worldY);
}

int spBone_getWolrdX(lua_State* L)
{
    return pushBoneField(L, &spBone::worldX);
}

int spBone_getWolrdY(lua_State* L)
{
    return pushBoneField(L, &spBone::worldY);
}

int spBone_getWolrdRotation(lua_State* L)
{
    return pushBoneField(L, &spBone::worldRotation);
}

int spBone_getParent(lua_State* L)
{
    return withSelf<spBone>(L, [L](spBone& bone) {
        pushObject(L, bone.parent);
        return 1;
    });
}

int spBone_getRotation(lua_State* L)
{
    return pushBoneField(L, &spBone::rotation);
}

int spBone_setRotation(lua_State* L)
{
    return setBoneField(L, &spBone::rotation);
}

int spBone_setScaleX(lua_State* L)
{
    return setBoneField(L, &spBone::scaleX);
}

int spBone_setScaleY(lua_State* L)
{
    return setBoneField(L, &spBone::scaleY);
}

int spBone_getScaleXY(lua_State* L)
{
    return pushBoneFields(L, &spBone::scaleX, &spBone::scaleY);
}

int spBone_setX(lua_State* L)
{
    return setBoneField(L, &spBone::x);
}

int spBone_setY(lua_State* L)
{
    return setBoneField(L, &spBone::y);
}

int spBone_setXY(lua_State* L)
{
    const float x = checkFloat(L, 2);
    const float y = checkFloat(L, 3);
    return withSelf<spBone>(L, [x, y](spBone& bone) {
        bone.x = x;
        bone.y = y;
        return 0;
    });
}

int spBone_getXY(lua_State* L)
{
    return pushBoneFields(L, &spBone::x, &spBone::y);
}

int spBone_setIsFlipX(lua_State* L)
{
    const bool on = toBool(L, 2);
    return withSelf<spBone>(L, [on](spBone& bone) {
        bone.flipX = on ? 1 : 0;
        return 0;
    });
}

int spBone_setIsFlipY(lua_State* L)
{
    const bool on = toBool(L, 2);
    return withSelf<spBone>(L, [on](spBone& bone) {
        bone.flipY = on ? 1 : 0;
        return 0;
    });
}

int spSlot_setAlpha(lua_State* L)
{
    const float alpha = checkFloat(L, 2);
    return withSelf<spSlot>(L, [alpha](spSlot& slot) {
        slot.a = alpha;
        return 0;
    });
}

// --- spSkeletonData, spTrack, spAtlas ------------------------------------------------

// The data of a skeleton file read against an atlas, or nil with the log
// line "load failed skeleton file:<path>: <reason>".
int spSkeletonData_create(lua_State* L)
{
    // All three arguments are read before the atlas check, so a bad path or scale is reported even
    // when the atlas is missing.
    const auto* atlas = checkKit<const spAtlas>(L, 1, "atlas", __LINE__);
    const std::string path = checkString(L, 2);
    const float scale = checkFloat(L, 3);
    if (!atlas) {
        lua_pushnil(L);
        return 1;
    }
    spSkeletonJson reader(atlas);
    reader.scale = scale;
    spSkeletonData* data = reader.readSkeletonDataFile(path);
    // Data that comes with a non-empty reader error is released and rejected too, so a partial
    // read answers nil with the logged reason.
    if (!data || !reader.error.empty()) {
        if (data) {
            data->release();
        }
        logMessage("load failed skeleton file:%s: %s", path.c_str(), reader.error.c_str());
        lua_pushnil(L);
        return 1;
    }
    pushObject(L, data);
    return 1;
}

// Drops the script's reference: the data goes once no node or track entry
// holds it any more. A second call does nothing.
int spSkeletonData_free(lua_State* L)
{
    return withSelf<spSkeletonData>(L, [](spSkeletonData& data) {
        data.releaseCreatorReference();
        return 0;
    });
}

int spSkeletonData_getAnimationList(lua_State* L)
{
    return withSelf<spSkeletonData>(L, [L](spSkeletonData& data) {
        // The table is keyed by name, so animations that share a name leave only the last one.
        // Each value holds the name, the duration and, at key 0, the animation object.
        lua_createtable(L, 0, static_cast<int>(data.animations.size()));
        for (const auto& animation : data.animations) {
            lua_pushlstring(L, animation->name.data(), animation->name.size());
            lua_createtable(L, 1, 2);
            lua_pushlstring(L, animation->name.data(), animation->name.size());
            lua_setfield(L, -2, "name");
            lua_pushnumber(L, animation->duration);
            lua_setfield(L, -2, "duration");
            pushObject(L, animation.get());
            lua_rawseti(L, -2, 0);
            // Stack at this point: the outer table, the name key, and the inner table. rawset
            // stores outer[name] = inner and pops both.
            lua_rawset(L, -3);
        }
        return 1;
    });
}

int spSkeletonData_getEventList(lua_State* L)
{
    return withSelf<spSkeletonData>(L, [L](spSkeletonData& data) {
        lua_createtable(L, 0, static_cast<int>(data.events.size()));
        for (const auto& event : data.events) {
            // Events are keyed by their object rather than their name, so events with the same
            // name each keep an entry.
            pushObject(L, event.get());
            lua_createtable(L, 0, 1);
            lua_pushlstring(L, event->name.data(), event->name.size());
            lua_setfield(L, -2, "name");
            lua_rawset(L, -3);
        }
        return 1;
    });
}

int spSkeletonData_getBoneList(lua_State* L)
{
    return withSelf<spSkeletonData>(L, [L](spSkeletonData& data) {
        lua_createtable(L, 0, static_cast<int>(data.bones.size()));
        for (const auto& bone : data.bones) {
            lua_pushlstring(L, bone->name.data(), bone->name.size());
            // Each value holds the name, the bone's index and length, and the bone data object at
            // key 0. As with animations, a repeated name keeps only the last bone.
            lua_createtable(L, 1, 3);
            lua_pushlstring(L, bone->name.data(), bone->name.size());
            lua_setfield(L, -2, "name");
            lua_pushinteger(L, bone->index);
            lua_setfield(L, -2, "index");
            lua_pushnumber(L, bone->length);
            lua_setfield(L, -2, "length");
            pushObject(L, bone.get());
            lua_rawseti(L, -2, 0);
            lua_rawset(L, -3);
        }
        return 1;
    });
}

int spSkeletonData_getWidth(lua_State* L)
{
    return withSelf<spSkeletonData>(L, [L](spSkeletonData& data) {
        lua_pushnumber(L, data.width);
        return 1;
    });
}

int spSkeletonData_getHeight(lua_State* L)
{
    return withSelf<spSkeletonData>(L, [L](spSkeletonData& data) {
        lua_pushnumber(L, data.height);
        return 1;
    });
}

int spTrack_getEndTime(lua_State* L)
{
    return withSelf<spTrackEntry>(L, [L](spTrackEntry& entry) {
        lua_pushnumber(L, entry.endTime);
        return 1;
    });
}

int spTrack_setTimeScale(lua_State* L)
{
    const float scale = checkFloat(L, 2);
    return withSelf<spTrackEntry>(L, [scale](spTrackEntry& entry) {
        entry.timeScale = scale;
        return 0;
    });
}

int spAtlas_create(lua_State* L)
{
    pushObject(L, spAtlas::createFromFile(checkString(L, 1)));
    return 1;
}

int spAtlas_free(lua_State* L)
{
    return withSelf<spAtlas>(L, [](spAtlas& atlas) {
        spAtlas::dispose(&atlas);
        return 0;
    });
}

// The {nullptr, nullptr} row ends the list for registerLuaModule.
const luaL_Reg kSkeletonRows[] = {
    GE_LUA_ROW(geSkeletonNode_getCallbackInfo),
    GE_LUA_ROW(geSkeletonNode_setCallback),
    GE_LUA_ROW(geSkeletonNode_getClassID),
    GE_LUA_ROW(geSkeletonNode_getClassName),
    GE_LUA_ROW(geSkeletonNode_create),
    GE_LUA_ROW(geSkeletonNode_getSkeleton),
    GE_LUA_ROW(geSkeletonNode_getState),
    GE_LUA_ROW(geSkeletonNode_findBone),
    GE_LUA_ROW(geSkeletonNode_getBone),
    GE_LUA_ROW(geSkeletonNode_setSkin),
    GE_LUA_ROW(geSkeletonNode_setMixByName),
    GE_LUA_ROW(geSkeletonNode_setMix),
    GE_LUA_ROW(geSkeletonNode_setAnimation),
    GE_LUA_ROW(geSkeletonNode_addAnimation),
    GE_LUA_ROW(geSkeletonNode_updateAnimation),
    GE_LUA_ROW(geSkeletonNode_updateTransform),
    GE_LUA_ROW(geSkeletonNode_update),
    GE_LUA_ROW(geSkeletonNode_setIsListenStart),
    GE_LUA_ROW(geSkeletonNode_setIsListenEnd),
    GE_LUA_ROW(geSkeletonNode_setIsListenEvent),
    GE_LUA_ROW(geSkeletonNode_setIsListenComplete),
    GE_LUA_ROW(geSkeletonNode_setAttachment),
    GE_LUA_ROW(geSkeletonNode_getAttachment),
    GE_LUA_ROW(geSkeletonNode_getSlotIndex),
    GE_LUA_ROW(geSkeletonNode_setToSetupPose),
    GE_LUA_ROW(geSkeletonNode_clearTrack),
    GE_LUA_ROW(geSkeletonNode_getDrawSlotList),
    GE_LUA_ROW(geSkeletonNode_getTimeByTrackIndex),
    GE_LUA_ROW(geSkeletonNode_setTimeByTrackIndex),
    GE_LUA_ROW(geSkeletonNode_setRootParent),
    GE_LUA_ROW(geSkeletonNode_setRootScale),
    GE_LUA_ROW(geSkeletonNode_setRootXY),
    GE_LUA_ROW(geSkeletonNode_setFlippedX),
    GE_LUA_ROW(geSkeletonNode_isFlippedX),
    GE_LUA_ROW(geSkeletonNode_setAngle),
    GE_LUA_ROW(geSkeletonNode_getAngle),
    GE_LUA_ROW(geSkeletonNode_setIsInheritScale),
    GE_LUA_ROW(geSkeletonNode_setIsInheritRotation),
    GE_LUA_ROW(spBone_updateWorldTransform),
    GE_LUA_ROW(spBone_getWolrdXY),
    GE_LUA_ROW(spBone_getWolrdX),
    GE_LUA_ROW(spBone_getWolrdY),
    GE_LUA_ROW(spBone_getWolrdRotation),
    GE_LUA_ROW(spBone_getParent),
    GE_LUA_ROW(spBone_getRotation),
    GE_LUA_ROW(spBone_setRotation),
    GE_LUA_ROW(spBone_setScaleX),
    GE_LUA_ROW(spBone_setScaleY),
    GE_LUA_ROW(spBone_getScaleXY),
    GE_LUA_ROW(spBone_setX),
    GE_LUA_ROW(spBone_setY),
    GE_LUA_ROW(spBone_setXY),
    GE_LUA_ROW(spBone_getXY),
    GE_LUA_ROW(spBone_setIsFlipX),
    GE_LUA_ROW(spBone_setIsFlipY),
    GE_LUA_ROW(spSlot_setAlpha),
    GE_LUA_ROW(spSkeletonData_create),
    GE_LUA_ROW(spSkeletonData_free),
    GE_LUA_ROW(spSkeletonData_getAnimationList),
    GE_LUA_ROW(spSkeletonData_getEventList),
    GE_LUA_ROW(spSkeletonData_getBoneList),
    GE_LUA_ROW(spSkeletonData_getWidth),
    GE_LUA_ROW(spSkeletonData_getHeight),
    GE_LUA_ROW(spTrack_getEndTime),
    GE_LUA_ROW(spTrack_setTimeScale),
    GE_LUA_ROW(spAtlas_create),
    GE_LUA_ROW(spAtlas_free),
    {nullptr, nullptr},
};

// 67 rows plus the end marker. Adding or removing a row means changing this count as well.
static_assert(sizeof(kSkeletonRows) / sizeof(kSkeletonRows[0]) == 67 + 1, "the skeleton module has 67 rows");

} // namespace

// The dispose listener is installed before the rows are registered, so every kit object a script
// can reach through these rows is covered by it.
void register_skeleton_bindings(lua_State* L)
{
    // Kit objects the scripts hold are forgotten as the kit destroys them.
    spSetDisposeListener(&ScriptObjects::forget);
    registerLuaModule(L, "lib2d", kSkeletonRows);
}
