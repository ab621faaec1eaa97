/*
 * Lazily builds a controller's view, keeps parent/child and presenter/presented links, puts
 * presented controllers' views into a window and swaps child views in transitions. viewHandle is
 * the single entry to the view: it runs loadView, falls back to a screen-sized view, then calls
 * viewDidLoad. Links to a parent or presenter are raw back-pointers, while owners hold shared
 * pointers (_children, _presented); the destructor clears the back-pointers others hold to this
 * controller. Presentation, dismissal and transitions change the view tree at once, and only their
 * completions are delayed. Those completions are posted to the main loop.
 */
#include "host/ui/ViewController.h"

#include "host/runtime/Log.h"
#include "host/runtime/MainLoop.h"
#include "host/ui/NavigationController.h"
#include "host/ui/Window.h"

#include <algorithm>

namespace host {
namespace ui {

// Clears every raw pointer that other objects keep to this controller. The view's link is cleared
// only if it still names this controller, because setView on another controller may have taken the
// view over.
ViewController::~ViewController()
{
    if (_view && _view->_viewController == this) {
        _view->_viewController = nullptr;
    }
    for (auto& child : _children) {
        child->_parent = nullptr;
    }
    if (_presented) {
        _presented->_presenting = nullptr;
    }
}

View* ViewController::view()
{
    return viewHandle().get();
}

std::shared_ptr<View> ViewController::viewHandle()
{
    // _loading stops re-entry: if loadView asks for the view again, that call returns the current
    // _view (possibly null) instead of recursing. viewDidLoad runs after the flag is cleared, so
    // it can call view() and gets the loaded view.
    if (!_view && !_loading) {
        _loading = true;
        loadView();
        // An override of loadView that never calls setView still ends with a view the size of the
        // main screen.
        if (!_view) {
            setView(std::make_shared<View>(Screen::main().bounds()));
        }
        _loading = false;
        viewDidLoad();
    }
    return _view;
}

void ViewController::setView(const std::shared_ptr<View>& view)
{
    // The old view is unlinked only if it still points back here.
    if (_view && _view->_viewController == this) {
        _view->_viewController = nullptr;
    }
    _view = view;
    if (_view) {
        _view->_viewController = this;
    }
}

void ViewController::loadView()
{
    setView(std::make_shared<View>(Screen::main().bounds()));
}

void ViewController::setTitle(const std::string& title)
{
    _title = title;
    // The title is copied into the navigation item; writing navigationItem().title directly leaves
    // title() unchanged.
    _navigationItem.title = title;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child)
{
    // Null and self are ignored, and adding a current child again returns early, so a child sits
    // in _children at most once.
    if (!child || child.get() == this) {
        return;
    }
    if (child->_parent == this) {
        return;
    }
    // A child moving from another parent first hears didMoveToParentViewController(nullptr), then
    // willMoveToParentViewController(this).
    if (child->_parent) {
        child->removeFromParentViewController();
    }
    child->willMoveToParentViewController(this);
    _children.push_back(child);
    child->_parent = this;
}

void ViewController::removeFromParentViewController()
{
    ViewController* parent = _parent;
    if (!parent) {
        return;
    }
    // The parent's vector may hold the last owning reference; this local copy keeps the controller
    // alive through the erase. shared_from_this needs the controller to be owned by a shared_ptr.
    std::shared_ptr<ViewController> self = shared_from_this();
    auto& siblings = parent->_children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    _parent = nullptr;
    // _parent is cleared first, so the callback sees no parent.
    didMoveToParentViewController(nullptr);
}

NavigationController* ViewController::navigationController() const
{
    // The walk starts at this controller but skips it, so a navigation controller gets its nearest
    // enclosing one rather than itself. const_cast is needed because dynamic_cast cannot drop
    // const.
    for (const ViewController* c = this; c; c = c->_parent) {
        if (auto* nav = dynamic_cast<NavigationController*>(const_cast<ViewController*>(c))) {
            if (nav != this) {
                return nav;
            }
        }
    }
    return nullptr;
}

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion)
{
    if (!controller) {
        return;
    }
    if (_presented) {
        systemLog("Warning: attempt to present a controller on one that is already presenting");
        return;
    }
    // isViewLoaded is checked so that the view is not loaded just to find a window.
    Window* window = isViewLoaded() ? _view->window() : nullptr;
    if (!window) {
        window = Application::shared().keyWindow();
    }
    if (!window) {
        systemLog("Warning: attempt to present a controller with no window to show it in");
        return;
    }
    // The links are set before viewHandle, so the presented controller's loadView and viewDidLoad
    // already see presentingViewController.
    _presented = controller;
    controller->_presenting = this;
    std::shared_ptr<View> view = controller->viewHandle();
    view->setFrame(window->bounds());
    window->addSubview(view);
    // With animated false the delay is 0, but the completion still runs on a later loop pass,
    // never inside this call.
    MainLoop::main().postAfter(animated ? kPresentationDuration : 0, [completion = std::move(completion)] {
        if (completion) {
            completion();
        }
    });
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    // A controller presenting nothing forwards to its presenter, so a presented controller can
    // dismiss itself. With neither, the completion is dropped.
    if (!_presented) {
        if (_presenting) {
            _presenting->dismissViewController(animated, std::move(completion));
        }
        return;
    }
    // Whatever the presented controller presents goes first.
    if (_presented->_presented) {
        // Nested presentations go first, unanimated and without completion: for A presents B
        // presents C, dismissing on A removes C, then B.
        _presented->dismissViewController(false);
    }
    // Moving out clears _presented at once, so a new presentation may start before the completion.
    // The lambda's copy keeps the dismissed controller alive until the flag is reset.
    std::shared_ptr<ViewController> presented = std::move(_presented);
    presented->_presenting = nullptr;
    presented->_beingDismissed = true;
    if (presented->isViewLoaded()) {
        presented->view()->removeFromSuperview();
    }
    MainLoop::main().postAfter(animated ? kPresentationDuration : 0,
                               [presented, completion = std::move(completion)] {
                                   presented->_beingDismissed = false;
                                   if (completion) {
                                       completion();
                                   }
                               });
}

void ViewController::transitionFromViewController(ViewController* from, ViewController* to, double duration,
                                                  unsigned options, const std::function<void()>& animations,
                                                  std::function<void(bool)> completion)
{
    if (!from || !to || from->_parent != this || to->_parent != this) {
        systemLog("transition refused: both controllers must be children of the same parent");
        return;
    }
    std::shared_ptr<View> fromView = from->viewHandle();
    // When from's view is in no superview, no views are swapped, but the animation and completion
    // still run.
    View* container = fromView->superview();
    if (container) {
        std::shared_ptr<View> toView = to->viewHandle();
        auto& siblings = container->subviews();
        // The index is taken before removal so that to's view takes the same stacking slot:
        // subviews [a, from, b] give 1, and insertion into [a, b] yields [a, to, b].
        size_t index = static_cast<size_t>(
            std::find(siblings.begin(), siblings.end(), fromView) - siblings.begin());
        fromView->removeFromSuperview();
        container->insertSubview(toView, index);
    }
    View::animate(duration, animations, std::move(completion));
}

Responder* ViewController::nextResponder() const
{
    // The responder chain goes to the view's superview when there is one, else to the presenter;
    // this is null for an unpresented root.
    if (_view && _view->superview()) {
        return _view->superview();
    }
    return _presenting;
}

void ViewController::beginAppearance(bool appearing)
{
    // Only a change of direction acts: begin(true) from Disappeared or Disappearing, begin(false)
    // from Appeared or Appearing. Repeated calls send no duplicate callbacks.
    if (appearing) {
        if (_appearance == Appearance::Disappeared || _appearance == Appearance::Disappearing) {
            _appearance = Appearance::Appearing;
            viewWillAppear(false);
        }
    } else if (_appearance == Appearance::Appeared || _appearance == Appearance::Appearing) {
        _appearance = Appearance::Disappearing;
        viewWillDisappear(false);
    }
}

void ViewController::endAppearance()
{
    // Completes whichever change is pending; from a settled state it does nothing.
    if (_appearance == Appearance::Appearing) {
        _appearance = Appearance::Appeared;
        viewDidAppear(false);
    } else if (_appearance == Appearance::Disappearing) {
        _appearance = Appearance::Disappeared;
        viewDidDisappear(false);
    }
}

} // namespace ui
} // namespace host
