/*
 * Keeps two process-wide lists of strong references: alerts on screen now, and every alert ever
 * shown. show appends the alert to both lists; a valid click removes it from the first and then
 * runs the handler. An alert therefore stays alive at least until it is clicked, and after that
 * until clearHistory empties the history.
 */
#include "host/ui/AlertView.h"

#include <algorithm>

namespace host {
namespace ui {

namespace {

std::vector<std::shared_ptr<AlertView>>& shown()
{
    // Heap-allocated and never deleted, so the lists outlive static destruction; history() below
    // does the same.
    static auto* alerts = new std::vector<std::shared_ptr<AlertView>>();
    return *alerts;
}

std::vector<std::shared_ptr<AlertView>>& everShown()
{
    static auto* alerts = new std::vector<std::shared_ptr<AlertView>>();
    return *alerts;
}

} // namespace

AlertView::AlertView(std::string title, std::string message, std::vector<std::string> buttons, Handler handler)
    : _title(std::move(title)), _message(std::move(message)), _buttons(std::move(buttons)), _handler(std::move(handler))
{
}

void AlertView::show()
{
    // A second show while visible does nothing; after a click the alert can be shown again, and it
    // is then appended to the history a second time.
    if (_visible) {
        return;
    }
    _visible = true;
    shown().push_back(shared_from_this());
    everShown().push_back(shared_from_this());
}

void AlertView::clickButton(int index)
{
    if (!_visible || index < 0 || index >= static_cast<int>(_buttons.size())) {
        return;
    }
    // Holding self keeps the alert alive after it leaves the visible list and while the handler
    // runs.
    std::shared_ptr<AlertView> self = shared_from_this();
    _visible = false;
    auto& list = shown();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    // The handler runs after removal, so inside it visibleAlerts() no longer includes this alert,
    // and the handler may show it again.
    if (_handler) {
        _handler(*this, index);
    }
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts()
{
    // Returns a copy, so callers can show or click alerts while iterating over it.
    return shown();
}

std::vector<std::shared_ptr<AlertView>> AlertView::history()
{
    return everShown();
}

void AlertView::clearHistory()
{
    everShown().clear();
    shown().clear();
}

} // namespace ui
} // namespace host
