/*
 * Keeps one bone's list of decorative displays and decides whose node is shown. init stores the
 * bone and builds one decorative display per display record through DisplayBuilder.
 * changeDisplayWithIndex maps an index to a display and hands it to setCurrentDecorativeDisplay.
 * That method swaps the retained render node, moves the active collider, links a nested armature
 * to the bone, and copies the bone's colour and opacity and the stored visibility. The hit tests
 * and the bounding box read only the shown node.
 */
#include "engine/editor/armature/DisplayManager.h"

#include "engine/core/Log.h"
#include "engine/editor/armature/Armature.h"
#include "engine/editor/armature/Bone.h"
#include "engine/editor/armature/ColliderDetector.h"
#include "engine/editor/armature/DisplayBuilder.h"
#include "engine/editor/armature/Skin.h"
#include "engine/scene/ParticleSystemQuad.h"

#include <new>

namespace editor {

// ---- DecorativeDisplay ----------------------------------------------------------

DecorativeDisplay* DecorativeDisplay::create()
{
    // The header promises null when memory runs out, and initDisplayList skips a null result.
    return e2d::initAndAutorelease(new (std::nothrow) DecorativeDisplay());
}

DecorativeDisplay::~DecorativeDisplay()
{
    // These drop the references the three setters took; each member stays null until its setter
    // runs.
    E2D_SAFE_RELEASE(_displayData);
    E2D_SAFE_RELEASE(_display);
    E2D_SAFE_RELEASE(_colliderDetector);
}

void DecorativeDisplay::setDisplay(e2d::Node* display)
{
    e2d::replaceRetained(_display, display);
}

void DecorativeDisplay::setDisplayData(DisplayData* data)
{
    e2d::replaceRetained(_displayData, data);
}

void DecorativeDisplay::setColliderDetector(ColliderDetector* detector)
{
    e2d::replaceRetained(_colliderDetector, detector);
}

// ---- DisplayManager -------------------------------------------------------------

DisplayManager::~DisplayManager()
{
    // Displays someone else still holds must not point back at the bone.
    for (DecorativeDisplay* display : _decorativeDisplays) {
        // Only a nested armature still parented to this bone is unlinked, so one that was moved to
        // another bone keeps its parent. A skin's bone pointer is cleared in every case, because
        // neither the skin nor the manager retains the bone.
        if (auto* armature = dynamic_cast<Armature*>(display->getDisplay())) {
            if (armature->getParentBone() == _bone) {
                armature->setParentBone(nullptr);
            }
        } else if (auto* skin = dynamic_cast<Skin*>(display->getDisplay())) {
            skin->setBone(nullptr);
        }
    }
    // Clearing the vector drops the manager's reference to each decorative display before the
    // shown node is detached.
    _decorativeDisplays.clear();
    // The shown node carries the extra reference that setCurrentDecorativeDisplay took. It is
    // detached from its parent first, and then that reference is given back.
    if (_displayRenderNode) {
        _displayRenderNode->removeFromParentAndCleanup(true);
        if (_displayRenderNode->getReferenceCount() > 0) {
            _displayRenderNode->release();
        }
        _displayRenderNode = nullptr;
    }
}

bool DisplayManager::init(Bone* bone)
{
    _bone = bone;
    // A null bone yields an empty display list, and init reports success in every case.
    initDisplayList(bone ? bone->getBoneData() : nullptr);
    return true;
}

void DisplayManager::initDisplayList(BoneData* boneData)
{
    // Existing displays are dropped first, so a second call replaces the list rather than
    // appending to it.
    _decorativeDisplays.clear();
    if (!boneData) {
        return;
    }
    for (DisplayData* data : boneData->displayDataList) {
        DecorativeDisplay* decorativeDisplay = DecorativeDisplay::create();
        // A display that could not be allocated is skipped, so every later entry's index moves
        // down by one relative to the bone data's order.
        if (!decorativeDisplay) {
            continue;
        }
        decorativeDisplay->setDisplayData(data);
        // The data is attached before building because createDisplay chooses the node type from
        // the display's data.
        DisplayBuilder::createDisplay(_bone, decorativeDisplay);
        _decorativeDisplays.pushBack(decorativeDisplay);
    }
}

void DisplayManager::changeDisplayWithIndex(int index, bool force)
{
    // The force flag is stored even when the index turns out to be unchanged or invalid.
    _forceChangeDisplay = force;
    // For example, with three displays, index 3 becomes -1. A negative index passes this check and
    // reaches the hide path below. The log appears only while something is shown, so repeated bad
    // indices stay quiet.
    if (index >= _decorativeDisplays.size()) {
        // An index no display answers to shows nothing.
        if (_displayIndex >= 0) {
            e2d::log("Bone '%s': display %d does not exist; showing none", _bone ? _bone->getName().c_str() : "",
                     index);
        }
        index = -1;
    }
    // Selecting the shown index again does nothing, so a key frame that repeats the index does not
    // restart a particle system.
    if (index == _displayIndex) {
        return;
    }
    _displayIndex = index;
    if (index >= 0) {
        setCurrentDecorativeDisplay(_decorativeDisplays.at(index));
    } else if (_displayRenderNode) {
        // Hiding detaches the node at once; if nothing is shown, the current display is left as it
        // is.
        _displayRenderNode->removeFromParentAndCleanup(true);
        setCurrentDecorativeDisplay(nullptr);
    }
}

void DisplayManager::setCurrentDecorativeDisplay(DecorativeDisplay* decorativeDisplay)
{
    // Only the shown display's collider is active: the old one is switched off before the new one
    // is switched on.
    if (_currentDecorativeDisplay && _currentDecorativeDisplay->getColliderDetector()) {
        _currentDecorativeDisplay->getColliderDetector()->setActive(false);
    }
    _currentDecorativeDisplay = decorativeDisplay;
    if (_currentDecorativeDisplay && _currentDecorativeDisplay->getColliderDetector()) {
        _currentDecorativeDisplay->getColliderDetector()->setActive(true);
    }

    e2d::Node* displayRenderNode = decorativeDisplay ? decorativeDisplay->getDisplay() : nullptr;
    // The previous node is unlinked from the bone as its child armature, detached, and given back
    // the reference taken when it was shown.
    if (_displayRenderNode) {
        if (_bone && dynamic_cast<Armature*>(_displayRenderNode)) {
            _bone->setChildArmature(nullptr);
        }
        _displayRenderNode->removeFromParentAndCleanup(true);
        _displayRenderNode->release();
    }
    _displayRenderNode = displayRenderNode;

    // A null display, or one without a node, leaves nothing shown and takes no reference.
    if (!_displayRenderNode) {
        _displayRenderNodeType = kDisplayNone;
        return;
    }
    if (auto* armature = dynamic_cast<Armature*>(_displayRenderNode)) {
        if (_bone) {
            _bone->setChildArmature(armature);
        }
        // The link runs both ways. The bone treats the armature as its child armature, and the
        // armature reports the bone as its parent, which the destructor checks before unlinking.
        armature->setParentBone(_bone);
    } else if (auto* particles = dynamic_cast<e2d::ParticleSystemQuad*>(_displayRenderNode)) {
        // A particle system restarts each time it becomes the shown display.
        particles->resetSystem();
    }
    if (_bone) {
        _displayRenderNode->setColor(_bone->getDisplayedColor());
        _displayRenderNode->setOpacity(_bone->getDisplayedOpacity());
    }
    // This reference is the one released when the node is replaced or the manager is destroyed.
    // The visibility stored by setVisible carries over to each newly shown node.
    _displayRenderNode->retain();
    _displayRenderNode->setVisible(_visible);
    if (_bone) {
        // The node takes the bone's transform at the bone's next update, even
        // when the bone itself has not moved.
        _bone->setTransformDirty(true);
    }
    // The current display is non-null here, because the node came from it.
    const DisplayData* data = _currentDecorativeDisplay->getDisplayData();
    _displayRenderNodeType = data ? data->displayType : kDisplayNone;
}

DecorativeDisplay* DisplayManager::getDecorativeDisplayByIndex(int index) const
{
    return index >= 0 && index < _decorativeDisplays.size() ? _decorativeDisplays.at(index) : nullptr;
}

void DisplayManager::setVisible(bool visible)
{
    // Without a shown node the flag is not stored either, so the next shown node gets the earlier
    // value.
    if (!_displayRenderNode) {
        return;
    }
    _visible = visible;
    _displayRenderNode->setVisible(visible);
}

e2d::Rect DisplayManager::getBoundingBox() const
{
    return _displayRenderNode ? _displayRenderNode->getBoundingBox() : e2d::Rect(0, 0, 0, 0);
}

bool DisplayManager::containPoint(e2d::Vec2& point)
{
    // Only a shown, visible sprite display can be hit; armature and particle displays answer
    // false.
    if (!_visible || _displayIndex < 0 || !_currentDecorativeDisplay || !_displayRenderNode) {
        return false;
    }
    const DisplayData* data = _currentDecorativeDisplay->getDisplayData();
    if (!data || data->displayType != kDisplaySprite) {
        return false;
    }
    // A sprite display wrapped in a node is tested by its sprite (the child
    // tagged 0); a skin is the sprite itself.
    const e2d::Node* sprite = _displayRenderNode->getChildByTag(0);
    if (!sprite) {
        sprite = _displayRenderNode;
    }
    // Points on the edges count as inside. For example, on a 40x20 sprite, a point that converts
    // to (10, 25) lies above the top edge and misses.
    const e2d::Vec2 local = sprite->convertToNodeSpace(point);
    const e2d::Size& size = sprite->getContentSize();
    return local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height;
}

bool DisplayManager::containPoint(float x, float y)
{
    e2d::Vec2 point(x, y);
    return containPoint(point);
}

} // namespace editor
