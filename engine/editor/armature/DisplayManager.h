#pragma once
// DisplayManager: the displays of one bone. Every display the bone's data
// lists becomes a DecorativeDisplay holding the node made for it (a skin for
// a sprite display, a nested armature, a particle system); at most one is
// shown. The shown node takes the bone's colour, opacity and visibility;
// showing a nested armature makes it the bone's child armature, showing a
// particle system restarts it, and the shown display's collider is the
// active one. Key frames switch the shown display by index unless a forced
// change holds it.
//
// DecorativeDisplay retains its node, data and collider. The manager
// retains its decorative displays and the shown node, and refers to its
// bone without retaining it; the bone creates and owns it. Main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"
#include "engine/core/Vec2.h"
#include "engine/core/Vector.h"
#include "engine/editor/armature/ArmatureData.h"

namespace e2d {
class Node;
}

namespace editor {

class Bone;
class ColliderDetector;

class DecorativeDisplay : public e2d::Ref {
public:
    // Autoreleased; null when memory runs out.
    static DecorativeDisplay* create();

    DecorativeDisplay() = default;
    ~DecorativeDisplay() override;

    virtual bool init() { return true; }
    // Each setter retains the new value and releases the old one.
    virtual void setDisplay(e2d::Node* display);
    virtual e2d::Node* getDisplay() const { return _display; }
    virtual void setDisplayData(DisplayData* data);
    virtual DisplayData* getDisplayData() const { return _displayData; }
    virtual void setColliderDetector(ColliderDetector* detector);
    virtual ColliderDetector* getColliderDetector() const { return _colliderDetector; }

protected:
    e2d::Node* _display = nullptr;
    DisplayData* _displayData = nullptr;
    ColliderDetector* _colliderDetector = nullptr;
};

class DisplayManager : public e2d::Ref {
public:
    // Made with new by the bone; stores the bone and builds its displays.
    DisplayManager() = default;
    ~DisplayManager() override;

    bool init(Bone* bone);

    // One decorative display per display of the data (none for null).
    virtual void initDisplayList(BoneData* boneData);
    // Shows the display's node (none for null).
    virtual void setCurrentDecorativeDisplay(DecorativeDisplay* decorativeDisplay);
    virtual DecorativeDisplay* getCurrentDecorativeDisplay() const { return _currentDecorativeDisplay; }
    // Null for an index that names no display.
    virtual DecorativeDisplay* getDecorativeDisplayByIndex(int index) const;
    // Nothing while no node is shown.
    virtual void setVisible(bool visible);
    virtual bool isVisible() const { return _visible; }
    // Whether the point (world space) lies on the shown sprite display.
    virtual bool containPoint(e2d::Vec2& point);
    virtual bool containPoint(float x, float y);
    virtual void setForceChangeDisplay(bool force) { _forceChangeDisplay = force; }
    virtual bool isForceChangeDisplay() const { return _forceChangeDisplay; }

    // Shows display `index`; a negative index, or one that names no
    // display, shows nothing. `force` is stored either way.
    void changeDisplayWithIndex(int index, bool force);
    e2d::Node* getDisplayRenderNode() const { return _displayRenderNode; }
    // A DisplayType; kDisplayNone while nothing is shown.
    int getDisplayRenderNodeType() const { return _displayRenderNodeType; }
    int getCurrentDisplayIndex() const { return _displayIndex; }
    const e2d::Vector<DecorativeDisplay*>& getDecorativeDisplayList() const { return _decorativeDisplays; }
    // The shown node's box (in the bone's armature's space), or the zero rect.
    e2d::Rect getBoundingBox() const;

protected:
    e2d::Vector<DecorativeDisplay*> _decorativeDisplays;
    e2d::Node* _displayRenderNode = nullptr;
    int _displayRenderNodeType = kDisplayNone;
    DecorativeDisplay* _currentDecorativeDisplay = nullptr;
    int _displayIndex = -1;
    bool _forceChangeDisplay = false;
    bool _visible = true;
    Bone* _bone = nullptr;
};

} // namespace editor
