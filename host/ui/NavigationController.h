#pragma once
// NavigationController: a stack of controllers under a navigation bar. The
// top controller's view fills the area below the bar (the whole view when
// the bar is hidden); pushing and popping swap it at once. The bar shows the
// top controller's navigation item: its title view (or title), its left and
// right bar button items as buttons, and a back button that pops when the
// stack is deeper than one and no left item is set.
// Main thread only.

#include "host/ui/Button.h"
#include "host/ui/Image.h"
#include "host/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace ui {

class BarButtonItem {
public:
    using Action = std::function<void(BarButtonItem&)>;
    enum class Style { Plain, Bordered, Done };

    BarButtonItem(const std::string& title, Style style, Action action);
    BarButtonItem(const std::shared_ptr<Image>& image, Style style, Action action);

    const std::string& title() const { return _title; }
    const std::shared_ptr<Image>& image() const { return _image; }
    Style style() const { return _style; }
    const Color& tintColor() const { return _tint; }
    void setTintColor(const Color& color) { _tint = color; }
    const EdgeInsets& imageInsets() const { return _imageInsets; }
    void setImageInsets(const EdgeInsets& insets) { _imageInsets = insets; }
    // Runs the action, as a tap on the item's button does.
    void trigger();

private:
    std::string _title;
    std::shared_ptr<Image> _image;
    Style _style;
    Color _tint = Color(0, 122.0f / 255, 1, 1);
    EdgeInsets _imageInsets;
    Action _action;
};

class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;
    // The look every bar made from now on starts with (the platform's
    // appearance proxy).
    struct Appearance {
        bool hasBarTintColor = false;
        Color barTintColor;
    };
    static Appearance& appearance();

    explicit NavigationBar(const Rect& frame);

    const Color& barTintColor() const { return _barTintColor; }
    void setBarTintColor(const Color& color) { _barTintColor = color; }
    const Color& tintColor() const { return _tintColor; }
    void setTintColor(const Color& color) { _tintColor = color; }
    // Colour of the title text.
    const Color& titleColor() const { return _titleColor; }
    void setTitleColor(const Color& color) { _titleColor = color; }

    // What the bar shows now (rebuilt by the navigation controller).
    Label* titleLabel() const { return _titleLabel.get(); }
    Button* leftButton() const { return _leftButton.get(); }
    Button* rightButton() const { return _rightButton.get(); }
    Button* backButton() const { return _backButton.get(); }

private:
    friend class NavigationController;
    void show(NavigationItem& item, bool canGoBack, std::function<void()> goBack);

    Color _barTintColor = Color::white(0.97f);
    Color _tintColor = Color(0, 122.0f / 255, 1, 1);
    Color _titleColor = Color::blackColor();
    std::shared_ptr<Label> _titleLabel;
    std::shared_ptr<Button> _leftButton;
    std::shared_ptr<Button> _rightButton;
    std::shared_ptr<Button> _backButton;
    std::shared_ptr<View> _titleView;
};

class NavigationController : public ViewController {
public:
    explicit NavigationController(const std::shared_ptr<ViewController>& root);

    void loadView() override;
    void viewDidLoad() override;

    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // Null when only the root is left.
    std::shared_ptr<ViewController> popViewController(bool animated);
    void popToRootViewController(bool animated);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return _stack; }
    ViewController* topViewController() const { return _stack.empty() ? nullptr : _stack.back().get(); }

    NavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return _barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    // Shows the top controller and its navigation item again.
    void refreshBar();

private:
    void showTop(ViewController* previous);

    std::vector<std::shared_ptr<ViewController>> _stack;
    std::shared_ptr<NavigationBar> _bar;
    bool _barHidden = false;
};

} // namespace ui
} // namespace host
