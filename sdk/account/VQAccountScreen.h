#pragma once
// What the account screens share.
//
// VQFormScreen: a screen of text fields and buttons: the factories its
// layout is made with (text fields, image views and buttons from the account
// bundle's artwork), the text-field manners of every account screen (a typed
// line feed or the return key ends editing and inserts nothing; a tap on the
// background ends editing; touches stop at the screen), the two progress
// indicators (a 2-second text notice over the screen's view, the busy
// spinner over the key window), and the way requests leave and come back:
// work on the worker pool, its outcome on the main loop, while the screen
// still exists.
//
// VQAccountScreen: one of the four login-flow screens of the container
// (VQItools): a dimmed view holding a 320 x 260 panel centred on it, the
// controller it appears over, the app key, and the keyboard handling that
// lifts the view so the edited row stays above the keyboard.
//
// Main thread only, except the work given to inBackground.

#include "host/runtime/NotificationCenter.h"
#include "host/ui/Button.h"
#include "host/ui/ImageView.h"
#include "host/ui/Label.h"
#include "host/ui/TextField.h"
#include "host/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace vqaccount {

// The label of the busy indicator.
extern const char* const kBusyText;
// The masked saved password: six bullets stand for the stored digest.
extern const char* const kMaskedPassword;
// The orange of the account screens' buttons.
host::ui::Color orange();
// The dimmed background of the account screens' views (black, alpha 2/3).
host::ui::Color dimmedBackground();

// An image of the account bundle; null when missing or not an image.
std::shared_ptr<host::ui::Image> bundleImage(const std::string& name);
// The same made stretchable (VQItools::resizableImage).
std::shared_ptr<host::ui::Image> stretchableImage(const std::string& name);
// A label with text, font and colour.
std::shared_ptr<host::ui::Label> makeLabel(const host::ui::Rect& frame, const std::string& text,
                                           const host::ui::Font& font,
                                           const host::ui::Color& color = host::ui::Color::blackColor());
// A text-only indicator over `view`, hidden after `seconds`.
void showNotice(host::ui::View* view, const std::string& text, double seconds = 2.0);
// A spinner with `text` over the key window, hidden after `seconds` (or
// earlier by VQItools::dismissHUDView).
void showBusy(double seconds = 30.0, const std::string& text = kBusyText);
// A text-only indicator with `text` over the key window, hidden after `seconds`.
void showWindowNotice(const std::string& text, double seconds = 2.0);

} // namespace vqaccount

class VQFormScreen : public host::ui::ViewController, public host::ui::TextFieldDelegate {
public:
    ~VQFormScreen() override;

    // A borderless field with grey text and this screen as delegate.
    std::shared_ptr<host::ui::TextField> createTextFielfFrame(const host::ui::Rect& frame, const host::ui::Font& font,
                                                              const std::string& placeholder);
    // An image view; with a name its image ("logo.png" as it is, any other
    // stretchable); with a colour its background.
    std::shared_ptr<host::ui::ImageView> createImageViewFrame(const host::ui::Rect& frame, const std::string& imageName,
                                                              const host::ui::Color* color = nullptr);
    // A custom button; each given part is applied: the stretchable background
    // image, the title font, the title and its colour; `action` on
    // touch-up-inside.
    std::shared_ptr<host::ui::Button> createButtonFrame(const host::ui::Rect& frame, const std::string& backImageName,
                                                        const std::string& title,
                                                        const host::ui::Color* titleColor = nullptr,
                                                        const host::ui::Font* font = nullptr,
                                                        std::function<void(host::ui::Button&)> action = nullptr);

    // Text-field manners.
    bool shouldChangeCharacters(host::ui::TextField& field, size_t location, size_t length,
                                const std::string& replacement) override;
    bool textFieldShouldReturn(host::ui::TextField& field) override;

    void touchesBegan(const host::ui::Touches& touches) override {}
    void touchesMoved(const host::ui::Touches& touches) override {}
    void touchesEnded(const host::ui::Touches& touches) override;
    void touchesCancelled(const host::ui::Touches& touches) override {}

protected:
    // Runs `work` on the worker pool; its result reaches `done` on the main
    // loop, and only while this screen exists.
    template <class Result>
    void inBackground(std::function<Result()> work, std::function<void(Result)> done)
    {
        std::weak_ptr<host::ui::ViewController> weak = handle();
        runInBackground([weak, work = std::move(work), done = std::move(done)]() mutable {
            Result result = work();
            return std::function<void()>([weak, done = std::move(done), result = std::move(result)]() mutable {
                if (std::shared_ptr<host::ui::ViewController> self = weak.lock()) {
                    done(std::move(result));
                }
            });
        });
    }
    // A text notice over this screen's view.
    void notice(const std::string& text) { vqaccount::showNotice(view(), text); }

private:
    static void runInBackground(std::function<std::function<void()>()> work);
};

class VQAccountScreen : public VQFormScreen {
public:
    static constexpr double kPanelWidth = 320;
    static constexpr double kPanelHeight = 260;
    static constexpr double kRowHeight = 40;

    ~VQAccountScreen() override;

    // The controller the screen appears over (not held).
    std::shared_ptr<host::ui::ViewController> rootViewController() const { return _rootViewController.lock(); }
    void setRootViewController(const std::shared_ptr<host::ui::ViewController>& root) { _rootViewController = root; }
    const std::string& appid() const { return _appid; }
    void setAppid(const std::string& appid) { _appid = appid; }

    // The panel every element lies in.
    host::ui::View* panel() const { return _panel.get(); }
    double currenty() const { return _currenty; }
    host::ui::Rect currentFrame() const { return _currentFrame; }

    // The keyboard's end-frame height (in this view's coordinates).
    double keyboardEndingFrameHeight(const host::Notification& notification) const;
    virtual void keyboardWillAppear(const host::Notification& notification);
    virtual void keyboardWillDisappear(const host::Notification& notification);

protected:
    // The view's background, the panel (not yet added) with its header, logo,
    // separator and title of `titleWidth`; the keyboard observers.
    void buildPanel(const std::string& title, double titleX, double titleWidth, double titleWeight = 3);
    // Adds the panel to the view: the last step of the layouts.
    void addPanel();
    // The y of the edited row in the panel, -1 to keep the last one.
    virtual double editedRowY() const = 0;
    // Lifts the view when the edited row's top (`currenty`) + `reach` meets
    // the keyboard.
    double _keyboardReach = kRowHeight;
    double _currenty = 0;
    host::ui::Rect _currentFrame;

private:
    std::weak_ptr<host::ui::ViewController> _rootViewController;
    std::string _appid;
    std::shared_ptr<host::ui::View> _panel;
};
