/*
 * Describes one armature as plain structs and writes it out in the editor's data forms for tests.
 * heroArmature fills the spec. toXml writes the XML text on its own. toJson builds a rapidjson
 * document, and toJsonText and toBinary turn that same document into compact JSON text or into
 * CsbTreeWriter bytes, so those two forms always carry the same members. The XML writer works
 * differently: it drops skins, particle displays, easing parameters and bone transforms, negates
 * y, skewY and contour y, turns radians into degrees, and adds one to positive delays. The specs
 * are plain aggregates with no shared state, so the writers can run on any spec in any order.
 */
#pragma once
// One armature of our own -- three bones, sprite, armature and particle
// displays with skins, two movements, two textures with a contour and a
// sprite sheet -- described once and written in the editor's three forms:
// XML (degrees, y down, key frames timed by durations and stored in the
// armature's space), JSON and the binary tree of that JSON. The parent
// bone's key frames only translate, so a child's XML frame is its own frame
// moved by the parent's position at that time.

#include "tests/engine/editor/CsbTreeWriter.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace editor::test {

// Offset, scale and skew of a sprite display; only toJson writes it, as the single entry of
// "skin_data" with members in x, y, cX, cY, kX, kY order.
struct SkinSpec {
    float x = 0, y = 0, scaleX = 1, scaleY = 1, skewX = 0, skewY = 0;
};

// The skin is written only for type 0; armature and particle displays ignore it.
struct DisplaySpec {
    int type = 0; // 0 sprite, 1 armature, 2 particle (name: the plist)
    std::string name;
    SkinSpec skin;
};

// An empty parent marks a root bone: toXml then writes no parent attribute, while toJson always
// writes "parent", empty or not. Position, skew and scale reach only the JSON forms.
struct BoneSpec {
    std::string name;
    std::string parent;
    int z = 0;
    float x = 0, y = 0, skewX = 0, skewY = 0, scaleX = 1, scaleY = 1;
    std::vector<DisplaySpec> displays;
};

struct ColorSpec {
    int a = 255, r = 255, g = 255, b = 255;
};

// index is the start time written as "fi" and used by toXml to find the parent's frame, while XML
// frames are timed by duration alone. The hero keeps each index equal to the sum of the earlier
// durations (swing lasts 12, back starts at 12), so both timings agree.
struct FrameSpec {
    int index = 0;
    int duration = 1;
    float x = 0, y = 0, skewX = 0, skewY = 0, scaleX = 1, scaleY = 1;
    int z = 0;
    int displayIndex = 0;
    int easing = 0;
    bool tween = true;
    std::string event;
    bool hasColor = false;
    ColorSpec color;
    bool additive = false; // blend {GL_SRC_ALPHA, GL_ONE}
    std::vector<float> easingParams; // not in the XML form
};

// delay goes to JSON unchanged, but toXml writes delay + 1 when it is positive: the hero arm's
// 0.25 becomes dl="1.25".
struct MovementBoneSpec {
    std::string name;
    float delay = 0;
    std::vector<FrameSpec> frames;
};

// duration, durationTo and durationTween become "dr", "to" and "drTW" in both forms; loop becomes
// lp 1/0 in XML and a boolean in JSON.
struct MovementSpec {
    std::string name;
    int duration = 0, durationTo = 0, durationTween = 0;
    bool loop = true;
    int easing = 0;
    std::vector<MovementBoneSpec> bones;
};

// Pivots are fractions of the size; toXml turns them into pixels, while toJson writes the
// fractions and the size as they are.
struct TextureSpec {
    std::string name;
    float width = 0, height = 0, pivotX = 0.5f, pivotY = 0.5f;
    std::vector<std::pair<float, float>> contour; // empty: none
};

// version is written only into the JSON armature; the XML root always says version "1.0".
struct ArmatureSpec {
    std::string name;
    float version = 1.5f;
    std::vector<BoneSpec> bones;
    std::vector<MovementSpec> movements;
    std::vector<TextureSpec> textures;
    std::string sheet; // a sprite sheet entry of the JSON forms
};

// Two sprite-based movements over three bones, where body is the root and arm and head are its
// children. The frames vary every frame field between them, so each writer's conversions show up
// in at least one value.
inline ArmatureSpec heroArmature()
{
    ArmatureSpec hero;
    hero.name = "hero";
    hero.sheet = "hero.png";

    // Aggregate order: name, parent, z, x, y, skewX, skewY, scaleX, scaleY, displays.
    BoneSpec body{"body", "", 0, 10, 20, 0.1f, 0.1f, 1, 1, {}};
    body.displays.push_back({0, "hero/body.png", {1, 2, 1, 1, 0.2f, 0.2f}});
    BoneSpec arm{"arm", "body", 2, 5, -5, 0, 0, 1, 1, {}};
    arm.displays.push_back({0, "hero/arm.png", {0, 0, 2, 2, 0, 0}});
    arm.displays.push_back({1, "sword", {}});
    BoneSpec head{"head", "body", 1, 0, 30, 0, 0, 0.5f, 0.5f, {}};
    head.displays.push_back({0, "hero/head.png", {3, 3, 1, 1, 0.5f, 0.5f}});
    head.displays.push_back({2, "fx/sparks.plist", {}});
    hero.bones = {body, arm, head};

    // A frame with only timing and position set; every other field keeps the FrameSpec default.
    auto frame = [](int index, int duration, float x, float y) {
        FrameSpec spec;
        spec.index = index;
        spec.duration = duration;
        spec.x = x;
        spec.y = y;
        return spec;
    };

    // Aggregate order: name, duration, durationTo, durationTween, loop, easing, bones.
    MovementSpec walk{"walk", 20, 4, 20, true, 0, {}};
    walk.bones.push_back({"body", 0, {frame(0, 10, 0, 0), frame(10, 10, 5, 2)}});
    // swing sets every optional frame field, including easingParams, which only the JSON forms
    // carry.
    FrameSpec swing = frame(0, 12, 3, 4);
    swing.skewX = 0.5f;
    swing.skewY = -0.5f;
    swing.scaleX = 1.5f;
    swing.scaleY = 0.5f;
    swing.z = 2;
    swing.event = "step";
    swing.hasColor = true;
    swing.color = {200, 100, 50, 25};
    swing.easing = 1;
    swing.easingParams = {0.5f, 1.5f};
    // back starts at 12, where body's frame at index 10, (5, 2), is in force, so toXml writes
    // x="2" and y="-3".
    FrameSpec back = frame(12, 8, -3, 1);
    back.skewX = 1.0f;
    back.skewY = -1.0f;
    back.displayIndex = 1;
    back.additive = true;
    back.tween = false;
    walk.bones.push_back({"arm", 0.25f, {swing, back}});
    walk.bones.push_back({"head", 0, {frame(0, 20, 0, 0)}});

    // idle does not loop and moves only body and head.
    MovementSpec idle{"idle", 10, 0, 10, false, 0, {}};
    idle.bones.push_back({"body", 0, {frame(0, 10, 1, 1)}});
    // displayIndex -1 shows no display for the head's first four frames.
    FrameSpec hidden = frame(0, 4, 0, 0);
    hidden.displayIndex = -1;
    FrameSpec nod = frame(4, 6, 0, -2);
    nod.skewX = 0.3f;
    nod.skewY = -0.3f;
    idle.bones.push_back({"head", 0, {hidden, nod}});
    hero.movements = {walk, idle};

    // Body's XML pivot becomes pX = 0.25 * 40 = 10 and pY = 60 - 0.75 * 60 = 15; arm has no
    // contour, so it gets no <con> element and an empty "contour_data" list.
    hero.textures.push_back({"hero/body", 40, 60, 0.25f, 0.75f, {{0, 0}, {40, 0}, {40, 60}}});
    hero.textures.push_back({"hero/arm", 10, 30, 0.5f, 0.1f, {}});
    return hero;
}

inline std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// ---- XML ------------------------------------------------------------------------

// The parent's key frame in force at `time` (the last one past the end).
inline const FrameSpec* frameAt(const MovementBoneSpec& bone, int time)
{
    // The first frame is always taken, and each later frame replaces it while its index is at most
    // time, so for frames in index order the result is the last one started by time, or the first
    // one if time comes before all of them. For body's walk frames at 0 and 10, time 12 gives the
    // frame at 10. An empty list gives nullptr.
    const FrameSpec* found = nullptr;
    for (const FrameSpec& frame : bone.frames) {
        if (!found || frame.index <= time) {
            found = &frame;
        }
    }
    return found;
}

inline std::string toXml(const ArmatureSpec& spec)
{
    // Radians to degrees (180 / pi).
    constexpr double kDegrees = 57.29577951308232;
    std::ostringstream xml;
    // The skeleton, the armature and the animation all take spec.name, so readers find the
    // movements under the armature's name.
    xml << "<?xml version=\"1.0\"?>\n<skeleton name=\"" << spec.name << "\" version=\"1.0\">\n<armatures>\n";
    xml << "<armature name=\"" << spec.name << "\">\n";
    for (const BoneSpec& bone : spec.bones) {
        xml << "  <b name=\"" << bone.name << "\"";
        if (!bone.parent.empty()) {
            xml << " parent=\"" << bone.parent << "\"";
        }
        // The XML bone carries only name, parent and z from the spec; skins and transforms are not
        // written.
        xml << " z=\"" << bone.z << "\" x=\"99\">\n";
        for (const DisplaySpec& display : bone.displays) {
            // The particle display is skipped here, so the head's XML display list holds only its
            // sprite.
            if (display.type == 2) {
                continue; // the XML form has no particle displays
            }
            // An armature display is marked by isArmature="1"; sprites carry just the name.
            xml << "    <d name=\"" << display.name << "\"" << (display.type == 1 ? " isArmature=\"1\"" : "")
                << "/>\n";
        }
        xml << "  </b>\n";
    }
    xml << "</armature>\n</armatures>\n<animations>\n<animation name=\"" << spec.name << "\">\n";
    for (const MovementSpec& movement : spec.movements) {
        xml << "<mov name=\"" << movement.name << "\" dr=\"" << movement.duration << "\" to=\"" << movement.durationTo
            << "\" drTW=\"" << movement.durationTween << "\" lp=\"" << (movement.loop ? 1 : 0) << "\" twE=\""
            << movement.easing << "\">\n";
        for (const MovementBoneSpec& bone : movement.bones) {
            // parent stays null for root bones and for children whose parent has no bone entry in
            // this movement; in either case the frame is written unshifted.
            const MovementBoneSpec* parent = nullptr;
            for (const BoneSpec& b : spec.bones) {
                if (b.name == bone.name && !b.parent.empty()) {
                    for (const MovementBoneSpec& other : movement.bones) {
                        if (other.name == b.parent) {
                            parent = &other;
                        }
                    }
                }
            }
            // e.g. arm's delay 0.25 is written as 1.25; a zero or negative delay is written
            // unchanged.
            xml << "  <b name=\"" << bone.name << "\" dl=\"" << number(bone.delay > 0 ? bone.delay + 1 : bone.delay)
                << "\">\n";
            for (const FrameSpec& f : bone.frames) {
                // A child frame is shifted by the parent's position only; the parent frames here
                // never skew, so no rotation is needed. swing at (3, 4) with body at (0, 0) stays
                // (3, 4) and is written as y="-4".
                float x = f.x, y = f.y;
                if (const FrameSpec* p = parent ? frameAt(*parent, f.index) : nullptr) {
                    x += p->x;
                    y += p->y;
                }
                // y and skewY are negated for the y-down form and skews are turned into degrees:
                // swing's skewX 0.5 becomes 28.6478898.
                xml << "    <f x=\"" << number(x) << "\" y=\"" << number(-y) << "\" kX=\"" << number(f.skewX * kDegrees)
                    << "\" kY=\"" << number(-f.skewY * kDegrees) << "\" cX=\"" << number(f.scaleX) << "\" cY=\""
                    << number(f.scaleY) << "\" dr=\"" << f.duration << "\" dI=\"" << f.displayIndex << "\" z=\"" << f.z
                    << "\" twE=\"" << f.easing << "\" tweenFrame=\"" << (f.tween ? "true" : "false") << "\"";
                // The additive blend is written as the single code the XML form uses for it.
                if (f.additive) {
                    xml << " bd=\"8\"";
                }
                if (!f.event.empty()) {
                    xml << " evt=\"" << f.event << "\"";
                }
                xml << ">";
                // Colour channels are written as given, with every multiplier attribute set to
                // zero.
                if (f.hasColor) {
                    xml << "<colorTransform a=\"" << f.color.a << "\" r=\"" << f.color.r << "\" g=\"" << f.color.g
                        << "\" b=\"" << f.color.b << "\" aM=\"0\" rM=\"0\" gM=\"0\" bM=\"0\"/>";
                }
                xml << "</f>\n";
            }
            xml << "  </b>\n";
        }
        xml << "</mov>\n";
    }
    xml << "</animation>\n</animations>\n<TextureAtlas>\n";
    for (const TextureSpec& texture : spec.textures) {
        // Pivots turn into pixels, with pY measured from the top: texture height 60 and pivotY
        // 0.75 give pY = 15.
        xml << "<SubTexture name=\"" << texture.name << "\" width=\"" << number(texture.width) << "\" height=\""
            << number(texture.height) << "\" pX=\"" << number(texture.pivotX * texture.width) << "\" pY=\""
            << number(texture.height - texture.pivotY * texture.height) << "\">";
        if (!texture.contour.empty()) {
            xml << "<con>";
            for (const auto& vertex : texture.contour) {
                // Contour y is negated like the frame positions, so body's (40, 60) is written as
                // (40, -60).
                xml << "<con_vt x=\"" << number(vertex.first) << "\" y=\"" << number(-vertex.second) << "\"/>";
            }
            xml << "</con>";
        }
        xml << "</SubTexture>\n";
    }
    xml << "</TextureAtlas>\n</skeleton>\n";
    return xml.str();
}

// ---- JSON and its binary tree ------------------------------------------------------

// Members in the order the binary form reads some of them by position.
inline rapidjson::Document toJson(const ArmatureSpec& spec)
{
    // Every value below is built with this document's allocator, so they all live as long as the
    // returned document.
    rapidjson::Document document(rapidjson::kObjectType);
    auto& alloc = document.GetAllocator();
    // Builds a string value that copies the text into the allocator, so temporary strings such as
    // the empty particle name are safe to pass.
    auto text = [&](const std::string& value) { return rapidjson::Value(value.c_str(), alloc); };
    // Writes the shared transform members in a fixed order x, y, z, kX, kY, cX, cY for both bones
    // and frames.
    auto node = [&](rapidjson::Value& object, float x, float y, int z, float skewX, float skewY, float scaleX,
                    float scaleY) {
        object.AddMember("x", x, alloc);
        object.AddMember("y", y, alloc);
        object.AddMember("z", z, alloc);
        object.AddMember("kX", skewX, alloc);
        object.AddMember("kY", skewY, alloc);
        object.AddMember("cX", scaleX, alloc);
        object.AddMember("cY", scaleY, alloc);
    };

    // content_scale comes first because the binary form applies members in stored order, and a
    // scale stored after armature_data would not reach the bones read before it.
    document.AddMember("content_scale", 1.0, alloc);
    rapidjson::Value armatures(rapidjson::kArrayType);
    rapidjson::Value armature(rapidjson::kObjectType);
    // The order __type, version, name is kept because the binary form reads some armature members
    // by position.
    armature.AddMember("__type", "ArmatureData", alloc);
    armature.AddMember("version", spec.version, alloc);
    armature.AddMember("name", text(spec.name), alloc);
    rapidjson::Value bones(rapidjson::kArrayType);
    for (const BoneSpec& bone : spec.bones) {
        rapidjson::Value b(rapidjson::kObjectType);
        b.AddMember("name", text(bone.name), alloc);
        node(b, bone.x, bone.y, bone.z, bone.skewX, bone.skewY, bone.scaleX, bone.scaleY);
        b.AddMember("parent", text(bone.parent), alloc);
        rapidjson::Value displays(rapidjson::kArrayType);
        for (const DisplaySpec& display : bone.displays) {
            rapidjson::Value d(rapidjson::kObjectType);
            // A particle display has an empty name and gives its file under "plist"; display names
            // must come before "displayType", which the binary form expects as member 1.
            d.AddMember("name", text(display.type == 2 ? "" : display.name), alloc);
            d.AddMember("displayType", display.type, alloc);
            if (display.type == 0) {
                rapidjson::Value skins(rapidjson::kArrayType);
                rapidjson::Value skin(rapidjson::kObjectType);
                skin.AddMember("x", display.skin.x, alloc);
                skin.AddMember("y", display.skin.y, alloc);
                skin.AddMember("cX", display.skin.scaleX, alloc);
                skin.AddMember("cY", display.skin.scaleY, alloc);
                skin.AddMember("kX", display.skin.skewX, alloc);
                skin.AddMember("kY", display.skin.skewY, alloc);
                skins.PushBack(skin, alloc);
                d.AddMember("skin_data", skins, alloc);
            } else if (display.type == 2) {
                d.AddMember("plist", text(display.name), alloc);
            }
            displays.PushBack(d, alloc);
        }
        b.AddMember("display_data", displays, alloc);
        bones.PushBack(b, alloc);
    }
    armature.AddMember("bone_data", bones, alloc);
    armatures.PushBack(armature, alloc);
    document.AddMember("armature_data", armatures, alloc);

    rapidjson::Value animations(rapidjson::kArrayType);
    rapidjson::Value animation(rapidjson::kObjectType);
    animation.AddMember("name", text(spec.name), alloc);
    rapidjson::Value movements(rapidjson::kArrayType);
    for (const MovementSpec& movement : spec.movements) {
        rapidjson::Value m(rapidjson::kObjectType);
        m.AddMember("name", text(movement.name), alloc);
        m.AddMember("dr", movement.duration, alloc);
        // lp is written as a boolean, not XML's 1/0.
        m.AddMember("lp", movement.loop, alloc);
        m.AddMember("to", movement.durationTo, alloc);
        m.AddMember("drTW", movement.durationTween, alloc);
        m.AddMember("twE", movement.easing, alloc);
        rapidjson::Value movementBones(rapidjson::kArrayType);
        for (const MovementBoneSpec& bone : movement.bones) {
            rapidjson::Value mb(rapidjson::kObjectType);
            mb.AddMember("name", text(bone.name), alloc);
            // The delay is stored unchanged here, unlike the +1 in the XML form.
            mb.AddMember("dl", bone.delay, alloc);
            rapidjson::Value frames(rapidjson::kArrayType);
            for (const FrameSpec& f : bone.frames) {
                rapidjson::Value frame(rapidjson::kObjectType);
                node(frame, f.x, f.y, f.z, f.skewX, f.skewY, f.scaleX, f.scaleY);
                if (f.hasColor) {
                    rapidjson::Value color(rapidjson::kObjectType);
                    color.AddMember("a", f.color.a, alloc);
                    color.AddMember("r", f.color.r, alloc);
                    color.AddMember("g", f.color.g, alloc);
                    color.AddMember("b", f.color.b, alloc);
                    frame.AddMember("color", color, alloc);
                }
                frame.AddMember("dI", f.displayIndex, alloc);
                frame.AddMember("twE", f.easing, alloc);
                frame.AddMember("tweenFrame", f.tween, alloc);
                // Both "fi" and "dr" are written; the reader's version decides which one times the
                // frames.
                frame.AddMember("fi", f.index, alloc);
                frame.AddMember("dr", f.duration, alloc);
                // The additive blend is written as a pair of numeric GL factors; frames without it
                // leave both members out.
                if (f.additive) {
                    frame.AddMember("bd_src", 770, alloc);
                    frame.AddMember("bd_dst", 1, alloc);
                }
                if (!f.event.empty()) {
                    frame.AddMember("evt", text(f.event), alloc);
                }
                // "twEP" appears only for frames with parameters, so only swing carries it.
                if (!f.easingParams.empty()) {
                    rapidjson::Value params(rapidjson::kArrayType);
                    for (float p : f.easingParams) {
                        params.PushBack(p, alloc);
                    }
                    frame.AddMember("twEP", params, alloc);
                }
                frames.PushBack(frame, alloc);
            }
            mb.AddMember("frame_data", frames, alloc);
            movementBones.PushBack(mb, alloc);
        }
        m.AddMember("mov_bone_data", movementBones, alloc);
        movements.PushBack(m, alloc);
    }
    animation.AddMember("mov_data", movements, alloc);
    animations.PushBack(animation, alloc);
    document.AddMember("animation_data", animations, alloc);

    rapidjson::Value textures(rapidjson::kArrayType);
    for (const TextureSpec& texture : spec.textures) {
        rapidjson::Value t(rapidjson::kObjectType);
        t.AddMember("name", text(texture.name), alloc);
        t.AddMember("width", texture.width, alloc);
        t.AddMember("height", texture.height, alloc);
        t.AddMember("pX", texture.pivotX, alloc);
        t.AddMember("pY", texture.pivotY, alloc);
        rapidjson::Value contours(rapidjson::kArrayType);
        if (!texture.contour.empty()) {
            rapidjson::Value contour(rapidjson::kObjectType);
            rapidjson::Value vertices(rapidjson::kArrayType);
            // Vertices are written last to first; the JSON and binary readers store them in
            // reverse, so the spec's order comes back.
            for (auto v = texture.contour.rbegin(); v != texture.contour.rend(); ++v) {
                rapidjson::Value vertex(rapidjson::kObjectType);
                vertex.AddMember("x", v->first, alloc);
                vertex.AddMember("y", v->second, alloc);
                vertices.PushBack(vertex, alloc);
            }
            contour.AddMember("vertex", vertices, alloc);
            contours.PushBack(contour, alloc);
        }
        t.AddMember("contour_data", contours, alloc);
        textures.PushBack(t, alloc);
    }
    document.AddMember("texture_data", textures, alloc);

    rapidjson::Value sheets(rapidjson::kArrayType);
    // An empty sheet leaves "config_file_path" as an empty array rather than leaving it out.
    if (!spec.sheet.empty()) {
        sheets.PushBack(text(spec.sheet), alloc);
    }
    document.AddMember("config_file_path", sheets, alloc);
    return document;
}

// Compact output, with no whitespace between members.
inline std::string jsonText(const rapidjson::Value& value)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

inline std::string toJsonText(const ArmatureSpec& spec)
{
    return jsonText(toJson(spec));
}

// The binary form is the same document toJson builds, so it agrees with toJsonText member for
// member; the bytes are copied into a std::string, which serves only as a byte container.
inline std::string toBinary(const ArmatureSpec& spec, bool compress = false)
{
    CsbTreeWriter writer;
    const std::vector<uint8_t> bytes = writer.write(toJson(spec), compress);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace editor::test
