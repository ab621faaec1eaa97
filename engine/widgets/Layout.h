#pragma once
// Layout: the container widget. It arranges its children by its layout type
// (absolute: they keep their positions; vertical, horizontal or relative:
// a layout manager places them by their layout parameters, lazily, once
// before drawing after anything changed), draws an optional background (a
// solid colour or gradient layer and an image that may be nine-sliced, all
// protected children below the content), and can clip its content to its
// own rectangle:
// - by stencil: a rectangle drawn into this layout's level of the stencil
//   buffer (the levels are shared with the clipping nodes, so any mix
//   nests; past the surface's stencil bits a level is logged once and
//   clips nothing of its own);
// - by scissor: the layout's rectangle in world space, cut to every
//   clipping layout above it and to any scissor box already in force, which
//   is restored after the content. The rectangle follows the layout when it
//   moves, scales or rotates (a rotated layout clips to its bounding box).
// It also steers focus among its children (wrap-around and hand-over into
// nested containers).
//
// The layout retains its stencil node. create() answers an autoreleased
// layout. Registered with the object factory as "Layout". Main thread only.

#include "engine/render/CustomCommand.h"
#include "engine/scene/detail/StencilLevel.h"
#include "engine/widgets/LayoutManager.h"
#include "engine/widgets/Widget.h"

#include <functional>
#include <string>

namespace e2d {

class DrawNode;
class LayerColor;
class LayerGradient;

namespace ui {

class Scale9Sprite;

class Layout : public Widget, public LayoutProtocol {
public:
    enum class Type {
        ABSOLUTE = 0,
        VERTICAL,
        HORIZONTAL,
        RELATIVE,
    };
    enum class ClippingType {
        STENCIL = 0,
        SCISSOR,
    };
    enum class BackGroundColorType {
        NONE = 0,
        SOLID,
        GRADIENT,
    };

    // Autoreleased; null when init fails.
    static Layout* create();

    ~Layout() override;

    // "Layout".
    std::string getDescription() const override;

    // --- children -----------------------------------------------------------------------
    // A widget child first gets a layout parameter of the layout's kind
    // when its current one is not; the children are arranged again.
    void addChild(Node* child) override;
    void addChild(Node* child, int localZOrder) override;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // --- arrangement --------------------------------------------------------------------
    // Stores the type (even when unchanged) and gives every widget child a
    // parameter of the type's kind.
    virtual void setLayoutType(Type type);
    virtual Type getLayoutType() const { return _layoutType; }
    // Arranges the children now, dirty or not.
    virtual void forceDoLayout();
    // Arranges the children when they are dirty.
    void doLayout() override;
    LayoutManager* createLayoutManager() override;
    Size getLayoutContentSize() const override;
    Vector<Node*> getLayoutElements() const override;

    // --- clipping -----------------------------------------------------------------------
    virtual void setClippingEnabled(bool enabled);
    virtual bool isClippingEnabled() const { return _clippingEnabled; }
    // Switching types while clipping keeps clipping on.
    void setClippingType(ClippingType type);
    ClippingType getClippingType() const { return _clippingType; }
    // The scissor rectangle in world points: this layout's content box (its
    // bounding box in world space), cut to the clipping layouts above it.
    const Rect& clippingRectangle();

    // --- background ---------------------------------------------------------------------
    // NONE, a solid colour layer or a gradient layer, under the image.
    void setBackGroundColorType(BackGroundColorType type);
    BackGroundColorType getBackGroundColorType() const { return _colorType; }
    void setBackGroundColor(const Color3B& color);
    const Color3B& getBackGroundColor() const { return _cColor; }
    void setBackGroundColorGradient(const Color3B& startColor, const Color3B& endColor);
    const Color3B& getBackGroundStartColor() const { return _gStartColor; }
    const Color3B& getBackGroundEndColor() const { return _gEndColor; }
    void setBackGroundColorOpacity(uint8_t opacity);
    uint8_t getBackGroundColorOpacity() const { return _cOpacity; }
    // The gradient's direction, from start to end colour.
    void setBackGroundColorVector(const Vec2& vector);
    const Vec2& getBackGroundColorVector() const { return _alongVector; }

    // The image, centred and (nine-sliced) stretched over the layout. An
    // empty name changes nothing.
    void setBackGroundImage(const std::string& fileName, TextureResType texType = TextureResType::LOCAL);
    const std::string& getBackGroundImageFileName() const { return _backGroundImageFileName; }
    void setBackGroundImageScale9Enabled(bool enabled);
    bool isBackGroundImageScale9Enabled() const { return _backGroundScale9Enabled; }
    void setBackGroundImageCapInsets(const Rect& capInsets);
    const Rect& getBackGroundImageCapInsets() const { return _backGroundImageCapInsets; }
    void setBackGroundImageColor(const Color3B& color);
    const Color3B& getBackGroundImageColor() const { return _backGroundImageColor; }
    void setBackGroundImageOpacity(uint8_t opacity);
    uint8_t getBackGroundImageOpacity() const { return _backGroundImageOpacity; }
    void removeBackGroundImage();
    // The image renderer, or null.
    Scale9Sprite* getBackGroundImage() const { return _backGroundImage; }
    // The colour and gradient layers, or null.
    LayerColor* getBackGroundColorLayer() const { return _colorRender; }
    LayerGradient* getBackGroundGradientLayer() const { return _gradientRender; }

    // --- focus --------------------------------------------------------------------------
    // Focus wraps around inside this layout.
    void setLoopFocus(bool loop) { _loopFocus = loop; }
    bool isLoopFocus() const { return _loopFocus; }
    // Focus entering this layout goes on to a child.
    void setPassFocusToChild(bool pass) { _passFocusToChild = pass; }
    bool isPassFocusToChild() const { return _passFocusToChild; }
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;
    // The world point focus searches measure from: the centre of `widget`
    // (of its accumulated size for a layout).
    static Vec2 getWorldCenterPoint(Widget* widget);

    // Picks the child focus enters by (direction, the widget focus comes
    // from); answers a child index. Bound to the nearest-child search.
    std::function<int(FocusDirection, Widget*)> onPassFocusToChild;

    // --- node ---------------------------------------------------------------------------
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    bool init() override;

protected:
    Layout();

    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

    // A layout parameter of the layout's kind for a widget child that lacks one.
    void supplyTheLayoutParameterLackToChild(Widget* child);
    // The stencil's rectangle over the content size.
    void setStencilClippingSize();
    // The image renderer, made (empty) when missing.
    void addBackGroundImage();

    void stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    // Render time of the scissor pass: the rectangle on, cut to the box in
    // force; afterwards the box and test as they were.
    void onBeforeVisitScissor();
    void onAfterVisitScissor();

    // --- focus steps ----------------------------------------------------------------------
    // The focus moves on from `current` among the children, in or against
    // child order.
    Widget* nextFocusTarget(FocusDirection direction, Widget* current);
    Widget* previousFocusTarget(FocusDirection direction, Widget* current);
    // The stepping of both, in child order or against it.
    Widget* stepFocus(FocusDirection direction, Widget* current, bool forward);
    // What the stepping answers past either end without wrapping.
    Widget* focusPastTheEnd(FocusDirection direction, Widget* current);
    // The focus lands on `next` coming from `current`: a layout passes it
    // on to its children.
    Widget* handFocusTo(FocusDirection direction, Widget* current, Widget* next);
    // The first widget child at or after `index`, else the first before it.
    Widget* widgetChildFrom(ssize_t index);
    // The stepping against child order: the last widget child at or before
    // `index`, else the last after it.
    Widget* widgetChildBefore(ssize_t index);
    // Whether `widget` is last in `direction` in every layout above it.
    static bool isAtContainerEdge(Widget* widget, FocusDirection direction);
    // Whether a layout above `widget` wraps focus in `direction`.
    static bool hasLoopingAncestor(Widget* widget, FocusDirection direction);
    // Focus enters this layout: the child chosen by onPassFocusToChild.
    Widget* enterFocusIntoChildren(FocusDirection direction, Widget* current);
    // Picks the nearest or farthest search for a focus coming from `base`.
    void chooseChildSearch(FocusDirection direction, Widget* base);
    // The index of the focusable child nearest to (farthest from) `base`.
    int findNearestChildWidgetIndex(FocusDirection direction, Widget* base);
    int findFarthestChildWidgetIndex(FocusDirection direction, Widget* base);
    // The smallest (largest) whole distance from `base` to a focusable
    // widget anywhere in `layout`.
    static float calculateNearestDistance(Layout* layout, Widget* base);
    static float calculateFarthestDistance(Layout* layout, Widget* base);
    // Whether some widget child may take the focus.
    bool hasFocusEnabledChild() const;
    // The first widget that is not a layout, depth first; null when none.
    Widget* findFirstNonLayoutWidget();
    // The size the focus search gives this layout: its children's sizes
    // (with half their margins) summed, then averaged across the layout's
    // direction.
    Size getLayoutAccumulatedSize() const;

    BackGroundColorType _colorType = BackGroundColorType::NONE;
    bool _backGroundScale9Enabled = false;
    Scale9Sprite* _backGroundImage = nullptr;
    std::string _backGroundImageFileName;
    Rect _backGroundImageCapInsets;
    TextureResType _bgImageTexType = TextureResType::LOCAL;
    Color3B _backGroundImageColor = Color3B::WHITE;
    uint8_t _backGroundImageOpacity = 255;

    LayerColor* _colorRender = nullptr;
    LayerGradient* _gradientRender = nullptr;
    Color3B _cColor = Color3B::WHITE;
    Color3B _gStartColor = Color3B::WHITE;
    Color3B _gEndColor = Color3B::WHITE;
    Vec2 _alongVector{0.0f, -1.0f};
    uint8_t _cOpacity = 255;

    bool _clippingEnabled = false;
    Type _layoutType = Type::ABSOLUTE;
    ClippingType _clippingType = ClippingType::STENCIL;
    DrawNode* _clippingStencil = nullptr;
    Rect _clippingRect;
    Layout* _clippingParent = nullptr;
    bool _clippingRectDirty = true;

    // The stencil pass's level and commands; the scissor pass's commands.
    e2d::detail::StencilLevel _stencilLevel;
    CustomCommand _beforeVisitCmdScissor;
    CustomCommand _afterVisitCmdScissor;
    // The scissor state before this layout's pass.
    bool _scissorOldState = false;
    Rect _clippingOldRect;

    bool _doLayoutDirty = true;
    // Set by the scrolling containers while they handle a touch that began
    // on a descendant.
    bool _isInterceptTouch = false;

    bool _loopFocus = false;
    bool _passFocusToChild = true;
    bool _isFocusPassing = false;
};

} // namespace ui
} // namespace e2d
