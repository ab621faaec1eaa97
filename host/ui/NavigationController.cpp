/*
 * Runs a stack of view controllers in one container view, with a navigation bar at the top. Pushes
 * made before the view loads only grow the stack; viewDidLoad then adopts them as children and
 * shows the top one. showTop lays out both the bar and the top view, and NavigationBar::show
 * rebuilds the bar's buttons and title from the top controller's navigation item on each call. Bar
 * buttons hold their items weakly and run them through trigger().
 */
#include "host/ui/NavigationController.h"

#include "host/ui/Window.h"

namespace host {
namespace ui {

namespace {

constexpr double kBarButtonWidth = 44;
constexpr double kTitleWidthShare = 0.5;

// The button holds the item weakly, so it does not keep the item alive, and a tap after the item
// is gone does nothing.
std::shared_ptr<Button> makeItemButton(const std::shared_ptr<BarButtonItem>& item, const Rect& frame)
{
    auto button = std::make_shared<Button>(ButtonType::System, frame);
    button->setTitle(item->title());
    button->setImage(item->image());
    button->setTitleColor(item->tintColor());
    std::weak_ptr<BarButtonItem> weak = item;
    button->addTarget(nullptr, TouchUpInside, [weak](Control&) {
        if (auto held = weak.lock()) {
            held->trigger();
        }
    });
    return button;
}

} // namespace

BarButtonItem::BarButtonItem(const std::string& title, Style style, Action action)
    : _title(title), _style(style), _action(std::move(action))
{
}

BarButtonItem::BarButtonItem(const std::shared_ptr<Image>& image, Style style, Action action)
    : _image(image), _style(style), _action(std::move(action))
{
}

void BarButtonItem::trigger()
{
    // With no action set, triggering does nothing.
    if (_action) {
        Action action = _action; // the action may replace this item's action
        action(*this);
    }
}

NavigationBar::Appearance& NavigationBar::appearance()
{
    // The proxy is allocated once and never deleted, so every bar reads the same instance.
    static Appearance* proxy = new Appearance();
    return *proxy;
}

NavigationBar::NavigationBar(const Rect& frame) : View(frame), _titleLabel(std::make_shared<Label>())
{
    // Only a colour set on the proxy before construction applies; later changes to the proxy do
    // not reach existing bars.
    if (appearance().hasBarTintColor) {
        _barTintColor = appearance().barTintColor;
    }
    setAutoresizingMask(FlexibleWidth);
    _titleLabel->setTextAlignment(TextAlignment::Center);
    _titleLabel->setFont(Font::boldSystem(17));
}

void NavigationBar::show(NavigationItem& item, bool canGoBack, std::function<void()> goBack)
{
    // Every piece shown before is detached first, including the reused title label, so repeated
    // calls never leave duplicate subviews.
    for (auto* old : {static_cast<View*>(_leftButton.get()), static_cast<View*>(_rightButton.get()),
                      static_cast<View*>(_backButton.get()), _titleView.get(), static_cast<View*>(_titleLabel.get())}) {
        if (old) {
            old->removeFromSuperview();
        }
    }
    _leftButton.reset();
    _rightButton.reset();
    _backButton.reset();
    _titleView.reset();
    double width = frame().width();
    double height = frame().height();
    // A left item takes precedence over the back button. The back button appears only when there
    // is no left item and canGoBack is set.
    if (item.leftBarButtonItem) {
        _leftButton = makeItemButton(item.leftBarButtonItem, Rect(8, 0, kBarButtonWidth, height));
        addSubview(_leftButton);
    } else if (canGoBack) {
        _backButton = std::make_shared<Button>(ButtonType::System, Rect(8, 0, kBarButtonWidth, height));
        _backButton->setTitleColor(_tintColor);
        _backButton->addTarget(nullptr, TouchUpInside, [goBack](Control&) {
            if (goBack) {
                goBack();
            }
        });
        addSubview(_backButton);
    }
    if (item.rightBarButtonItem) {
        // The right button sits 8 points in from the right edge: on a 320-wide bar its x is 320 -
        // 8 - 44 = 268.
        _rightButton = makeItemButton(item.rightBarButtonItem, Rect(width - 8 - kBarButtonWidth, 0, kBarButtonWidth, height));
        addSubview(_rightButton);
    }
    if (item.titleView) {
        _titleView = item.titleView;
        _titleView->setCenter(Point(width / 2, height / 2));
        addSubview(_titleView);
    } else {
        // The title takes the middle half of the bar: on a 320-wide bar, x = 80 and width = 160.
        _titleLabel->setFrame(Rect(width * (1 - kTitleWidthShare) / 2, 0, width * kTitleWidthShare, height));
        _titleLabel->setText(item.title);
        _titleLabel->setTextColor(_titleColor);
        addSubview(_titleLabel);
    }
}

NavigationController::NavigationController(const std::shared_ptr<ViewController>& root)
{
    // A null root leaves the stack empty, so topViewController() is null and showTop lays out only
    // the bar.
    if (root) {
        _stack.push_back(root);
    }
}

void NavigationController::loadView()
{
    auto container = std::make_shared<View>(Screen::main().bounds());
    container->setBackgroundColor(Color::whiteColor());
    setView(container);
}

void NavigationController::viewDidLoad()
{
    // Every controller pushed before loading is adopted as a child here, in stack order.
    _bar = std::make_shared<NavigationBar>(Rect(0, 0, view()->frame().width(), NavigationBar::kHeight));
    for (auto& controller : _stack) {
        addChildViewController(controller);
        controller->didMoveToParentViewController(this);
    }
    // Nothing was shown before, so there is no previous view to remove.
    showTop(nullptr);
}

NavigationBar* NavigationController::navigationBar()
{
    // _bar is only created in viewDidLoad, so view() is called first so that the returned pointer
    // refers to a bar.
    view();
    return _bar.get();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    _barHidden = hidden;
    if (isViewLoaded()) {
        showTop(nullptr);
    }
}

void NavigationController::refreshBar()
{
    if (isViewLoaded()) {
        showTop(nullptr);
    }
}

void NavigationController::showTop(ViewController* previous)
{
    View* container = view();
    // The isViewLoaded check keeps a previous controller whose view never loaded from being loaded
    // just to be removed.
    if (previous && previous->isViewLoaded()) {
        previous->view()->removeFromSuperview();
    }
    ViewController* top = topViewController();
    Rect bounds = container->bounds();
    _bar->setFrame(Rect(0, 0, bounds.width(), NavigationBar::kHeight));
    double contentTop = _barHidden ? 0 : NavigationBar::kHeight;
    if (top) {
        std::shared_ptr<View> topView = top->viewHandle();
        // The top view fills the area under the bar: in a 320x480 container with the bar shown, it
        // gets (0, 44, 320, 436).
        topView->setFrame(Rect(0, contentTop, bounds.width(), bounds.height() - contentTop));
        if (topView->superview() != container) {
            // Inserting at index 0 keeps the content below the bar, which is added as a later
            // subview.
            container->insertSubview(topView, 0);
        }
    }
    if (_barHidden) {
        _bar->removeFromSuperview();
    } else {
        if (_bar->superview() != container) {
            container->addSubview(_bar);
        }
        if (top) {
            // The back button appears only when more than one controller is on the stack; tapping
            // it pops the top controller.
            _bar->show(top->navigationItem(), _stack.size() > 1, [this] { popViewController(true); });
        }
    }
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& controller, bool animated)
{
    if (!controller) {
        return;
    }
    ViewController* previous = topViewController();
    _stack.push_back(controller);
    // Before the view loads, the controller is only queued; viewDidLoad makes it a child later.
    if (!isViewLoaded()) {
        return;
    }
    // The order is: add as child, show its view, then report the move, so the controller is in
    // place before didMoveToParentViewController runs.
    addChildViewController(controller);
    showTop(previous);
    controller->didMoveToParentViewController(this);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated)
{
    // The root is never popped, and an empty stack also returns null.
    if (_stack.size() <= 1) {
        return nullptr;
    }
    std::shared_ptr<ViewController> popped = _stack.back();
    _stack.pop_back();
    if (isViewLoaded()) {
        // The removal mirrors a push in reverse: willMove runs before the view goes, and removal
        // from the parent comes after the next top is shown.
        popped->willMoveToParentViewController(nullptr);
        showTop(popped.get());
        popped->removeFromParentViewController();
    }
    return popped;
}

void NavigationController::popToRootViewController(bool animated)
{
    // Popping one at a time sends each controller through the same removal steps, and the loop
    // stops at the root.
    while (_stack.size() > 1) {
        popViewController(animated);
    }
}

} // namespace ui
} // namespace host
