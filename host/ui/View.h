#pragma once
// View: a rectangle of the headless view tree. It keeps what the platform's
// views keep (frame and bounds in points, centre, transform, alpha, hidden,
// tag, clipping, background colour, corner radius, interaction, autoresizing)
// and its subviews in stacking order (last on top). Nothing is drawn here;
// tests read the tree, touches are injected (TouchInjector), and a presenter
// may map the tree onto engine nodes.
//
// Views are shared objects: make them with std::make_shared. A superview
// holds its subviews; a subview points back to it without holding it (the
// superview clears that link when it goes), so a view may build its subviews
// in its constructor. When a view that is a view
// controller's own view enters or leaves a window, that controller hears
// viewWillAppear/viewDidAppear or viewWillDisappear/viewDidDisappear.
//
// Animations (animate) set the final values at once and call their
// completion when the main loop's virtual clock has run the duration.
// Main thread only.

#include "host/ui/Geometry.h"
#include "host/ui/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace ui {

class GestureRecognizer;
class ViewController;
class Window;

// The platform's autoresizing flags.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};

enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center };

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(const Rect& frame = Rect());
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. Setting a frame of a new size resizes the subviews by their
    // autoresizing masks and asks for layout.
    Rect frame() const { return _frame; }
    virtual void setFrame(const Rect& frame);
    // Origin: the scroll offset (0, 0 for plain views); size: the frame's.
    Rect bounds() const { return Rect(_boundsOrigin, _frame.size); }
    void setBounds(const Rect& bounds);
    Point center() const { return _frame.center(); }
    void setCenter(Point center);
    const AffineTransform& transform() const { return _transform; }
    void setTransform(const AffineTransform& transform) { _transform = transform; }

    // Look and behaviour.
    float alpha() const { return _alpha; }
    void setAlpha(float alpha) { _alpha = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha); }
    bool isHidden() const { return _hidden; }
    void setHidden(bool hidden) { _hidden = hidden; }
    int tag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }
    bool clipsToBounds() const { return _clipsToBounds; }
    void setClipsToBounds(bool clips) { _clipsToBounds = clips; }
    // No colour (clear) by default.
    const Color& backgroundColor() const { return _backgroundColor; }
    void setBackgroundColor(const Color& color) { _backgroundColor = color; }
    double cornerRadius() const { return _cornerRadius; }
    void setCornerRadius(double radius) { _cornerRadius = radius; }
    double borderWidth() const { return _borderWidth; }
    void setBorderWidth(double width) { _borderWidth = width; }
    const Color& borderColor() const { return _borderColor; }
    void setBorderColor(const Color& color) { _borderColor = color; }
    bool isUserInteractionEnabled() const { return _userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { _userInteractionEnabled = enabled; }
    unsigned autoresizingMask() const { return _autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { _autoresizingMask = mask; }
    bool autoresizesSubviews() const { return _autoresizesSubviews; }
    void setAutoresizesSubviews(bool resizes) { _autoresizesSubviews = resizes; }
    ContentMode contentMode() const { return _contentMode; }
    void setContentMode(ContentMode mode) { _contentMode = mode; }
    bool isOpaque() const { return _opaque; }
    void setOpaque(bool opaque) { _opaque = opaque; }

    // Hierarchy. Adding a view that has a superview moves it.
    View* superview() const { return _superview; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return _subviews; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void bringSubviewToFront(View* view);
    void sendSubviewToBack(View* view);
    void removeFromSuperview();
    // This view when its tag matches, else the first match among the
    // descendants, depth first in stacking order; null when none.
    View* viewWithTag(int tag);
    bool isDescendantOf(const View* view) const;
    Window* window() const { return _window; }
    // The shared handle of this view.
    std::shared_ptr<View> handle() { return shared_from_this(); }

    // Coordinates (transforms are not applied). A null view is the window.
    Point convertPointTo(Point point, const View* view) const;
    Point convertPointFrom(Point point, const View* view) const;
    Rect convertRectTo(const Rect& rect, const View* view) const;
    Rect convertRectFrom(const Rect& rect, const View* view) const;

    // The deepest visible, interactive descendant (or this view) under
    // `point` (own coordinates); null when the point is outside.
    virtual View* hitTest(Point point);
    virtual bool pointInside(Point point) const;

    // Layout: layoutSubviews runs at once when asked.
    virtual void layoutSubviews() {}
    void setNeedsLayout() { layoutSubviews(); }
    void layoutIfNeeded() {}
    virtual Size sizeThatFits(Size size) const { return _frame.size; }
    void sizeToFit();

    // Resigns the first responder found in this subtree; true when none is left.
    bool endEditing(bool force);

    // Tap recognisers attached to this view.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return _recognizers; }

    // The controller whose own view this is (null for other views).
    ViewController* viewController() const { return _viewController; }

    Responder* nextResponder() const override;
    // Whether the window's first responder is this view.
    bool isFirstResponder() const override;

    // Animations: `animations` runs now; `completion(true)` runs after
    // delay + duration seconds of the main loop's clock.
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = nullptr, double delay = 0);
    // Animations whose completion has not run yet (a reset of the main loop
    // drops them without counting them down).
    static int animationsInFlight();

    // Class name and frame, for test messages.
    virtual std::string describe() const;

protected:
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}

private:
    friend class ViewController;
    friend class Window;
    void setWindowRecursively(Window* window);
    void detachFromSuperview();
    void forgetWindow();
    void resizeSubviews(const Size& oldSize);
    void collectControllers(std::vector<ViewController*>& controllers);

    Rect _frame;
    Point _boundsOrigin;
    AffineTransform _transform;
    float _alpha = 1;
    bool _hidden = false;
    int _tag = 0;
    bool _clipsToBounds = false;
    Color _backgroundColor = Color::clearColor();
    double _cornerRadius = 0;
    double _borderWidth = 0;
    Color _borderColor = Color::blackColor();
    bool _userInteractionEnabled = true;
    unsigned _autoresizingMask = AutoresizingNone;
    bool _autoresizesSubviews = true;
    ContentMode _contentMode = ContentMode::ScaleToFill;
    bool _opaque = true;

    View* _superview = nullptr;
    std::vector<std::shared_ptr<View>> _subviews;
    Window* _window = nullptr;
    ViewController* _viewController = nullptr;
    std::vector<std::shared_ptr<GestureRecognizer>> _recognizers;
};

} // namespace ui
} // namespace host
