#pragma once
// WidgetReaderProtocol: what every widget reader offers for the editor's
// JSON export and its binary-tree form: applying one widget's record to an
// existing widget. Main thread only.

#include <rapidjson/document.h>

namespace e2d::ui {
class Widget;
}

namespace editor {

class CsbTreeNode;
class CsbTreeLoader;

class WidgetReaderProtocol {
public:
    virtual ~WidgetReaderProtocol() = default;

    // `options` is the widget's JSON object.
    virtual void setPropsFromJsonDictionary(e2d::ui::Widget* widget, const rapidjson::Value& options) = 0;
    // `node` is the widget's object node in a bound loader.
    virtual void setPropsFromBinary(e2d::ui::Widget* widget, const CsbTreeLoader* loader, const CsbTreeNode* node) = 0;
};

} // namespace editor
