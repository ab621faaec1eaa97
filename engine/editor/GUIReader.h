#pragma once
// GUIReader: the settings the JSON and binary-tree widget readers share: the
// design path they put in front of local resource names (empty unless set).
// Making it registers the widget readers and the widget classes with the
// object factory (names registered before keep their creators).
// Singleton, made on first use and never destroyed. Main thread only.

#include "engine/core/Ref.h"

#include <string>

namespace editor {

class GUIReader : public e2d::Ref {
public:
    static GUIReader* getInstance();

    // The prefix of local resource names in JSON and binary widget files.
    const std::string& getFileDesignPath() const { return _fileDesignPath; }

private:
    GUIReader();

    std::string _fileDesignPath;
};

} // namespace editor
