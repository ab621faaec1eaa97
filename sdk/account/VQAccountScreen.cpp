/*
 * Holds the account screens' shared helpers and two base controllers. The vqaccount functions
 * supply the SDK's colours, bundle images and labels, and short progress HUDs over a view or the
 * key window. VQFormScreen builds text fields, image views and buttons wired to itself. It also
 * ends editing on return or a touch, and runs work on the global queue with the follow-up posted
 * to the main loop. VQAccountScreen builds the centred dark panel with its header. While its view
 * is loaded, it moves the view up when the keyboard would cover the edited row, and back to y 0
 * when the keyboard hides.
 */
#include "sdk/account/VQAccountScreen.h"

#include "host/runtime/DispatchQueue.h"
#include "host/runtime/MainLoop.h"
#include "host/ui/Keyboard.h"
#include "host/ui/ProgressHUD.h"
#include "host/ui/Window.h"
#include "sdk/account/VQItools.h"

using namespace host::ui;

namespace vqaccount {

const char* const kBusyText = "正在努力加载中...";
const char* const kMaskedPassword = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

Color orange()
{
    // The SDK's accent colour, also used for the login screen's title and the centre's close
    // button.
    return Color::rgb255(248, 144, 34, 1);
}

Color dimmedBackground()
{
    // Roughly two-thirds opaque black, shown behind the panel.
    return Color::blackColor().withAlpha(0.6666667f);
}

std::shared_ptr<Image> bundleImage(const std::string& name)
{
    // Loads the image from the path VQItools::getFilePath gives for name.
    return Image::imageWithContentsOfFile(VQItools::getFilePath(name));
}

std::shared_ptr<Image> stretchableImage(const std::string& name)
{
    // VQItools makes the image resizable, so it can back buttons and fields of any size.
    return VQItools::resizableImage(bundleImage(name));
}

std::shared_ptr<Label> makeLabel(const Rect& frame, const std::string& text, const Font& font, const Color& color)
{
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

namespace {

std::shared_ptr<ProgressHUD> hudOver(View* view, ProgressHUD::Mode mode, const std::string& text, double seconds)
{
    // A null view shows nothing and returns null.
    if (!view) {
        return nullptr;
    }
    std::shared_ptr<ProgressHUD> hud = ProgressHUD::showHUDAddedTo(view, true);
    hud->setMode(mode);
    hud->setLabelText(text);
    // The hide is scheduled at once, so callers need not keep the HUD.
    hud->hide(true, seconds);
    return hud;
}

} // namespace

void showNotice(View* view, const std::string& text, double seconds)
{
    hudOver(view, ProgressHUD::Mode::Text, text, seconds);
}

void showBusy(double seconds, const std::string& text)
{
    // Shown over the key window, so callers need no view of their own.
    hudOver(Application::shared().keyWindow(), ProgressHUD::Mode::Indeterminate, text, seconds);
}

void showWindowNotice(const std::string& text, double seconds)
{
    hudOver(Application::shared().keyWindow(), ProgressHUD::Mode::Text, text, seconds);
}

} // namespace vqaccount

// --- VQFormScreen ------------------------------------------------------------------

VQFormScreen::~VQFormScreen()
{
    host::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<TextField> VQFormScreen::createTextFielfFrame(const Rect& frame, const Font& font,
                                                              const std::string& placeholder)
{
    auto field = std::make_shared<TextField>(frame);
    field->setFont(font);
    field->setTextColor(Color::grayColor());
    field->setBorderStyle(TextBorderStyle::None);
    // The screen is the delegate, so the return and typing handlers below apply to every field
    // made here.
    field->setDelegate(this);
    field->setPlaceholder(placeholder);
    return field;
}

std::shared_ptr<ImageView> VQFormScreen::createImageViewFrame(const Rect& frame, const std::string& imageName,
                                                              const Color* color)
{
    auto view = std::make_shared<ImageView>(frame);
    if (!imageName.empty()) {
        // Only "logo.png" is loaded as it is; every other name is made stretchable.
        view->setImage(imageName == "logo.png" ? vqaccount::bundleImage(imageName)
                                               : vqaccount::stretchableImage(imageName));
    }
    // A null colour leaves the background unset.
    if (color) {
        view->setBackgroundColor(*color);
    }
    return view;
}

std::shared_ptr<Button> VQFormScreen::createButtonFrame(const Rect& frame, const std::string& backImageName,
                                                        const std::string& title, const Color* titleColor,
                                                        const Font* font, std::function<void(Button&)> action)
{
    auto button = std::make_shared<Button>(ButtonType::Custom, frame);
    if (!backImageName.empty()) {
        button->setBackgroundImage(vqaccount::stretchableImage(backImageName));
    }
    if (font) {
        button->titleLabel()->setFont(*font);
    }
    if (!title.empty()) {
        button->setTitle(title);
    }
    if (titleColor) {
        button->setTitleColor(*titleColor);
    }
    if (action) {
        // The button's own action is stored in the target closure; the sender is cast back to
        // Button because this button is the only control registered with it.
        button->addTarget(this, TouchUpInside,
                          [action = std::move(action)](Control& sender) { action(static_cast<Button&>(sender)); });
    }
    return button;
}

bool VQFormScreen::shouldChangeCharacters(TextField& field, size_t, size_t, const std::string& replacement)
{
    // A typed return ends editing and is not inserted into the text.
    if (replacement == "\n") {
        field.resignFirstResponder();
        return false;
    }
    return true;
}

bool VQFormScreen::textFieldShouldReturn(TextField& field)
{
    field.resignFirstResponder();
    return true;
}

void VQFormScreen::touchesEnded(const Touches&)
{
    if (isViewLoaded()) {
        view()->endEditing(true);
    }
}

void VQFormScreen::runInBackground(std::function<std::function<void()>()> work)
{
    host::dispatchGlobal([work = std::move(work)] {
        // work runs on the worker and returns the step that then runs on the main loop.
        std::function<void()> then = work();
        host::MainLoop::main().post(std::move(then));
    });
}

// --- VQAccountScreen ---------------------------------------------------------------

VQAccountScreen::~VQAccountScreen() = default;

void VQAccountScreen::buildPanel(const std::string& title, double titleX, double titleWidth, double titleWeight)
{
    view()->setBackgroundColor(vqaccount::dimmedBackground());
    // A kPanelWidth by kPanelHeight panel centred in the view; the flexible margins keep it
    // centred when the view resizes.
    _panel = std::make_shared<View>(Rect(0, 0, kPanelWidth, kPanelHeight));
    _panel->setBackgroundColor(Color::rgb255(36, 33, 28, 0.9f));
    _panel->setCornerRadius(5);
    _panel->setClipsToBounds(true);
    _panel->setUserInteractionEnabled(true);
    _panel->setCenter(view()->center());
    _panel->setAutoresizingMask(FlexibleLeftMargin | FlexibleRightMargin | FlexibleTopMargin | FlexibleBottomMargin);

    auto header = std::make_shared<View>(Rect(0, 0, kPanelWidth, 60));
    header->setBackgroundColor(Color::blackColor().withAlpha(0.9f));
    Color clear = Color::clearColor();
    auto logo = createImageViewFrame(Rect(10, 25, 100, 25), "logo.png", &clear);
    auto separator = std::make_shared<View>(Rect(120, 32, 1, 18));
    separator->setBackgroundColor(Color::whiteColor());
    auto titleLabel =
        vqaccount::makeLabel(Rect(titleX, 26, titleWidth, 30), title, Font::system(20, titleWeight), Color::whiteColor());
    // Added in this order, so the header sits at the back with the logo, separator and title on
    // top of it.
    for (const std::shared_ptr<View>& element : {std::shared_ptr<View>(header), std::shared_ptr<View>(logo), separator,
                                                 std::shared_ptr<View>(titleLabel)}) {
        _panel->addSubview(element);
    }

    // Both keyboard observers capture this; the VQFormScreen destructor removes them.
    host::NotificationCenter& centre = host::NotificationCenter::defaultCenter();
    centre.addObserver(this, kKeyboardWillShowNotification,
                       [this](const host::Notification& n) { keyboardWillAppear(n); });
    centre.addObserver(this, kKeyboardWillHideNotification,
                       [this](const host::Notification& n) { keyboardWillDisappear(n); });
}

void VQAccountScreen::addPanel()
{
    // buildPanel does not put the panel on screen; this call does.
    view()->addSubview(_panel);
}

double VQAccountScreen::keyboardEndingFrameHeight(const host::Notification& notification) const
{
    return keyboard::endFrame(notification).height();
}

void VQAccountScreen::keyboardWillAppear(const host::Notification& notification)
{
    if (!isViewLoaded()) {
        return;
    }
    // Measured from the view's resting place: the keyboard's notices come
    // again as editing moves from field to field, and must not add up.
    _currentFrame = view()->frame();
    _currentFrame.origin.y = 0;
    // A negative value means no row is being edited, and _currenty keeps its last value.
    double rowY = editedRowY();
    if (rowY >= 0) {
        _currenty = _panel->frame().y() + rowY;
    }
    double k = keyboardEndingFrameHeight(notification);
    double keyboardTop = _currentFrame.height() - k;
    // Example: a view 600 high with a 260-point keyboard has keyboardTop 340; a row at 320 with
    // reach 40 reaches 360, so the view moves up by 320 + kRowHeight - 340.
    if (_currenty + _keyboardReach >= keyboardTop) {
        _currentFrame.origin.y -= _currenty + kRowHeight - keyboardTop;
    }
    view()->setFrame(_currentFrame);
}

void VQAccountScreen::keyboardWillDisappear(const host::Notification&)
{
    if (!isViewLoaded()) {
        return;
    }
    _currentFrame = view()->frame();
    // Returns to the resting y of 0, whatever shift was applied before.
    _currentFrame.origin.y = 0;
    view()->setFrame(_currentFrame);
}
