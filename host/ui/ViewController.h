#pragma once
// ViewController: owns one view (made on first use by loadView, then
// viewDidLoad), hears when that view comes on and goes off screen
// (viewWillAppear ... viewDidDisappear, driven by the view entering or
// leaving a window), holds child controllers, presents one controller over
// its window and switches between two children with a timed transition.
// Controllers are shared objects: make them with std::make_shared.
//
// Presentation puts the presented controller's view over the whole window at
// once; its completion, and that of dismissal and transitions, runs on the
// main loop after the animation's duration (0.3 s when animated, else on the
// next drive of the loop).
// Main thread only.

#include "host/ui/Responder.h"
#include "host/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace ui {

class NavigationController;
class View;

class BarButtonItem;

// What a controller shows in a navigation bar.
struct NavigationItem {
    std::string title;
    std::shared_ptr<View> titleView;
    std::shared_ptr<BarButtonItem> leftBarButtonItem;
    std::shared_ptr<BarButtonItem> rightBarButtonItem;
    std::shared_ptr<BarButtonItem> backBarButtonItem;
};

enum TransitionOptions : unsigned {
    TransitionNone = 0,
    TransitionCrossDissolve = 5u << 20, // the platform's value
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    static constexpr double kPresentationDuration = 0.3;

    ViewController() = default;
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded on first use.
    View* view();
    std::shared_ptr<View> viewHandle();
    bool isViewLoaded() const { return static_cast<bool>(_view); }
    void setView(const std::shared_ptr<View>& view);

    // Makes the view; by default a plain view the size of the main screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    // True between viewWillAppear and viewWillDisappear.
    bool isAppearing() const { return _appearance == Appearance::Appearing || _appearance == Appearance::Appeared; }

    const std::string& title() const { return _title; }
    void setTitle(const std::string& title);
    NavigationItem& navigationItem() { return _navigationItem; }

    // Containment. addChildViewController tells the child it will move to
    // this parent; the caller tells it when it did. removeFromParentViewController
    // tells the child it moved to no parent.
    ViewController* parentViewController() const { return _parent; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return _children; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) {}
    virtual void didMoveToParentViewController(ViewController* parent) {}
    // The nearest navigation controller among this and its ancestors.
    NavigationController* navigationController() const;

    // Presentation over this controller's window (the key window when its
    // view is in none). A controller already presenting one does nothing.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = nullptr);
    // Dismisses what this controller presents, or, when it presents nothing,
    // this controller from its presenter.
    void dismissViewController(bool animated, std::function<void()> completion = nullptr);
    ViewController* presentedViewController() const { return _presented.get(); }
    ViewController* presentingViewController() const { return _presenting; }
    // True from the start of this controller's dismissal until its completion.
    bool isBeingDismissed() const { return _beingDismissed; }

    // Swaps two children's views: `to`'s view takes `from`'s place in its
    // superview at once; `completion(true)` runs after `duration` seconds.
    // Both must be children of this controller.
    void transitionFromViewController(ViewController* from, ViewController* to, double duration, unsigned options,
                                      const std::function<void()>& animations,
                                      std::function<void(bool finished)> completion);

    Responder* nextResponder() const override;
    std::shared_ptr<ViewController> handle() { return shared_from_this(); }

private:
    friend class View;
    friend class Window;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    // Called by views entering (true) or leaving (false) a window, then endAppearance.
    void beginAppearance(bool appearing);
    void endAppearance();

    std::shared_ptr<View> _view;
    bool _loading = false;
    std::string _title;
    NavigationItem _navigationItem;
    ViewController* _parent = nullptr;
    std::vector<std::shared_ptr<ViewController>> _children;
    std::shared_ptr<ViewController> _presented;
    ViewController* _presenting = nullptr;
    Appearance _appearance = Appearance::Disappeared;
    bool _beingDismissed = false;
};

} // namespace ui
} // namespace host
