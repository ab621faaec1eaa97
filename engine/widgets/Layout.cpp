/*
 * Implements the container widget. Adding, removing or retyping children, resizing and entering
 * the scene only mark the arrangement dirty, and visit then runs the layout manager chosen by the
 * layout type once before drawing. Clipping uses either a stencil drawn from a DrawNode rectangle
 * or a GL scissor rectangle; the scissor rectangle is computed in world space and narrowed by the
 * nearest clipping ancestor layout. The background is protected children under the content: a
 * solid or gradient colour layer below an optional image, each made on demand and kept at the
 * content size.
 */
#include "engine/widgets/Layout.h"

#include "engine/core/AffineTransform.h"
#include "engine/core/ObjectFactory.h"
#include "engine/platform/GLView.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Director.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Layer.h"
#include "engine/widgets/LayoutParameter.h"
#include "engine/widgets/Scale9Sprite.h"

#include <algorithm>
#include <new>

namespace e2d {
namespace ui {

namespace {

// z order and tag of the background renderers among the protected children.
constexpr int kBackGroundImageZ = -1;
// The colour layer sits below the image, so transparent parts of the image show the colour
// through.
constexpr int kBackGroundColorZ = -2;
constexpr int kBackGroundTag = -1;

const ObjectFactory::TypeEntry s_layoutType("Layout", []() -> Ref* { return Layout::create(); });

// The part of `a` inside `b`; an empty overlap keeps its origin inside `b`
// with a zero size.
Rect intersection(const Rect& a, const Rect& b)
{
    const float x0 = std::max(a.getMinX(), b.getMinX());
    const float y0 = std::max(a.getMinY(), b.getMinY());
    const float x1 = std::min(a.getMaxX(), b.getMaxX());
    const float y1 = std::min(a.getMaxY(), b.getMaxY());
    // Example: a at (0,0,10,10) and b at (20,0,10,10) give x0 20 and x1 10, so the result is
    // origin (20,0) with width 0 and height 10. The min against b's maximum keeps the origin of a
    // disjoint rectangle from landing past b.
    return Rect(std::min(x0, b.getMaxX()), std::min(y0, b.getMaxY()), std::max(0.0f, x1 - x0),
                std::max(0.0f, y1 - y0));
}

} // namespace

Layout* Layout::create()
{
    return initAndAutorelease(new (std::nothrow) Layout());
}

Layout::Layout() = default;

Layout::~Layout()
{
    E2D_SAFE_RELEASE(_clippingStencil);
}

bool Layout::init()
{
    if (!Widget::init()) {
        return false;
    }
    // A layout keeps the size it is given instead of taking its content's size, and starts empty,
    // anchored at its bottom-left corner.
    ignoreContentAdaptWithSize(false);
    setContentSize(Size::ZERO);
    setAnchorPoint(Vec2::ZERO);
    onPassFocusToChild = [this](FocusDirection direction, Widget* base) {
        return findNearestChildWidgetIndex(direction, base);
    };
    return true;
}

std::string Layout::getDescription() const
{
    return "Layout";
}

Widget* Layout::createCloneInstance()
{
    return Layout::create();
}

void Layout::copyClonedWidgetChildren(Widget* model)
{
    Widget::copyClonedWidgetChildren(model);
}

void Layout::copySpecialProperties(Widget* widget)
{
    auto* model = dynamic_cast<Layout*>(widget);
    if (!model) {
        return;
    }
    // Nine-slice is set before the image so the image renderer is made in the model's slice mode,
    // and the insets afterwards so they reach a loaded image. The colour type is set before the
    // colours and the opacity, though a new colour renderer is built from the stored values
    // anyway.
    setBackGroundImageScale9Enabled(model->_backGroundScale9Enabled);
    setBackGroundImage(model->_backGroundImageFileName, model->_bgImageTexType);
    setBackGroundImageCapInsets(model->_backGroundImageCapInsets);
    setBackGroundColorType(model->_colorType);
    setBackGroundColor(model->_cColor);
    setBackGroundColorGradient(model->_gStartColor, model->_gEndColor);
    setBackGroundColorOpacity(model->_cOpacity);
    setBackGroundColorVector(model->_alongVector);
    setLayoutType(model->_layoutType);
    // Clipping is enabled under the current type first; setClippingType then rebuilds the stencil
    // node if the model's type needs it.
    setClippingEnabled(model->_clippingEnabled);
    setClippingType(model->_clippingType);
    _loopFocus = model->_loopFocus;
    _passFocusToChild = model->_passFocusToChild;
}

// --- children ---------------------------------------------------------------------------

void Layout::addChild(Node* child)
{
    // A null child goes to the base class unchanged instead of being dereferenced for its z order
    // and tag.
    if (!child) {
        Widget::addChild(child);
        return;
    }
    addChild(child, child->getLocalZOrder(), child->getTag());
}

void Layout::addChild(Node* child, int localZOrder)
{
    if (!child) {
        Widget::addChild(child, localZOrder);
        return;
    }
    addChild(child, localZOrder, child->getTag());
}

void Layout::addChild(Node* child, int localZOrder, int tag)
{
    // Only widgets carry a layout parameter; other nodes are added as they are.
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        supplyTheLayoutParameterLackToChild(widget);
    }
    Widget::addChild(child, localZOrder, tag);
    // Changes to the child list only mark the layout dirty; the arrangement runs at the next
    // visit.
    _doLayoutDirty = true;
}

void Layout::addChild(Node* child, int localZOrder, const std::string& name)
{
    if (auto* widget = dynamic_cast<Widget*>(child)) {
        supplyTheLayoutParameterLackToChild(widget);
    }
    Widget::addChild(child, localZOrder, name);
    _doLayoutDirty = true;
}

void Layout::removeChild(Node* child, bool cleanup)
{
    Widget::removeChild(child, cleanup);
    _doLayoutDirty = true;
}

void Layout::removeAllChildren()
{
    Widget::removeAllChildren();
    _doLayoutDirty = true;
}

void Layout::removeAllChildrenWithCleanup(bool cleanup)
{
    Widget::removeAllChildrenWithCleanup(cleanup);
    _doLayoutDirty = true;
}

// --- arrangement ------------------------------------------------------------------------

void Layout::supplyTheLayoutParameterLackToChild(Widget* child)
{
    if (!child) {
        return;
    }
    switch (_layoutType) {
    case Type::VERTICAL:
    case Type::HORIZONTAL:
        // A parameter of the right kind is kept, so settings made on it survive; a missing
        // parameter, or one of the other kind, is replaced with a default one.
        if (!dynamic_cast<LinearLayoutParameter*>(child->getLayoutParameter())) {
            child->setLayoutParameter(LinearLayoutParameter::create());
        }
        break;
    case Type::RELATIVE:
        if (!dynamic_cast<RelativeLayoutParameter*>(child->getLayoutParameter())) {
            child->setLayoutParameter(RelativeLayoutParameter::create());
        }
        break;
    // An absolute layout positions nothing, so children keep whatever parameter they already have.
    case Type::ABSOLUTE:
        break;
    }
}

void Layout::setLayoutType(Type type)
{
    _layoutType = type;
    // Every current child is checked again, since children added earlier got the parameter kind
    // the old type needed.
    for (Node* child : _children) {
        supplyTheLayoutParameterLackToChild(dynamic_cast<Widget*>(child));
    }
    _doLayoutDirty = true;
}

LayoutManager* Layout::createLayoutManager()
{
    switch (_layoutType) {
    case Type::VERTICAL:
        return LinearVerticalLayoutManager::create();
    case Type::HORIZONTAL:
        return LinearHorizontalLayoutManager::create();
    case Type::RELATIVE:
        return RelativeLayoutManager::create();
    case Type::ABSOLUTE:
        break;
    }
    return nullptr;
}

void Layout::doLayout()
{
    if (!_doLayoutDirty) {
        return;
    }
    // Children are sorted first so the manager walks them in draw order.
    sortAllChildren();
    // A new manager is made for each pass and not kept on the layout; a dirty absolute layout just
    // clears the flag.
    if (LayoutManager* manager = createLayoutManager()) {
        manager->doLayout(this);
    }
    _doLayoutDirty = false;
}

void Layout::forceDoLayout()
{
    // The flag is set first so the pass runs even when nothing else has marked the layout dirty.
    _doLayoutDirty = true;
    doLayout();
}

Size Layout::getLayoutContentSize() const
{
    return _contentSize;
}

Vector<Node*> Layout::getLayoutElements() const
{
    return _children;
}

// --- size and life cycle ----------------------------------------------------------------

void Layout::onSizeChanged()
{
    Widget::onSizeChanged();
    // The stencil rectangle is redrawn at the new size at once, while the arrangement and the
    // scissor rectangle wait for the next visit.
    setStencilClippingSize();
    _doLayoutDirty = true;
    _clippingRectDirty = true;
    if (_backGroundImage) {
        _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
        if (_backGroundScale9Enabled) {
            // Only a nine-slice image is stretched to the layout; a plain image keeps its own size
            // and is only centred.
            _backGroundImage->setPreferredSize(_contentSize);
        }
    }
    if (_colorRender) {
        _colorRender->setContentSize(_contentSize);
    }
    if (_gradientRender) {
        _gradientRender->setContentSize(_contentSize);
    }
}

void Layout::onEnter()
{
    Widget::onEnter();
    // The stencil node is held outside the child list, so it has to be told of entering and
    // leaving the scene here.
    if (_clippingStencil) {
        _clippingStencil->onEnter();
    }
    // Entering may come with a new parent or transform, so the arrangement and the clipping
    // rectangle are both computed again at the next visit.
    _doLayoutDirty = true;
    _clippingRectDirty = true;
}

void Layout::onExit()
{
    Widget::onExit();
    if (_clippingStencil) {
        _clippingStencil->onExit();
    }
}

// --- clipping ---------------------------------------------------------------------------

void Layout::setClippingEnabled(bool enabled)
{
    if (enabled == _clippingEnabled) {
        return;
    }
    _clippingEnabled = enabled;
    // A scissor needs no node; only the stencil type creates or drops the DrawNode.
    if (_clippingType != ClippingType::STENCIL) {
        return;
    }
    if (enabled) {
        _clippingStencil = DrawNode::create();
        if (!_clippingStencil) {
            return;
        }
        // A stencil made while the layout is already running would otherwise never get onEnter,
        // because the tree does not reach it.
        if (_running) {
            _clippingStencil->onEnter();
        }
        // Retained because no parent holds it; the destructor and the disable branch release it.
        _clippingStencil->retain();
        setStencilClippingSize();
    } else if (_clippingStencil) {
        if (_running) {
            _clippingStencil->onExit();
        }
        E2D_SAFE_RELEASE_NULL(_clippingStencil);
    }
}

void Layout::setClippingType(ClippingType type)
{
    if (type == _clippingType) {
        return;
    }
    // Clipping is turned off under the old type and back on under the new one, so a stencil node
    // is made or dropped to match while the enabled setting is kept.
    const bool clipping = _clippingEnabled;
    setClippingEnabled(false);
    _clippingType = type;
    setClippingEnabled(clipping);
}

void Layout::setStencilClippingSize()
{
    // onSizeChanged calls this on every resize whatever the type, so it does nothing unless
    // stencil clipping is on and its node exists.
    if (!_clippingEnabled || _clippingType != ClippingType::STENCIL || !_clippingStencil) {
        return;
    }
    const Vec2 corners[4] = {Vec2::ZERO, Vec2(_contentSize.width, 0),
                             Vec2(_contentSize.width, _contentSize.height), Vec2(0, _contentSize.height)};
    // The colour never shows: the stencil pass writes no colour.
    _clippingStencil->clear();
    _clippingStencil->drawPolygon(corners, 4, Color4F(0, 1, 0, 1), 0, Color4F(0, 0, 0, 0));
}

const Rect& Layout::clippingRectangle()
{
    // The rectangle is cached until visit marks it dirty after a move, scale, rotation or resize
    // here or in an ancestor.
    if (!_clippingRectDirty) {
        return _clippingRect;
    }
    // The content box in world space (its bounding box when rotated), so the
    // anchor point, mirroring and rotation are all accounted for.
    Rect rect = RectApplyAffineTransform(Rect(0, 0, _contentSize.width, _contentSize.height),
                                         getNodeToWorldAffineTransform());

    _clippingParent = nullptr;
    // Only an unbroken chain of Layout parents is searched: the first ancestor that is not a
    // Layout ends the search, so a clipping layout above it does not narrow this one.
    for (Node* parent = _parent; parent; parent = parent->getParent()) {
        auto* layout = dynamic_cast<Layout*>(parent);
        if (!layout) {
            break;
        }
        if (layout->isClippingEnabled()) {
            _clippingParent = layout;
            break;
        }
    }
    if (_clippingParent) {
        // The parent's rectangle is itself computed and cached the same way, so nested clips
        // intersect all the way up the chain.
        rect = intersection(rect, _clippingParent->clippingRectangle());
    }
    _clippingRect = rect;
    _clippingRectDirty = false;
    return _clippingRect;
}

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible) {
        return;
    }
    // Renderers are fitted and children laid out before the transform check and the drawing, so
    // this frame already draws the new arrangement.
    adaptRenderers();
    doLayout();

    // Moved, scaled, rotated or resized (here or above): the scissor
    // rectangle must follow.
    if ((parentFlags & FLAGS_DIRTY_MASK) || _transformUpdated || _contentSizeDirty) {
        _clippingRectDirty = true;
    }

    if (!_clippingEnabled) {
        ProtectedNode::visit(renderer, parentTransform, parentFlags);
        return;
    }
    switch (_clippingType) {
    case ClippingType::STENCIL:
        stencilClippingVisit(renderer, parentTransform, parentFlags);
        break;
    case ClippingType::SCISSOR:
        scissorClippingVisit(renderer, parentTransform, parentFlags);
        break;
    }
}

void Layout::stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // A camera that does not see this node skips the stencil commands as well, not just the
    // children.
    if (!isVisitableByVisitingCamera()) {
        return;
    }
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // The layout's model-view matrix is pushed so the stencil and the children draw relative to
    // it, and it is popped after queueEnd so the caller's matrix is restored.
    _director->pushMatrix(MatrixStackType::MODELVIEW);
    _director->loadMatrix(MatrixStackType::MODELVIEW, _modelViewTransform);

    // Everything below goes into the level's render group, drawn in this order.
    _stencilLevel.queueBegin(renderer, _globalZOrder, _director, false, "Layout");

    if (_clippingStencil) {
        _clippingStencil->visit(renderer, _modelViewTransform, flags);
    }

    _stencilLevel.queueAfterStencil(renderer, _globalZOrder);

    visitInDrawOrder(renderer, _modelViewTransform, flags);

    _stencilLevel.queueEnd(renderer, _globalZOrder);
    _director->popMatrix(MatrixStackType::MODELVIEW);
}

void Layout::scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // Both commands take the layout's global z so they bracket the children's commands; they are
    // members because the renderer is handed their addresses.
    _beforeVisitCmdScissor.init(_globalZOrder);
    _beforeVisitCmdScissor.func = [this] { onBeforeVisitScissor(); };
    renderer->addCommand(&_beforeVisitCmdScissor);

    ProtectedNode::visit(renderer, parentTransform, parentFlags);

    _afterVisitCmdScissor.init(_globalZOrder);
    _afterVisitCmdScissor.func = [this] { onAfterVisitScissor(); };
    renderer->addCommand(&_afterVisitCmdScissor);
}

void Layout::onBeforeVisitScissor()
{
    GLView* view = _director->getOpenGLView();
    // The rectangle is taken when the command runs, not at visit time; clippingRectangle returns
    // its cache unless visit marked it dirty.
    Rect rect = clippingRectangle();

    // The current scissor state and box are saved so onAfterVisitScissor can put them back, which
    // lets nested layouts each save and restore in turn.
    _scissorOldState = glIsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
    GLint box[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    _clippingOldRect = Rect(static_cast<float>(box[0]), static_cast<float>(box[1]), static_cast<float>(box[2]),
                            static_cast<float>(box[3]));

    // Inside an enclosing scissor (another container, a camera) the content
    // must stay within both.
    if (_scissorOldState && view) {
        // Example: this rectangle at (0,0,100,100) inside an active scissor at (50,50,100,100)
        // becomes (50,50,50,50).
        rect = intersection(rect, view->getScissorRect());
    }
    glEnable(GL_SCISSOR_TEST);
    if (view) {
        view->setScissorInPoints(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    } else {
        // Without a GL view points are pixels.
        glScissor(static_cast<GLint>(rect.origin.x), static_cast<GLint>(rect.origin.y),
                  static_cast<GLsizei>(rect.size.width), static_cast<GLsizei>(rect.size.height));
    }
}

void Layout::onAfterVisitScissor()
{
    glScissor(static_cast<GLint>(_clippingOldRect.origin.x), static_cast<GLint>(_clippingOldRect.origin.y),
              static_cast<GLsizei>(_clippingOldRect.size.width), static_cast<GLsizei>(_clippingOldRect.size.height));
    // The saved box is put back even when the test was off before, so the GL scissor box also ends
    // as it was.
    if (!_scissorOldState) {
        glDisable(GL_SCISSOR_TEST);
    }
}

// --- background colour ------------------------------------------------------------------

void Layout::setBackGroundColorType(BackGroundColorType type)
{
    if (_colorType == type) {
        return;
    }
    // Switching type drops the renderer the old type used; an old type of NONE passes both checks,
    // and any renderer left is dropped too.
    const bool dropColor = _colorType == BackGroundColorType::NONE || _colorType == BackGroundColorType::SOLID;
    const bool dropGradient = _colorType == BackGroundColorType::NONE || _colorType == BackGroundColorType::GRADIENT;
    if (dropColor && _colorRender) {
        removeProtectedChild(_colorRender, true);
        _colorRender = nullptr;
    }
    if (dropGradient && _gradientRender) {
        removeProtectedChild(_gradientRender, true);
        _gradientRender = nullptr;
    }

    _colorType = type;
    switch (_colorType) {
    case BackGroundColorType::SOLID:
        // The new renderer is built from the stored colour, opacity and size, so setters called
        // before the type was chosen still take effect.
        _colorRender = LayerColor::create();
        if (_colorRender) {
            _colorRender->setContentSize(_contentSize);
            _colorRender->setOpacity(_cOpacity);
            _colorRender->setColor(_cColor);
            addProtectedChild(_colorRender, kBackGroundColorZ, kBackGroundTag);
        }
        break;
    case BackGroundColorType::GRADIENT:
        _gradientRender = LayerGradient::create();
        if (_gradientRender) {
            _gradientRender->setContentSize(_contentSize);
            _gradientRender->setOpacity(_cOpacity);
            _gradientRender->setStartColor(_gStartColor);
            _gradientRender->setEndColor(_gEndColor);
            _gradientRender->setVector(_alongVector);
            addProtectedChild(_gradientRender, kBackGroundColorZ, kBackGroundTag);
        }
        break;
    case BackGroundColorType::NONE:
        break;
    }
}

void Layout::setBackGroundColor(const Color3B& color)
{
    _cColor = color;
    if (_colorRender) {
        _colorRender->setColor(color);
    }
}

void Layout::setBackGroundColorGradient(const Color3B& startColor, const Color3B& endColor)
{
    _gStartColor = startColor;
    _gEndColor = endColor;
    if (_gradientRender) {
        _gradientRender->setStartColor(startColor);
        _gradientRender->setEndColor(endColor);
    }
}

void Layout::setBackGroundColorOpacity(uint8_t opacity)
{
    _cOpacity = opacity;
    // The opacity is stored for whatever type comes later; only the live renderer of the current
    // type is updated now.
    switch (_colorType) {
    case BackGroundColorType::SOLID:
        if (_colorRender) {
            _colorRender->setOpacity(opacity);
        }
        break;
    case BackGroundColorType::GRADIENT:
        if (_gradientRender) {
            _gradientRender->setOpacity(opacity);
        }
        break;
    case BackGroundColorType::NONE:
        break;
    }
}

void Layout::setBackGroundColorVector(const Vec2& vector)
{
    _alongVector = vector;
    // Stored even without a gradient, and applied when a gradient renderer is made.
    if (_gradientRender) {
        _gradientRender->setVector(vector);
    }
}

// --- background image -------------------------------------------------------------------

void Layout::addBackGroundImage()
{
    _backGroundImage = Scale9Sprite::create();
    if (!_backGroundImage) {
        return;
    }
    // The image starts as a plain sprite; its callers then set the layout's slice mode on it.
    _backGroundImage->setScale9Enabled(false);
    addProtectedChild(_backGroundImage, kBackGroundImageZ, kBackGroundTag);
    _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
}

void Layout::setBackGroundImage(const std::string& fileName, TextureResType texType)
{
    if (fileName.empty()) {
        return;
    }
    // The image renderer is made only when a file is first set, and it takes the layout's current
    // slice mode.
    if (!_backGroundImage) {
        addBackGroundImage();
        if (!_backGroundImage) {
            return;
        }
        _backGroundImage->setScale9Enabled(_backGroundScale9Enabled);
    }
    _backGroundImageFileName = fileName;
    _bgImageTexType = texType;
    // LOCAL loads an image file and PLIST a named sprite frame; the same sprite is initialised
    // again, so it stays in place as a protected child.
    switch (texType) {
    case TextureResType::LOCAL:
        _backGroundImage->initWithFile(fileName);
        break;
    case TextureResType::PLIST:
        _backGroundImage->initWithSpriteFrameName(fileName);
        break;
    }
    if (_backGroundScale9Enabled) {
        _backGroundImage->setPreferredSize(_contentSize);
    }
    _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    _backGroundImage->setColor(_backGroundImageColor);
    _backGroundImage->setOpacity(_backGroundImageOpacity);
}

void Layout::setBackGroundImageScale9Enabled(bool enabled)
{
    if (_backGroundScale9Enabled == enabled) {
        return;
    }
    _backGroundScale9Enabled = enabled;
    if (!_backGroundImage) {
        // With no image yet, one is made and loaded from the stored name; an empty stored name
        // leaves it as an empty sprite, because setBackGroundImage returns at once.
        addBackGroundImage();
        if (!_backGroundImage) {
            return;
        }
        setBackGroundImage(_backGroundImageFileName, _bgImageTexType);
    }
    _backGroundImage->setScale9Enabled(_backGroundScale9Enabled);
    // The insets are sent again because setBackGroundImageCapInsets passes them to the image only
    // while nine-slice is on.
    setBackGroundImageCapInsets(_backGroundImageCapInsets);
    // Re-cutting the slices sizes the image to itself: stretch it over the
    // layout again.
    if (_backGroundScale9Enabled) {
        _backGroundImage->setPreferredSize(_contentSize);
    }
}

void Layout::setBackGroundImageCapInsets(const Rect& capInsets)
{
    _backGroundImageCapInsets = capInsets;
    if (_backGroundScale9Enabled && _backGroundImage) {
        _backGroundImage->setCapInsets(capInsets);
    }
}

void Layout::setBackGroundImageColor(const Color3B& color)
{
    _backGroundImageColor = color;
    if (_backGroundImage) {
        _backGroundImage->setColor(color);
    }
}

void Layout::setBackGroundImageOpacity(uint8_t opacity)
{
    _backGroundImageOpacity = opacity;
    if (_backGroundImage) {
        _backGroundImage->setOpacity(opacity);
    }
}

void Layout::removeBackGroundImage()
{
    if (!_backGroundImage) {
        return;
    }
    removeProtectedChild(_backGroundImage, true);
    _backGroundImage = nullptr;
    // The name is cleared so a later slice switch or a clone of this layout does not load the
    // image again.
    _backGroundImageFileName.clear();
}

} // namespace ui
} // namespace e2d
