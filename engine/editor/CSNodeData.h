#pragma once
// CSNodeData: the editor's data about one node of a scene file, kept as the
// node's user object: the action tag by which timeline actions find the
// node, and the custom class name the game collects nodes by. The node holds
// the only lasting reference. Main thread only.

#include "engine/core/Ref.h"

#include <string>

namespace editor {

class CSNodeData : public e2d::Ref {
public:
    // Autoreleased.
    static CSNodeData* create(int actionTag, const std::string& customClassName);

    int getActionTag() const { return _actionTag; }
    void setActionTag(int actionTag) { _actionTag = actionTag; }
    // Empty when the node has none.
    const std::string& getCustomClassName() const { return _customClassName; }
    void setCustomClassName(const std::string& name) { _customClassName = name; }

private:
    CSNodeData(int actionTag, const std::string& customClassName)
        : _actionTag(actionTag), _customClassName(customClassName)
    {
    }

    int _actionTag = 0;
    std::string _customClassName;
};

} // namespace editor
