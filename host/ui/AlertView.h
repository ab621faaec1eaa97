#pragma once
// AlertView: the platform's alert: a title, a message and buttons. Shown
// alerts are recorded; a tap on a button (clickButton, as tests or the
// presenter deliver it) calls the handler with the button's index and takes
// the alert away. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace ui {

class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    using Handler = std::function<void(AlertView& alert, int buttonIndex)>;

    AlertView(std::string title, std::string message, std::vector<std::string> buttons, Handler handler = nullptr);

    const std::string& title() const { return _title; }
    const std::string& message() const { return _message; }
    const std::vector<std::string>& buttons() const { return _buttons; }
    bool isVisible() const { return _visible; }

    // Puts the alert on screen (the visible list holds it).
    void show();
    // The button's handler, then the alert goes away. Out-of-range indexes
    // are ignored.
    void clickButton(int index);

    // Alerts on screen, oldest first.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    // Every alert shown, oldest first.
    static std::vector<std::shared_ptr<AlertView>> history();
    static void clearHistory();

private:
    std::string _title;
    std::string _message;
    std::vector<std::string> _buttons;
    Handler _handler;
    bool _visible = false;
};

} // namespace ui
} // namespace host
