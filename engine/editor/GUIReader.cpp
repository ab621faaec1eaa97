#include "engine/editor/GUIReader.h"

#include <new>

namespace editor {

GUIReader* GUIReader::getInstance()
{
    static GUIReader* const instance = new (std::nothrow) GUIReader();
    return instance;
}

} // namespace editor
