// The binary tree form of armature data (".csb"): the JSON export stored as
// a tree of nodes (CsbTreeLoader). Keys mean what they mean in the JSON
// form; numbers are read from the nodes' texts. Most objects are searched by
// key; armatures, displays and contour vertices are read by member position,
// and an object too short for the position read is skipped. A member that
// should be an array and is not reads as an empty one.

#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/editor/CsbTreeLoader.h"
#include "engine/editor/XmlValues.h"
#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/editor/armature/DataReaderDetail.h"
#include "engine/editor/armature/DataReaderHelper.h"

#include <cstring>
#include <new>

namespace editor {
namespace {

// Positions of the members read by position.
constexpr int kArmatureVersionMember = 1;
constexpr int kArmatureNameMember = 2;
constexpr int kArmatureBonesMember = 3;
constexpr int kDisplayNameMember = 0;
constexpr int kDisplayTypeMember = 1;
constexpr int kDisplaySkinMember = 2;
// Members of a colour object: a, r, g, b.
constexpr int kColorMembers = 4;

// One node of a bound tree, with the loader its reads need.
class TreeNode {
public:
    TreeNode(const CsbTreeLoader& loader, const CocoNode* node) : _loader(&loader), _node(node) {}

    int type() const { return _node->getType(_loader); }
    const char* key() const { return _node->getName(_loader); }
    const char* text() const { return _node->getValue(_loader); }
    bool isKey(const char* name) const { return std::strcmp(key(), name) == 0; }
    int childCount() const { return _node->getChildNum(); }
    // Member or element `index`; the caller keeps it below childCount().
    TreeNode child(int index) const { return TreeNode(*_loader, _node->getChildArray(_loader) + index); }

    float asFloat() const { return static_cast<float>(e2d::utils::atof(text())); }
    int asInt() const { return xml::toInt(text()); }
    std::string asString() const { return text(); }
    // "1" is true, any other text false.
    bool asFlag() const { return std::strcmp(text(), "1") == 0; }

    // Calls `read` with each member of an object.
    template <class Read>
    void forEachMember(Read read) const
    {
        if (type() == kCocoObject) {
            for (int i = 0; i < childCount(); ++i) {
                read(child(i));
            }
        }
    }
    // Calls `read` with each element of an array; nothing for other values.
    template <class Read>
    void forEachElement(Read read) const
    {
        if (type() == kCocoArray) {
            for (int i = 0; i < childCount(); ++i) {
                read(child(i));
            }
        }
    }

private:
    const CsbTreeLoader* _loader;
    const CocoNode* _node;
};

// The a, r, g, b texts of a colour object of exactly four members.
void readColorObject(const TreeNode& color, BaseData& node)
{
    if (color.type() == kCocoObject && color.childCount() == kColorMembers) {
        node.a = color.child(0).asInt();
        node.r = color.child(1).asInt();
        node.g = color.child(2).asInt();
        node.b = color.child(3).asInt();
    }
}

void decodeNode(BaseData& node, const TreeNode& object, const DataReadContext& context)
{
    object.forEachMember([&](const TreeNode& member) {
        if (member.isKey("x")) {
            node.x = member.asFloat() * context.contentScale;
        } else if (member.isKey("y")) {
            node.y = member.asFloat() * context.contentScale;
        } else if (member.isKey("z")) {
            node.zOrder = member.asInt();
        } else if (member.isKey("kX")) {
            node.skewX = member.asFloat();
        } else if (member.isKey("kY")) {
            node.skewY = member.asFloat();
        } else if (member.isKey("cX")) {
            node.scaleX = member.asFloat();
        } else if (member.isKey("cY")) {
            node.scaleY = member.asFloat();
        } else if (member.isKey("color") && context.armatureVersion >= kVersionColorMember) {
            readColorObject(member, node);
            node.useColorInfo = true;
        }
    });
    if (context.armatureVersion < kVersionColorMember && object.childCount() > 0) {
        const TreeNode first = object.child(0);
        if (first.childCount() > 0) {
            readColorObject(first, node);
            node.useColorInfo = true;
        }
    }
}

DisplayData* decodeDisplay(const TreeNode& object, const DataReadContext& context)
{
    if (object.type() != kCocoObject || object.childCount() <= kDisplayTypeMember ||
        !object.child(kDisplayTypeMember).isKey("displayType")) {
        return nullptr;
    }
    const int type = object.child(kDisplayTypeMember).asInt();
    DisplayData* display = nullptr;
    switch (type) {
    case kDisplaySprite: {
        auto* sprite = new (std::nothrow) SpriteDisplayData();
        if (!sprite) {
            return nullptr;
        }
        sprite->displayName = object.child(kDisplayNameMember).asString();
        if (object.childCount() > kDisplaySkinMember) {
            const TreeNode skins = object.child(kDisplaySkinMember);
            if (skins.type() == kCocoArray && skins.childCount() > 0) {
                BaseData& skin = sprite->skinData;
                skins.child(0).forEachMember([&](const TreeNode& member) {
                    if (member.isKey("x")) {
                        skin.x = member.asFloat() * context.contentScale;
                    } else if (member.isKey("y")) {
                        skin.y = member.asFloat() * context.contentScale;
                    } else if (member.isKey("cX")) {
                        skin.scaleX = member.asFloat();
                    } else if (member.isKey("cY")) {
                        skin.scaleY = member.asFloat();
                    } else if (member.isKey("kX")) {
                        skin.skewX = member.asFloat();
                    } else if (member.isKey("kY")) {
                        skin.skewY = member.asFloat();
                    }
                });
            }
        }
        display = sprite;
        break;
    }
    case kDisplayArmature:
        display = new (std::nothrow) ArmatureDisplayData();
        if (display) {
            display->displayName = object.child(kDisplayNameMember).asString();
        }
        break;
    case kDisplayParticle:
        display = new (std::nothrow) ParticleDisplayData();
        if (display) {
            object.forEachMember([&](const TreeNode& member) {
                if (member.isKey("plist")) {
                    display->displayName = context.baseFilePath + member.asString();
                }
            });
        }
        break;
    default:
        display = new (std::nothrow) SpriteDisplayData();
        break;
    }
    if (display) {
        display->displayType = type;
    }
    return display;
}

BoneData* decodeBone(const TreeNode& object, const DataReadContext& context)
{
    auto* bone = new (std::nothrow) BoneData();
    if (!bone) {
        return nullptr;
    }
    bone->init();
    decodeNode(*bone, object, context);
    object.forEachMember([&](const TreeNode& member) {
        if (member.isKey("name")) {
            bone->name = member.asString();
        } else if (member.isKey("parent")) {
            bone->parentName = member.asString();
        } else if (member.isKey("display_data")) {
            member.forEachElement([&](const TreeNode& element) {
                if (DisplayData* display = decodeDisplay(element, context)) {
                    bone->addDisplayData(display);
                    display->release();
                }
            });
        }
    });
    return bone;
}

ArmatureData* decodeArmature(const TreeNode& object, DataReadContext& context)
{
    if (object.type() != kCocoObject || object.childCount() <= kArmatureBonesMember) {
        e2d::log("Armature data %s: an armature of %d members is skipped", context.filename.c_str(),
                 object.childCount());
        return nullptr;
    }
    auto* armature = new (std::nothrow) ArmatureData();
    if (!armature) {
        return nullptr;
    }
    armature->init();
    armature->dataVersion = object.child(kArmatureVersionMember).asFloat();
    context.armatureVersion = armature->dataVersion;
    armature->name = object.child(kArmatureNameMember).asString();
    object.child(kArmatureBonesMember).forEachElement([&](const TreeNode& element) {
        if (BoneData* bone = decodeBone(element, context)) {
            armature->addBoneData(bone);
            bone->release();
        }
    });
    return armature;
}

FrameData* decodeFrame(const TreeNode& object, const DataReadContext& context)
{
    auto* frame = new (std::nothrow) FrameData();
    if (!frame) {
        return nullptr;
    }
    decodeNode(*frame, object, context);
    const bool durations = context.armatureVersion < kVersionOffsetTransforms;
    object.forEachMember([&](const TreeNode& member) {
        if (member.isKey("twE")) {
            frame->tweenEasing = member.asInt();
        } else if (member.isKey("dI")) {
            frame->displayIndex = member.asInt();
        } else if (member.isKey("bd_src")) {
            frame->blendFunc.src = static_cast<GLenum>(member.asInt());
        } else if (member.isKey("bd_dst")) {
            frame->blendFunc.dst = static_cast<GLenum>(member.asInt());
        } else if (member.isKey("tweenFrame")) {
            frame->tweenEnabled = member.asFlag();
        } else if (member.isKey("evt")) {
            frame->eventName = member.asString();
        } else if (member.isKey("dr") && durations) {
            frame->duration = member.asInt();
        } else if (member.isKey("fi") && !durations) {
            frame->frameIndex = member.asInt();
        } else if (member.isKey("twEP")) {
            member.forEachElement([&](const TreeNode& element) { frame->easingParams.push_back(element.asFloat()); });
        }
    });
    return frame;
}

MovementBoneData* decodeMovementBone(const TreeNode& object, const DataReadContext& context)
{
    auto* bone = new (std::nothrow) MovementBoneData();
    if (!bone) {
        return nullptr;
    }
    bone->init();
    object.forEachMember([&](const TreeNode& member) {
        if (member.isKey("name")) {
            bone->name = member.asString();
        } else if (member.isKey("dl")) {
            bone->delay = member.asFloat();
        } else if (member.isKey("frame_data")) {
            member.forEachElement([&](const TreeNode& element) {
                if (FrameData* frame = decodeFrame(element, context)) {
                    detail::appendKeyFrame(bone, frame, context.armatureVersion);
                }
            });
        }
    });
    detail::finishKeyFrames(bone, context.armatureVersion < kVersionRotationRange,
                            context.armatureVersion < kVersionOffsetTransforms);
    return bone;
}

MovementData* decodeMovement(const TreeNode& object, const DataReadContext& context)
{
    auto* movement = new (std::nothrow) MovementData();
    if (!movement) {
        return nullptr;
    }
    object.forEachMember([&](const TreeNode& member) {
        if (member.isKey("name")) {
            movement->name = member.asString();
        } else if (member.isKey("lp")) {
            movement->loop = member.asFlag();
        } else if (member.isKey("drTW")) {
            movement->durationTween = member.asInt();
        } else if (member.isKey("to")) {
            movement->durationTo = member.asInt();
        } else if (member.isKey("dr")) {
            movement->duration = member.asInt();
        } else if (member.isKey("sc")) {
            movement->scale = member.asFloat();
        } else if (member.isKey("twE")) {
            movement->tweenEasing = member.asInt();
        } else if (member.isKey("mov_bone_data")) {
            member.forEachElement([&](const TreeNode& element) {
                if (MovementBoneData* bone = decodeMovementBone(element, context)) {
                    movement->addMovementBoneData(bone);
                    bone->release();
                }
            });
        }
    });
    return movement;
}

AnimationData* decodeAnimation(const TreeNode& object, const DataReadContext& context)
{
    auto* animation = new (std::nothrow) AnimationData();
    if (!animation) {
        return nullptr;
    }
    object.forEachMember([&](const TreeNode& member) {
        if (member.isKey("name")) {
            animation->name = member.asString();
        } else if (member.isKey("mov_data")) {
            member.forEachElement([&](const TreeNode& element) {
                if (MovementData* movement = decodeMovement(element, context)) {
                    animation->addMovement(movement);
                    movement->release();
                }
            });
        }
    });
    return animation;
}

ContourData* decodeContour(const TreeNode& object)
{
    auto* contour = new (std::nothrow) ContourData();
    if (!contour) {
        return nullptr;
    }
    contour->init();
    if (object.type() != kCocoObject) {
        return contour;
    }
    // The first "vertex" member: its elements last to first, x and y by position.
    for (int i = 0; i < object.childCount(); ++i) {
        const TreeNode member = object.child(i);
        if (!member.isKey("vertex")) {
            continue;
        }
        if (member.type() == kCocoArray) {
            for (int v = member.childCount() - 1; v >= 0; --v) {
                const TreeNode vertex = member.child(v);
                if (vertex.childCount() >= 2) {
                    contour->addVertex(e2d::Vec2(vertex.child(0).asFloat(), vertex.child(1).asFloat()));
                }
            }
        }
        break;
    }
    return contour;
}

TextureData* decodeTexture(const TreeNode& object)
{
    auto* texture = new (std::nothrow) TextureData();
    if (!texture) {
        return nullptr;
    }
    texture->init();
    object.forEachMember([&](const TreeNode& member) {
        if (member.isKey("name")) {
            texture->name = member.asString();
        } else if (member.isKey("width")) {
            texture->width = member.asFloat();
        } else if (member.isKey("height")) {
            texture->height = member.asFloat();
        } else if (member.isKey("pX")) {
            texture->pivotX = member.asFloat();
        } else if (member.isKey("pY")) {
            texture->pivotY = member.asFloat();
        } else if (member.isKey("contour_data")) {
            member.forEachElement([&](const TreeNode& element) {
                if (ContourData* contour = decodeContour(element)) {
                    texture->addContourData(contour);
                    contour->release();
                }
            });
        }
    });
    return texture;
}

} // namespace

void DataReaderHelper::decodeBinaryData(const char* bytes, size_t size, DataReadContext& context)
{
    CsbTreeLoader loader;
    if (!loader.readBinaryBuffer(bytes, size)) {
        e2d::log("Armature data %s: not a binary data tree", context.filename.c_str());
        return;
    }
    const TreeNode root(loader, loader.getRootNode());
    if (root.type() != kCocoObject) {
        e2d::log("Armature data %s: the tree's root is not an object", context.filename.c_str());
        return;
    }

    // Members in stored order: a content scale applies to what follows it.
    context.contentScale = 1.0f;
    root.forEachMember([&](const TreeNode& member) {
        if (member.isKey("content_scale")) {
            context.contentScale = member.asFloat();
        } else if (member.isKey("armature_data")) {
            member.forEachElement([&](const TreeNode& element) {
                detail::registerArmature(decodeArmature(element, context), context);
            });
        } else if (member.isKey("animation_data")) {
            member.forEachElement([&](const TreeNode& element) {
                detail::registerAnimation(decodeAnimation(element, context), context);
            });
        } else if (member.isKey("texture_data")) {
            member.forEachElement(
                [&](const TreeNode& element) { detail::registerTexture(decodeTexture(element), context); });
        }
    });

    if (!ArmatureDataManager::getInstance()->isAutoLoadSpriteFile()) {
        return;
    }
    root.forEachMember([&](const TreeNode& member) {
        if (member.isKey("config_file_path")) {
            member.forEachElement([&](const TreeNode& element) {
                const std::string name = detail::sheetBaseName(element.asString());
                ArmatureDataManager::getInstance()->addSpriteFrameFromFile(context.baseFilePath + name + ".plist",
                                                                           context.baseFilePath + name + ".png",
                                                                           context.filename);
            });
        }
    });
}

} // namespace editor
