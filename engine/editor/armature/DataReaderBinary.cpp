// The binary tree form of armature data (".csb"): the JSON export stored as
// a tree of nodes (CsbTreeLoader). Keys mean what they mean in the JSON
// form; numbers are read from the nodes' texts, a key that is present always
// sets its field and an absent one leaves the record's default. Armatures,
// displays and contour vertices are read by member position, and an object
// too short for the position read is skipped. A member that should be an
// array and is not reads as an empty one.

#include "engine/core/Log.h"
#include "engine/core/Utils.h"
#include "engine/editor/CsbTreeLoader.h"
#include "engine/editor/XmlValues.h"
#include "engine/editor/armature/ArmatureDataManager.h"
#include "engine/editor/armature/DataReaderDetail.h"
#include "engine/editor/armature/DataReaderHelper.h"
#include "engine/editor/armature/ExportDecoder.h"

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

// One node of a bound tree, as the shared decoders read it.
class TreeSource {
public:
    // A texture without a pivot member keeps the record's 0.5.
    static constexpr float kAbsentPivot = 0.5f;

    TreeSource(const CsbTreeLoader& loader, const CsbTreeNode* node) : _loader(&loader), _node(node) {}

    int type() const { return _node->getType(_loader); }
    const char* key() const { return _node->getName(_loader); }
    const char* value() const { return _node->getValue(_loader); }
    bool isKey(const char* name) const { return std::strcmp(key(), name) == 0; }
    int childCount() const { return _node->getChildNum(); }
    // Member or element `index`; the caller keeps it below childCount().
    TreeSource child(int index) const { return TreeSource(*_loader, _node->getChildArray(_loader) + index); }

    float asNumber() const { return static_cast<float>(e2d::utils::atof(value())); }
    int asInteger() const { return xml::toInt(value()); }

    float number(const char* key, float absent) const
    {
        const CsbTreeNode* found = member(key);
        return found ? TreeSource(*_loader, found).asNumber() : absent;
    }
    int integer(const char* key, int absent) const
    {
        const CsbTreeNode* found = member(key);
        return found ? TreeSource(*_loader, found).asInteger() : absent;
    }
    // "1" is true, any other text false.
    bool flag(const char* key, bool absent) const
    {
        const CsbTreeNode* found = member(key);
        return found ? std::strcmp(found->getValue(_loader), "1") == 0 : absent;
    }
    std::string text(const char* key) const
    {
        const CsbTreeNode* found = member(key);
        return found ? found->getValue(_loader) : "";
    }
    // Calls `visit` with each element of an array; nothing for other values.
    template <class Visit>
    void forEachElement(Visit visit) const
    {
        if (type() == kCsbTreeArray) {
            for (int i = 0; i < childCount(); ++i) {
                visit(child(i));
            }
        }
    }
    template <class Visit>
    void forEach(const char* key, Visit visit) const
    {
        if (const CsbTreeNode* found = member(key)) {
            TreeSource(*_loader, found).forEachElement(visit);
        }
    }
    // Calls `visit` with each member of an object, in stored order.
    template <class Visit>
    void forEachMember(Visit visit) const
    {
        if (type() == kCsbTreeObject) {
            for (int i = 0; i < childCount(); ++i) {
                visit(child(i));
            }
        }
    }

    // From 1.1 on the "color" member, before it member 0: a, r, g, b by
    // position from an object of exactly four members.
    void readColor(BaseData& node, const DataReadContext& context) const
    {
        const CsbTreeNode* color = nullptr;
        if (context.armatureVersion >= kVersionColorMember) {
            color = member("color");
        } else if (childCount() > 0 && child(0).childCount() > 0) {
            color = _node->getChildArray(_loader);
        }
        if (!color) {
            return;
        }
        const TreeSource source(*_loader, color);
        if (source.type() == kCsbTreeObject && source.childCount() == kColorMembers) {
            node.a = source.child(0).asInteger();
            node.r = source.child(1).asInteger();
            node.g = source.child(2).asInteger();
            node.b = source.child(3).asInteger();
        }
        node.useColorInfo = true;
    }

    // Member 1 must be "displayType"; the name is member 0 and a sprite's
    // skin the first element of member 2.
    DisplayData* decodeDisplay(const DataReadContext& context) const
    {
        if (type() != kCsbTreeObject || childCount() <= kDisplayTypeMember ||
            !child(kDisplayTypeMember).isKey("displayType")) {
            return nullptr;
        }
        const TreeSource* skin = nullptr;
        TreeSource firstSkin = *this;
        if (childCount() > kDisplaySkinMember) {
            const TreeSource skins = child(kDisplaySkinMember);
            if (skins.type() == kCsbTreeArray && skins.childCount() > 0) {
                firstSkin = skins.child(0);
                skin = &firstSkin;
            }
        }
        // Unlike the JSON form, a skin without skews reads as 0.
        return detail::makeDisplay(*this, child(kDisplayTypeMember).asInteger(), child(kDisplayNameMember).value(),
                                   skin, 0.0f, context);
    }

    float movementScale() const { return number("sc", 1.0f); }

    // The "vertex" array's elements last to first, x and y by position;
    // elements of fewer than two members are skipped.
    void readVertices(ContourData& contour) const
    {
        const CsbTreeNode* vertices = member("vertex");
        if (!vertices) {
            return;
        }
        const TreeSource list(*_loader, vertices);
        if (list.type() != kCsbTreeArray) {
            return;
        }
        for (int i = list.childCount() - 1; i >= 0; --i) {
            const TreeSource vertex = list.child(i);
            if (vertex.childCount() >= 2) {
                contour.addVertex(e2d::Vec2(vertex.child(0).asNumber(), vertex.child(1).asNumber()));
            }
        }
    }

private:
    // The first member of an object stored under the key, or null.
    const CsbTreeNode* member(const char* name) const
    {
        if (type() != kCsbTreeObject) {
            return nullptr;
        }
        const CsbTreeNode* members = _node->getChildArray(_loader);
        for (int i = 0; i < childCount(); ++i) {
            if (std::strcmp(members[i].getName(_loader), name) == 0) {
                return members + i;
            }
        }
        return nullptr;
    }

    const CsbTreeLoader* _loader;
    const CsbTreeNode* _node;
};

ArmatureData* decodeArmature(const TreeSource& object, DataReadContext& context)
{
    if (object.type() != kCsbTreeObject || object.childCount() <= kArmatureBonesMember) {
        e2d::log("Armature data %s: an armature of %d members is skipped", context.filename.c_str(),
                 object.childCount());
        return nullptr;
    }
    auto* armature = new (std::nothrow) ArmatureData();
    if (!armature) {
        return nullptr;
    }
    armature->init();
    armature->dataVersion = object.child(kArmatureVersionMember).asNumber();
    context.armatureVersion = armature->dataVersion;
    armature->name = object.child(kArmatureNameMember).value();
    object.child(kArmatureBonesMember).forEachElement([&](const TreeSource& element) {
        if (BoneData* bone = detail::decodeBone(element, context)) {
            armature->addBoneData(bone);
            bone->release();
        }
    });
    return armature;
}

} // namespace

void DataReaderHelper::decodeBinaryData(const char* bytes, size_t size, DataReadContext& context)
{
    CsbTreeLoader loader;
    if (!loader.readBinaryBuffer(bytes, size, kMaxDataFileBytes)) {
        e2d::log("Armature data %s: not a binary data tree", context.filename.c_str());
        return;
    }
    const TreeSource root(loader, loader.getRootNode());
    if (root.type() != kCsbTreeObject) {
        e2d::log("Armature data %s: the tree's root is not an object", context.filename.c_str());
        return;
    }

    // Members in stored order: a content scale applies to what follows it.
    context.contentScale = 1.0f;
    root.forEachMember([&](const TreeSource& member) {
        if (member.isKey("content_scale")) {
            context.contentScale = member.asNumber();
        } else if (member.isKey("armature_data")) {
            member.forEachElement([&](const TreeSource& element) {
                detail::registerArmature(decodeArmature(element, context), context);
            });
        } else if (member.isKey("animation_data")) {
            member.forEachElement([&](const TreeSource& element) {
                detail::registerAnimation(detail::decodeAnimation(element, context), context);
            });
        } else if (member.isKey("texture_data")) {
            member.forEachElement(
                [&](const TreeSource& element) { detail::registerTexture(detail::decodeTexture(element), context); });
        }
    });

    if (!ArmatureDataManager::getInstance()->isAutoLoadSpriteFile()) {
        return;
    }
    root.forEachMember([&](const TreeSource& member) {
        if (member.isKey("config_file_path")) {
            member.forEachElement([&](const TreeSource& element) {
                const std::string name = detail::sheetBaseName(element.value());
                ArmatureDataManager::getInstance()->addSpriteFrameFromFile(context.baseFilePath + name + ".plist",
                                                                           context.baseFilePath + name + ".png",
                                                                           context.filename);
            });
        }
    });
}

} // namespace editor
