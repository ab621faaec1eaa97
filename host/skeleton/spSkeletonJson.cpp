/*
 * Parses a skeleton JSON document into a new spSkeletonData, checking every field and
 * cross-reference as it goes. readSkeletonData parses the text, then a Reader fills the data
 * section by section in a fixed order: bones, slots, skins, a check of setup attachments, events,
 * then animations. Each later section looks up names from the earlier ones. The helpers each read
 * one member with a fallback and call fail on a wrong type; fail throws BadFile with "where: why"
 * text, which readSkeletonData turns into the error string before returning null. Lengths and
 * positions are multiplied by the reader's scale; angles, scale factors and colours are not.
 */
#include "host/skeleton/spSkeletonJson.h"

#include "host/skeleton/spAtlas.h"
#include "host/skeleton/spJsonFile.h"

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

using rapidjson::Value;

// A read stops at the first fault: the reason travels up as an exception
// and becomes the reader's error text; nothing half-built escapes.
class BadFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& where, const std::string& why)
{
    // Example text: "bone 2: parent \"arm\" is no bone listed before it".
    throw BadFile(where + ": " + why);
}

const Value* member(const Value& object, const char* name)
{
    auto it = object.FindMember(name);
    // Null stands for an absent member, which callers treat as "use the fallback".
    return it == object.MemberEnd() ? nullptr : &it->value;
}

float number(const Value& object, const char* name, float fallback, const std::string& where)
{
    const Value* value = member(object, name);
    if (!value) {
        return fallback;
    }
    if (!value->IsNumber()) {
        fail(where, std::string("\"") + name + "\" is no number");
    }
    // The value is checked after narrowing to float, so a finite double too large for a float,
    // such as 1e39, becomes infinity and is rejected, as are infinities and NaN.
    const double result = value->GetDouble();
    if (!std::isfinite(static_cast<float>(result))) {
        fail(where, std::string("\"") + name + "\" is out of range");
    }
    return static_cast<float>(result);
}

bool flag(const Value& object, const char* name, bool fallback, const std::string& where)
{
    const Value* value = member(object, name);
    if (!value) {
        return fallback;
    }
    if (!value->IsBool()) {
        fail(where, std::string("\"") + name + "\" is no boolean");
    }
    return value->GetBool();
}

// A string member; `fallback` when absent (and when null, if nullAllowed).
std::string text(const Value& object, const char* name, const std::string& fallback, const std::string& where,
                 bool nullAllowed = false)
{
    const Value* value = member(object, name);
    // With nullAllowed, a JSON null counts as absent. This is how a slot's "attachment": null
    // becomes "" (no attachment).
    if (!value || (nullAllowed && value->IsNull())) {
        return fallback;
    }
    if (!value->IsString()) {
        fail(where, std::string("\"") + name + "\" is no string");
    }
    // Built with the stored length, so text containing an escaped NUL is kept whole rather than
    // cut short.
    return std::string(value->GetString(), value->GetStringLength());
}

std::string requiredText(const Value& object, const char* name, const std::string& where)
{
    // An absent member and an empty string fail with different messages. A non-string value fails
    // inside text.
    if (!member(object, name)) {
        fail(where, std::string("no \"") + name + "\"");
    }
    std::string result = text(object, name, "", where);
    if (result.empty()) {
        fail(where, std::string("\"") + name + "\" is empty");
    }
    return result;
}

const Value& objectOf(const Value& value, const std::string& where)
{
    if (!value.IsObject()) {
        fail(where, "not an object");
    }
    // Returns its argument so that a check can be written inline where the value is used.
    return value;
}

const Value& arrayOf(const Value& value, const std::string& where)
{
    if (!value.IsArray()) {
        fail(where, "not an array");
    }
    return value;
}

std::string nameOf(const Value& memberName)
{
    // Member names of a parsed object are always strings, so no type check is needed here.
    return std::string(memberName.GetString(), memberName.GetStringLength());
}

// "rrggbbaa" (hex) as four components 0 ... 1.
void colour(const Value& object, const char* name, float out[4], const std::string& where)
{
    const Value* value = member(object, name);
    if (!value) {
        // An absent colour leaves out untouched, so the caller's defaults stand, such as opaque
        // white.
        return;
    }
    if (!value->IsString() || value->GetStringLength() != 8) {
        fail(where, std::string("\"") + name + "\" is not an rrggbbaa colour");
    }
    const char* digits = value->GetString();
    for (int i = 0; i < 4; ++i) {
        int component = 0;
        for (int j = 0; j < 2; ++j) {
            const char c = digits[i * 2 + j];
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                // fail never returns, so digit is always set before it is used.
                fail(where, std::string("\"") + name + "\" is not an rrggbbaa colour");
            }
            component = component * 16 + digit;
        }
        // Example: "ff800080" gives 255, 128, 0, 128, so r = 1, g ≈ 0.502, b = 0 and a ≈ 0.502.
        // Digits may be upper or lower case.
        out[i] = static_cast<float>(component) / 255.0f;
    }
}

class Reader {
public:
    Reader(const spAtlas* atlas, float scale) : _atlas(atlas), _scale(scale) {}

    std::unique_ptr<spSkeletonData, void (*)(spSkeletonData*)> read(const Value& root)
    {
        // The deleter calls release rather than delete, because the destructor is private. If any
        // step throws, the data's single reference is dropped and everything built so far is
        // deleted.
        std::unique_ptr<spSkeletonData, void (*)(spSkeletonData*)> data(new spSkeletonData(),
                                                                         [](spSkeletonData* d) { d->release(); });
        _data = data.get();
        // The root must be an object. Every section is optional, so an empty object yields empty
        // data.
        objectOf(root, "file");
        if (const Value* skeleton = member(root, "skeleton")) {
            objectOf(*skeleton, "skeleton");
            _data->width = number(*skeleton, "width", 0, "skeleton") * _scale;
            _data->height = number(*skeleton, "height", 0, "skeleton") * _scale;
        }
        // Bones come before slots because each slot names its bone.
        if (const Value* bones = member(root, "bones")) {
            readBones(arrayOf(*bones, "bones"));
        }
        if (const Value* slots = member(root, "slots")) {
            readSlots(arrayOf(*slots, "slots"));
        }
        // Skins need the slot indices. The setup check and the attachment timelines then need the
        // skins.
        if (const Value* skins = member(root, "skins")) {
            readSkins(objectOf(*skins, "skins"));
        }
        checkSetupAttachments();
        if (const Value* events = member(root, "events")) {
            readEvents(objectOf(*events, "events"));
        }
        // Events are read before animations because event keys look up their event by name.
        if (const Value* animations = member(root, "animations")) {
            readAnimations(objectOf(*animations, "animations"));
        }
        return data;
    }

private:
    void readBones(const Value& bones)
    {
        for (rapidjson::SizeType i = 0; i < bones.Size(); ++i) {
            const std::string where = "bone " + std::to_string(i);
            const Value& bone = objectOf(bones[i], where);
            auto data = std::make_unique<spBoneData>();
            data->name = requiredText(bone, "name", where);
            // findBone only sees the bones pushed so far, which is enough to catch a repeated
            // name.
            if (_data->findBone(data->name)) {
                fail(where, "bone \"" + data->name + "\" appears twice");
            }
            // The index is the bone's position in the list, so bone timelines and skeletons can
            // refer to the bone by number.
            data->index = static_cast<int>(i);
            const std::string parent = text(bone, "parent", "", where);
            if (i == 0 && !parent.empty()) {
                fail(where, "the first bone is the root and has no parent");
            }
            // The parent must appear earlier in the list. This guarantees the data's
            // parents-before-children order and rules out cycles.
            if (i > 0) {
                if (parent.empty()) {
                    fail(where, "only the first bone may have no parent");
                }
                data->parent = _data->findBone(parent);
                if (!data->parent) {
                    fail(where, "parent \"" + parent + "\" is no bone listed before it");
                }
            }
            // Lengths and positions take the reader's scale. Rotation and the scale factors below
            // are ratios and stay as written.
            data->length = number(bone, "length", 0, where) * _scale;
            data->x = number(bone, "x", 0, where) * _scale;
            data->y = number(bone, "y", 0, where) * _scale;
            data->rotation = number(bone, "rotation", 0, where);
            data->scaleX = number(bone, "scaleX", 1, where);
            data->scaleY = number(bone, "scaleY", 1, where);
            data->inheritScale = flag(bone, "inheritScale", true, where);
            data->inheritRotation = flag(bone, "inheritRotation", true, where);
            _data->bones.push_back(std::move(data));
        }
    }

    void readSlots(const Value& slots)
    {
        for (rapidjson::SizeType i = 0; i < slots.Size(); ++i) {
            const std::string where = "slot " + std::to_string(i);
            const Value& slot = objectOf(slots[i], where);
            auto data = std::make_unique<spSlotData>();
            data->name = requiredText(slot, "name", where);
            if (_data->findSlot(data->name)) {
                fail(where, "slot \"" + data->name + "\" appears twice");
            }
            data->index = static_cast<int>(i);
            // Unlike "parent", a slot's "bone" is required. It must name a bone read earlier in
            // this file.
            const std::string bone = requiredText(slot, "bone", where);
            data->boneData = _data->findBone(bone);
            if (!data->boneData) {
                fail(where, "bone \"" + bone + "\" is unknown");
            }
            // Defaults to opaque white when "color" is absent.
            float rgba[4] = {1, 1, 1, 1};
            colour(slot, "color", rgba, where);
            data->r = rgba[0];
            data->g = rgba[1];
            data->b = rgba[2];
            data->a = rgba[3];
            // The setup attachment is not checked here, because the skins are not read yet.
            // checkSetupAttachments does it afterwards.
            data->attachmentName = text(slot, "attachment", "", where, true);
            _data->slots.push_back(std::move(data));
        }
    }

    void readSkins(const Value& skins)
    {
        for (const auto& skinMember : skins.GetObject()) {
            const std::string skinName = nameOf(skinMember.name);
            const std::string where = "skin \"" + skinName + "\"";
            // A parsed object may repeat a member name, so the repeat is caught by looking the
            // name up in the skins read so far.
            if (skinName.empty() || _data->findSkin(skinName)) {
                fail(where, "the name is empty or appears twice");
            }
            auto skin = std::make_unique<spSkin>(skinName);
            for (const auto& slotMember : objectOf(skinMember.value, where).GetObject()) {
                const std::string slotName = nameOf(slotMember.name);
                const std::string slotWhere = where + ", slot \"" + slotName + "\"";
                const int slotIndex = _data->findSlotIndex(slotName);
                if (slotIndex < 0) {
                    fail(slotWhere, "no such slot");
                }
                for (const auto& attachmentMember : objectOf(slotMember.value, slotWhere).GetObject()) {
                    const std::string attachmentName = nameOf(attachmentMember.name);
                    const std::string attachmentWhere = slotWhere + ", attachment \"" + attachmentName + "\"";
                    if (attachmentName.empty()) {
                        fail(attachmentWhere, "the name is empty");
                    }
                    // The attachment is read in full before it is added. addAttachment returning
                    // false means this slot already has an attachment of that name in this skin,
                    // and the new one is deleted.
                    if (!skin->addAttachment(slotIndex, readAttachment(attachmentName,
                                                                       objectOf(attachmentMember.value, attachmentWhere),
                                                                       attachmentWhere))) {
                        fail(attachmentWhere, "appears twice");
                    }
                }
            }
            // The pointer stays valid after the unique_ptr moves into the vector, because the skin
            // itself does not move.
            if (skinName == "default") {
                _data->setDefaultSkin(skin.get());
            }
            _data->skins.push_back(std::move(skin));
        }
    }

    std::unique_ptr<spAttachment> readAttachment(const std::string& name, const Value& value, const std::string& where)
    {
        // "type" defaults to "region", the only kind there is. Any other value is an error.
        const std::string type = text(value, "type", "region", where);
        if (type != "region") {
            fail(where, "type \"" + type + "\" is unknown");
        }
        // The atlas region defaults to the attachment's own name. Without an atlas, no region
        // attachment can be read.
        const std::string regionName = text(value, "region", name, where);
        const spAtlasRegion* region = _atlas ? _atlas->findRegion(regionName) : nullptr;
        if (!region) {
            fail(where, "region \"" + regionName + "\" is not in the atlas");
        }
        auto attachment = std::make_unique<spRegionAttachment>(name, _data);
        attachment->image = _atlas->getPages()[static_cast<size_t>(region->page)].image;
        attachment->regionX = region->x;
        attachment->regionY = region->y;
        attachment->regionWidth = region->width;
        attachment->regionHeight = region->height;
        attachment->x = number(value, "x", 0, where) * _scale;
        attachment->y = number(value, "y", 0, where) * _scale;
        attachment->rotation = number(value, "rotation", 0, where);
        attachment->scaleX = number(value, "scaleX", 1, where);
        attachment->scaleY = number(value, "scaleY", 1, where);
        // Width and height default to the region's size in pixels. The reader's scale is applied
        // afterwards in both cases.
        attachment->width = number(value, "width", static_cast<float>(region->width), where) * _scale;
        attachment->height = number(value, "height", static_cast<float>(region->height), where) * _scale;
        // Called last, because the corner offsets are computed from all the fields set above.
        attachment->updateOffset();
        return attachment;
    }

    // Whether some skin has an attachment of that name for the slot.
    bool anySkinHas(int slotIndex, const std::string& name) const
    {
        // Any skin counts, not only the default one, since a skeleton may switch skins.
        for (const auto& skin : _data->skins) {
            if (skin->getAttachment(slotIndex, name)) {
                return true;
            }
        }
        return false;
    }

    void checkSetupAttachments() const
    {
        // A setup attachment name is valid only if at least one skin holds an attachment of that
        // name for the same slot index.
        for (const auto& slot : _data->slots) {
            if (!slot->attachmentName.empty() && !anySkinHas(slot->index, slot->attachmentName)) {
                fail("slot \"" + slot->name + "\"", "attachment \"" + slot->attachmentName + "\" is in no skin");
            }
        }
    }

    void readEvents(const Value& events)
    {
        for (const auto& eventMember : events.GetObject()) {
            const std::string name = nameOf(eventMember.name);
            const std::string where = "event \"" + name + "\"";
            if (name.empty() || _data->findEvent(name)) {
                fail(where, "the name is empty or appears twice");
            }
            const Value& value = objectOf(eventMember.value, where);
            auto data = std::make_unique<spEventData>();
            data->name = name;
            // "int" must be a JSON integer that fits in 32 bits. "float" and "string" use the
            // usual checks.
            data->intValue = integer(value, "int", 0, where);
            data->floatValue = number(value, "float", 0, where);
            data->stringValue = text(value, "string", "", where);
            _data->events.push_back(std::move(data));
        }
    }

    static int integer(const Value& object, const char* name, int fallback, const std::string& where)
    {
        const Value* value = member(object, name);
        if (!value) {
            return fallback;
        }
        // Rejects 1.5, integers written as 1.0, and values outside the 32-bit range.
        if (!value->IsInt()) {
            fail(where, std::string("\"") + name + "\" is no 32-bit integer");
        }
        return value->GetInt();
    }

    void readAnimations(const Value& animations)
    {
        for (const auto& animationMember : animations.GetObject()) {
            const std::string name = nameOf(animationMember.name);
            const std::string where = "animation \"" + name + "\"";
            if (name.empty() || _data->findAnimation(name)) {
                fail(where, "the name is empty or appears twice");
            }
            const Value& value = objectOf(animationMember.value, where);
            // The animation is given the data, like attachments are, so it can refer back to the
            // data that owns it.
            auto animation = std::make_unique<spAnimation>(name, _data);
            if (const Value* bones = member(value, "bones")) {
                readBoneTimelines(*animation, objectOf(*bones, where + ", bones"), where);
            }
            if (const Value* slots = member(value, "slots")) {
                readSlotTimelines(*animation, objectOf(*slots, where + ", slots"), where);
            }
            if (const Value* events = member(value, "events")) {
                readEventKeys(*animation, arrayOf(*events, where + ", events"), where);
            }
            // Called after every timeline and event key has been added, so it sees all of them.
            animation->updateDuration();
            _data->animations.push_back(std::move(animation));
        }
    }

    // Checks a key's time: finite, not negative, not before the key before it.
    static float keyTime(const Value& key, float earliest, const std::string& where)
    {
        // "time" is required here, so the 0 passed to number below is never used.
        if (!member(key, "time")) {
            fail(where, "no \"time\"");
        }
        const float time = number(key, "time", 0, where);
        if (time < 0) {
            fail(where, "\"time\" is negative");
        }
        // Equal times are allowed. For example, keys at 0, 0.5 and 0.5 pass, but 0.5 followed by
        // 0.4 fails.
        if (time < earliest) {
            fail(where, "keys are out of time order");
        }
        return time;
    }

    // Reads keys of N values: names[i] with fallback[i], each times factor[i].
    template <int N>
    void readKeys(spKeys<N>& keys, const Value& array, const char* const (&names)[N], const float (&fallback)[N],
                  const float (&factor)[N], const std::string& where)
    {
        // Each accepted time becomes the lower bound for the next key, which keeps the keys sorted
        // for playback.
        float earliest = 0;
        for (rapidjson::SizeType i = 0; i < array.Size(); ++i) {
            const std::string keyWhere = where + ", key " + std::to_string(i);
            const Value& key = objectOf(array[i], keyWhere);
            typename spKeys<N>::Key read;
            read.time = earliest = keyTime(key, earliest, keyWhere);
            for (int v = 0; v < N; ++v) {
                // The fallback is multiplied too. For a translate key with x = 10 and a reader
                // scale of 0.5, the stored x is 5. An absent scale value gives 1 × 1 = 1.
                read.values[v] = number(key, names[v], fallback[v], keyWhere) * factor[v];
            }
            read.stepped = curve(key, keyWhere);
            keys.keys.push_back(read);
        }
    }

    static bool curve(const Value& key, const std::string& where)
    {
        // An absent curve means linear. The result is true only for "stepped".
        const std::string kind = text(key, "curve", "linear", where);
        if (kind != "linear" && kind != "stepped") {
            fail(where, "curve \"" + kind + "\" is unknown");
        }
        return kind == "stepped";
    }

    void readBoneTimelines(spAnimation& animation, const Value& bones, const std::string& where)
    {
        for (const auto& boneMember : bones.GetObject()) {
            const std::string boneName = nameOf(boneMember.name);
            const std::string boneWhere = where + ", bone \"" + boneName + "\"";
            const spBoneData* bone = _data->findBone(boneName);
            if (!bone) {
                fail(boneWhere, "no such bone");
            }
            for (const auto& timelineMember : objectOf(boneMember.value, boneWhere).GetObject()) {
                const std::string kind = nameOf(timelineMember.name);
                const std::string timelineWhere = boneWhere + ", " + kind;
                const Value& keys = arrayOf(timelineMember.value, timelineWhere);
                // Each timeline kind under a bone adds its own timeline, which stores the bone's
                // index rather than its name.
                if (kind == "rotate") {
                    auto timeline = std::make_unique<spRotateTimeline>();
                    timeline->boneIndex = bone->index;
                    readKeys<1>(timeline->keys, keys, {"angle"}, {0}, {1}, timelineWhere);
                    animation.timelines.push_back(std::move(timeline));
                } else if (kind == "translate") {
                    auto timeline = std::make_unique<spTranslateTimeline>();
                    timeline->boneIndex = bone->index;
                    // Only translation takes the reader's scale. Rotate angles and scale factors
                    // do not.
                    readKeys<2>(timeline->keys, keys, {"x", "y"}, {0, 0}, {_scale, _scale}, timelineWhere);
                    animation.timelines.push_back(std::move(timeline));
                } else if (kind == "scale") {
                    auto timeline = std::make_unique<spScaleTimeline>();
                    timeline->boneIndex = bone->index;
                    readKeys<2>(timeline->keys, keys, {"x", "y"}, {1, 1}, {1, 1}, timelineWhere);
                    animation.timelines.push_back(std::move(timeline));
                } else {
                    fail(timelineWhere, "no such bone timeline (rotate, translate or scale)");
                }
            }
        }
    }

    void readSlotTimelines(spAnimation& animation, const Value& slots, const std::string& where)
    {
        for (const auto& slotMember : slots.GetObject()) {
            const std::string slotName = nameOf(slotMember.name);
            const std::string slotWhere = where + ", slot \"" + slotName + "\"";
            const int slotIndex = _data->findSlotIndex(slotName);
            if (slotIndex < 0) {
                fail(slotWhere, "no such slot");
            }
            for (const auto& timelineMember : objectOf(slotMember.value, slotWhere).GetObject()) {
                const std::string kind = nameOf(timelineMember.name);
                const std::string timelineWhere = slotWhere + ", " + kind;
                const Value& keys = arrayOf(timelineMember.value, timelineWhere);
                if (kind == "color") {
                    auto timeline = std::make_unique<spColorTimeline>();
                    timeline->slotIndex = slotIndex;
                    float earliest = 0;
                    for (rapidjson::SizeType i = 0; i < keys.Size(); ++i) {
                        const std::string keyWhere = timelineWhere + ", key " + std::to_string(i);
                        const Value& key = objectOf(keys[i], keyWhere);
                        spKeys<4>::Key read;
                        read.time = earliest = keyTime(key, earliest, keyWhere);
                        // A key without "color" gets opaque white, because colour leaves the array
                        // untouched.
                        std::fill(read.values, read.values + 4, 1.0f);
                        colour(key, "color", read.values, keyWhere);
                        read.stepped = curve(key, keyWhere);
                        timeline->keys.keys.push_back(read);
                    }
                    animation.timelines.push_back(std::move(timeline));
                } else if (kind == "attachment") {
                    auto timeline = std::make_unique<spAttachmentTimeline>();
                    timeline->slotIndex = slotIndex;
                    float earliest = 0;
                    for (rapidjson::SizeType i = 0; i < keys.Size(); ++i) {
                        const std::string keyWhere = timelineWhere + ", key " + std::to_string(i);
                        const Value& key = objectOf(keys[i], keyWhere);
                        spAttachmentTimeline::Key read;
                        read.time = earliest = keyTime(key, earliest, keyWhere);
                        // "name" must be present, but it may be null. A null name is stored as "",
                        // meaning the slot shows no attachment from that key on.
                        if (!member(key, "name")) {
                            fail(keyWhere, "no \"name\" (null for none)");
                        }
                        read.name = text(key, "name", "", keyWhere, true);
                        // Like the setup attachment, a named key must match an attachment of some
                        // skin for this slot.
                        if (!read.name.empty() && !anySkinHas(slotIndex, read.name)) {
                            fail(keyWhere, "attachment \"" + read.name + "\" is in no skin");
                        }
                        timeline->keys.push_back(std::move(read));
                    }
                    animation.timelines.push_back(std::move(timeline));
                } else {
                    fail(timelineWhere, "no such slot timeline (color or attachment)");
                }
            }
        }
    }

    void readEventKeys(spAnimation& animation, const Value& keys, const std::string& where)
    {
        float earliest = 0;
        for (rapidjson::SizeType i = 0; i < keys.Size(); ++i) {
            const std::string keyWhere = where + ", event key " + std::to_string(i);
            const Value& key = objectOf(keys[i], keyWhere);
            spEvent event;
            event.time = earliest = keyTime(key, earliest, keyWhere);
            const std::string name = requiredText(key, "name", keyWhere);
            event.data = _data->findEvent(name);
            if (!event.data) {
                fail(keyWhere, "event \"" + name + "\" is unknown");
            }
            // Each value of a key defaults to its event kind's own value, so a key only needs to
            // give what differs.
            event.intValue = integer(key, "int", event.data->intValue, keyWhere);
            event.floatValue = number(key, "float", event.data->floatValue, keyWhere);
            event.stringValue = text(key, "string", event.data->stringValue, keyWhere);
            animation.events.push_back(std::move(event));
        }
    }

    const spAtlas* _atlas;
    float _scale;
    spSkeletonData* _data = nullptr;
};

} // namespace

spSkeletonData* spSkeletonJson::readSkeletonDataFile(const std::string& path)
{
    std::string contents;
    std::string fullPath;
    // On failure, readFile is given the error string to fill, and no parsing is tried.
    if (!sp_json::readFile(path, &contents, &fullPath, &error)) {
        return nullptr;
    }
    return readSkeletonData(contents.data(), contents.size());
}

spSkeletonData* spSkeletonJson::readSkeletonData(const char* contents, size_t length)
{
    // Cleared first, so a successful read leaves an empty error.
    error.clear();
    rapidjson::Document document;
    if (!sp_json::parse(document, contents, length, &error)) {
        return nullptr;
    }
    try {
        // release hands the data's single reference to the caller, who must drop it later with
        // releaseCreatorReference or release.
        return Reader(_atlas, scale).read(document).release();
    } catch (const BadFile& bad) {
        // The reader's unique_ptr has already released the half-built data while the exception
        // unwound. Other exception types are not caught here.
        error = bad.what();
    } catch (const std::bad_alloc&) {
        error = "out of memory";
    }
    return nullptr;
}
