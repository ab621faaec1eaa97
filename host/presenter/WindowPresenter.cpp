/*
 * Draws a host::ui view tree over the game each frame with engine nodes kept under the presenter's
 * own root. An after-visit listener calls drawOver, which runs sync and then visits that root.
 * sync walks the tree from the window and gives each drawn view a Mirror of nodes with rising
 * z-order. It then drops the mirrors no longer reached and hands the keyboard to the first
 * responder's edit box or web view. A swallowing touch listener turns engine touches into window
 * points for a TouchInjector, except touches on the window itself or the root controller's view.
 * Image textures are cached per image.
 */
#include "host/presenter/WindowPresenter.h"

#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerCustom.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/Touch.h"
#include "engine/platform/Image.h"
#include "engine/platform/linux/E2DEAGLView.h"
#include "engine/platform/linux/E2DOverlayView.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/Director.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Sprite.h"
#include "engine/text/Label.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/linux/EditBoxImplLinux.h"
#include "engine/widgets/linux/OverlayHost.h"
#include "host/editbox/TextControl.h"
#include "host/runtime/Log.h"
#include "host/ui/Button.h"
#include "host/ui/ImageView.h"
#include "host/ui/Keyboard.h"
#include "host/ui/Label.h"
#include "host/ui/Snapshot.h"
#include "host/ui/TextField.h"
#include "host/ui/TouchInjector.h"
#include "host/ui/ViewController.h"
#include "host/uiweb/WebView.h"
#include "host/webpage/PageTexture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace host {
namespace ui {

namespace {

constexpr int kTouchPriority = -1000; // before every scene-graph listener
// Segments of each quarter circle of a rounded corner.
constexpr int kCornerSegments = 12;

// The outline, counter-clockwise, of the rectangle (x, y, w, h) with its
// corners rounded by (rx, ry), each at most half the side; a convex polygon.
std::vector<e2d::Vec2> roundedRectOutline(float x, float y, float w, float h, float rx, float ry)
{
    // Radii are clamped to [0, half the side]. For example, w=40 and rx=30 give rx=20, so opposite
    // arcs meet but never cross.
    rx = std::min(std::max(rx, 0.0f), w / 2);
    ry = std::min(std::max(ry, 0.0f), h / 2);
    // Corner centres from the bottom right, counter-clockwise, and the angle each arc starts at.
    const std::array<e2d::Vec2, 4> centres = {e2d::Vec2(x + w - rx, y + ry), e2d::Vec2(x + w - rx, y + h - ry),
                                              e2d::Vec2(x + rx, y + h - ry), e2d::Vec2(x + rx, y + ry)};
    const float quarter = static_cast<float>(M_PI / 2);
    std::vector<e2d::Vec2> outline;
    outline.reserve(4 * (kCornerSegments + 1));
    for (size_t corner = 0; corner < centres.size(); ++corner) {
        // Corner 0 starts at -90°, so the arcs run -90..0 at the bottom right, 0..90 at the top
        // right, and so on. Each corner adds 13 points (52 in all, matching the reserve), and
        // straight edges join one arc's end to the next arc's start.
        const float start = (static_cast<float>(corner) - 1) * quarter;
        for (int step = 0; step <= kCornerSegments; ++step) {
            const float angle = start + quarter * static_cast<float>(step) / kCornerSegments;
            outline.emplace_back(centres[corner].x + rx * std::cos(angle), centres[corner].y + ry * std::sin(angle));
        }
    }
    return outline;
}

e2d::Color3B color3(const Color& c)
{
    // Clamped to [0,1] and rounded. For example, 0.5 gives lround(127.5) = 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::min(1.0f, std::max(0.0f, v)) * 255)); };
    return e2d::Color3B(byte(c.r), byte(c.g), byte(c.b));
}

uint8_t opacity(float alpha)
{
    return static_cast<uint8_t>(std::lround(std::min(1.0f, std::max(0.0f, alpha)) * 255));
}

Rect intersect(const Rect& a, const Rect& b)
{
    double x0 = std::max(a.minX(), b.minX());
    double y0 = std::max(a.minY(), b.minY());
    double x1 = std::min(a.maxX(), b.maxX());
    double y1 = std::min(a.maxY(), b.maxY());
    // With no overlap the result is an empty rect, whose zero width tells mirror to skip the view.
    return x1 > x0 && y1 > y0 ? Rect(x0, y0, x1 - x0, y1 - y0) : Rect();
}

// Every edit box is made with the Linux side.
e2d::ui::EditBoxImplLinux* editBoxImpl(e2d::ui::EditBox* box)
{
    return static_cast<e2d::ui::EditBoxImplLinux*>(box->getImpl());
}

// Links an edit box to the tree's field it edits: the field keeps the text.
class FieldLink : public e2d::ui::EditBoxDelegate {
public:
    explicit FieldLink(const std::shared_ptr<View>& view) : _view(view) {}

    // Each change typed into the box is typed into the field, as the keyboard
    // would type it there; the box then shows what the field took.
    void editBoxTextChanged(e2d::ui::EditBox* box, const std::string& text) override
    {
        // The view may be gone; the cast then sees null and the change is ignored.
        std::shared_ptr<View> view = _view.lock();
        auto* field = dynamic_cast<TextField*>(view.get());
        if (!field) {
            return;
        }
        typeInto(*field, text);
        // When the field's delegate refused or altered the change, the box is set back to the
        // field's text.
        if (box->getText() != field->text()) {
            box->setText(field->text().c_str());
        }
    }
    // The box stops editing for the return key or for a touch on the window;
    // only the return key is the field's.
    void editBoxReturn(e2d::ui::EditBox* box) override
    {
        // The same callback also fires when a window touch ends editing; that case must not press
        // return on the field.
        if (!editBoxImpl(box)->isEndingOnReturn()) {
            return;
        }
        std::shared_ptr<View> view = _view.lock();
        if (auto* field = dynamic_cast<TextField*>(view.get())) {
            field->pressReturn();
        }
    }

private:
    // Back-spaces over what `typed` no longer holds, then types the rest as
    // one run; the field's delegate may refuse either.
    static void typeInto(TextField& field, const std::string& typed)
    {
        // Checks whether the field's current text is a leading part of what the box now holds.
        auto isPrefix = [&typed](const std::string& text) { return typed.compare(0, text.size(), text) == 0; };
        // Each back-space takes one character: never more of them than bytes.
        for (size_t left = field.text().size(); left > 0 && !isPrefix(field.text()); --left) {
            // For example, with field "abc" and box "abX", one back-space leaves "ab" and "X" is
            // then inserted. If the field refuses the back-space, nothing more is done.
            if (!field.deleteBackward()) {
                return;
            }
        }
        const std::string& text = field.text();
        // When the loop ran out without reaching a prefix, nothing is inserted.
        if (isPrefix(text) && typed.size() > text.size()) {
            field.insertText(typed.substr(text.size()));
        }
    }

    std::weak_ptr<View> _view;
};

} // namespace

// Holds the platform view's keyboard for the tree's web view that is first
// responder, and hands it what is typed. Losing the keyboard to anyone else
// (an edit box, the game) ends the web view's turn.
class WindowPresenter::PageKeys : public e2d::E2DOverlayView {
public:
    const char* getClassName() const override { return "UIWebView"; }
    // The holder accepts the keyboard only while it serves a live web view.
    bool canBecomeFirstResponder() const override { return !_view.expired(); }

    // `view` takes the keyboard (null: nobody here holds it).
    void serve(WebView* view)
    {
        if (!view) {
            _view.reset();
            // _view is cleared first, so the override below finds no web view to tell.
            resignFirstResponder(); // quietly: the tree moved on already
            return;
        }
        // Held weakly, so holding the keyboard never keeps a web view alive.
        _view = std::static_pointer_cast<WebView>(view->handle());
        // The holder already has the keyboard: only its target changes.
        if (isFirstResponder()) {
            return;
        }
        if (e2d::E2DEAGLView* platform = e2d::ui::detail::OverlayHost::current().eaglView) {
            platform->addSubview(this);
        }
        // If the keyboard cannot be taken, the target is dropped, which also makes
        // canBecomeFirstResponder false.
        if (!becomeFirstResponder()) {
            _view.reset();
        }
    }

    bool resignFirstResponder() override
    {
        // Checked before the base class resigns. Only a real loss of the keyboard ends the web
        // view's turn, and the exchange clears _view before the call so the web view's reply
        // cannot reach it again.
        const bool held = isFirstResponder();
        E2DOverlayView::resignFirstResponder();
        if (held) {
            if (std::shared_ptr<WebView> view = std::exchange(_view, {}).lock()) {
                view->resignFirstResponder();
            }
        }
        return true;
    }
    void insertText(const std::string& text) override
    {
        if (std::shared_ptr<WebView> view = _view.lock()) {
            view->insertText(text);
        }
    }
    void deleteBackward() override
    {
        if (std::shared_ptr<WebView> view = _view.lock()) {
            view->deleteBackward();
        }
    }

private:
    std::weak_ptr<WebView> _view;
};

namespace {

e2d::ui::EditBox::KeyboardReturnType returnType(ReturnKeyType key)
{
    using Type = e2d::ui::EditBox::KeyboardReturnType;
    switch (key) {
    case ReturnKeyType::Done:
        return Type::DONE;
    case ReturnKeyType::Go:
        return Type::GO;
    case ReturnKeyType::Send:
        return Type::SEND;
    // Every other return key falls back to the engine's default.
    default:
        return Type::DEFAULT;
    }
}

e2d::ui::EditBox::InputMode inputMode(KeyboardType keyboard)
{
    using Mode = e2d::ui::EditBox::InputMode;
    switch (keyboard) {
    case KeyboardType::EmailAddress:
        return Mode::EMAIL_ADDRESS;
    case KeyboardType::NumberPad:
        return Mode::NUMERIC;
    // Every other keyboard type edits as a single line.
    default:
        return Mode::SINGLE_LINE;
    }
}

} // namespace

// The engine nodes standing for one view; they live under the presenter's
// root while the view is drawn.
struct WindowPresenter::Mirror {
    std::weak_ptr<View> view;
    e2d::DrawNode* background = nullptr;
    e2d::Sprite* image = nullptr;
    e2d::Sprite* image2 = nullptr; // a button's image over its background
    e2d::Label* text = nullptr;
    e2d::ui::EditBox* field = nullptr;
    e2d::Sprite* page = nullptr; // a web view's page
    std::unique_ptr<web::PageTexture> pageTexture;
    std::unique_ptr<FieldLink> link; // the field's delegate
    bool secure = false;             // the field's box has secure entry
    // The string last given to the label, so setString runs only when the text changes.
    std::string shownText;
    // The sync pass number when this view was last reached; sync drops mirrors whose value is
    // older.
    unsigned seen = 0;
    // Points at image or image2. It is reset to image on each pass, and placeImage moves it on.
    e2d::Sprite** nextSprite = nullptr;

    std::array<e2d::Node*, 6> nodes() const { return {background, image, image2, text, field, page}; }
    void hideAll()
    {
        for (e2d::Node* node : nodes()) {
            if (node) {
                node->setVisible(false);
            }
        }
    }
    // The field's box goes (without a word to the field).
    void dropField()
    {
        if (!field) {
            return;
        }
        // The delegate is detached before the keyboard closes, so the close cannot reach the field
        // through the link.
        field->setDelegate(nullptr);
        field->getImpl()->closeKeyboard();
        field->removeFromParent();
        field->release();
        field = nullptr;
        link.reset();
    }
    void drop()
    {
        // The field goes first: dropField nulls it, so the loop below does not release it a second
        // time.
        dropField();
        for (e2d::Node* node : nodes()) {
            if (node) {
                node->removeFromParent();
                node->release();
            }
        }
    }
};

WindowPresenter::WindowPresenter(const std::shared_ptr<Window>& window, e2d::Director* director)
    : _window(window), _director(director), _root(e2d::Node::create()), _pageKeys(std::make_unique<PageKeys>())
{
    // The root is never added to the scene. It stays alive through this retain (released in the
    // destructor) and is drawn only by drawOver.
    _root->retain();
    keyboard::setHeight(0); // a hardware keyboard: nothing covers the screen
    e2d::EventDispatcher* dispatcher = director->getEventDispatcher();
    // Captures this; the destructor removes the listener before the presenter goes away.
    _afterVisit = dispatcher->addCustomEventListener(e2d::Director::EVENT_AFTER_VISIT,
                                                     [this](e2d::EventCustom*) { drawOver(); });
    _afterVisit->retain();

    // One injector is shared by the four touch callbacks, so a touch's begin, moves and end reach
    // the same one.
    auto injector = std::make_shared<TouchInjector>(window.get());
    _touches = e2d::EventListenerTouchOneByOne::create();
    // A touch claimed in onTouchBegan does not reach the game's listeners.
    _touches->setSwallowTouches(true);
    _touches->onTouchBegan = [this, injector](e2d::Touch* touch, e2d::Event*) {
        e2d::Vec2 at = touch->getLocationInView();
        Point p = toWindow(at.x, at.y);
        View* hit = _window->hitTest(p);
        // A touch anywhere but on the web view holding the keyboard ends its turn.
        View* first = _window->firstResponderView();
        if (dynamic_cast<WebView*>(first) && !(hit && hit->isDescendantOf(first))) {
            first->resignFirstResponder();
            syncKeyboard();
        }
        ViewController* rootController = _window->rootViewController();
        if (!hit || hit == _window.get() || (rootController && hit == rootController->view())) {
            // Answering false leaves the touch to the engine's other listeners.
            return false; // the game's
        }
        return injector->begin(p);
    };
    _touches->onTouchMoved = [this, injector](e2d::Touch* touch, e2d::Event*) {
        e2d::Vec2 at = touch->getLocationInView();
        injector->move(toWindow(at.x, at.y));
    };
    _touches->onTouchEnded = [this, injector](e2d::Touch* touch, e2d::Event*) {
        e2d::Vec2 at = touch->getLocationInView();
        injector->end(toWindow(at.x, at.y));
        // A tap may have changed the first responder, so the keyboard follows at once rather than
        // on the next frame.
        syncKeyboard();
    };
    _touches->onTouchCancelled = [injector](e2d::Touch*, e2d::Event*) { injector->cancel(); };
    _touches->retain();
    dispatcher->addEventListenerWithFixedPriority(_touches, kTouchPriority);
}

WindowPresenter::~WindowPresenter()
{
    e2d::EventDispatcher* dispatcher = _director->getEventDispatcher();
    dispatcher->removeEventListener(_afterVisit);
    dispatcher->removeEventListener(_touches);
    _afterVisit->release();
    _touches->release();
    // Every mirror's nodes are removed from the root and released, and each cached texture is
    // released.
    for (auto& entry : _mirrors) {
        entry.second->drop();
    }
    for (auto& entry : _textures) {
        entry.second.second->release();
    }
    _root->release();
}

Point WindowPresenter::toWindow(float x, float y) const
{
    e2d::Size size = _director->getWinSize();
    Rect bounds = _window->bounds();
    // Engine view coordinates are scaled to window points, with a factor of 1 when the engine size
    // is 0. For example, an engine width of 960 and bounds width of 480 take x=100 to 50.
    double sx = size.width > 0 ? bounds.width() / size.width : 1;
    double sy = size.height > 0 ? bounds.height() / size.height : 1;
    return Point(x * sx, y * sy);
}

void WindowPresenter::toEngine(const Rect& rect, float& x, float& y, float& w, float& h) const
{
    e2d::Size size = _director->getWinSize();
    Rect bounds = _window->bounds();
    double sx = bounds.width() > 0 ? size.width / bounds.width() : 1;
    double sy = bounds.height() > 0 ? size.height / bounds.height() : 1;
    x = static_cast<float>(rect.minX() * sx);
    // The y axis is flipped. For example, with an engine height of 640 and window height of 320
    // (sy=2), a rect at y=10 with height 20 has maxY 30, giving y=640-60=580 and h=40.
    y = static_cast<float>(size.height - rect.maxY() * sy);
    w = static_cast<float>(rect.width() * sx);
    h = static_cast<float>(rect.height() * sy);
}

e2d::Node* WindowPresenter::textNodeFor(const View* view) const
{
    auto found = _mirrors.find(view);
    if (found == _mirrors.end()) {
        return nullptr;
    }
    // A text field's edit box stands for its text ahead of a label.
    return found->second->field ? static_cast<e2d::Node*>(found->second->field)
                                : static_cast<e2d::Node*>(found->second->text);
}

e2d::ui::EditBox* WindowPresenter::editBoxFor(const View* view) const
{
    auto found = _mirrors.find(view);
    return found == _mirrors.end() ? nullptr : found->second->field;
}

void WindowPresenter::drawOver()
{
    // Syncing first makes the nodes match the tree this frame. Visiting after the scene draws them
    // over it.
    sync();
    _root->visit(_director->getRenderer(), e2d::Mat4::IDENTITY, 0);
}

WindowPresenter::Mirror& WindowPresenter::mirrorFor(View& view)
{
    // operator[] adds an empty slot the first time a view is met.
    std::unique_ptr<Mirror>& slot = _mirrors[&view];
    if (slot && slot->view.lock().get() != &view) {
        // Another view now at a dead one's address.
        slot->drop();
        slot.reset();
    }
    if (!slot) {
        slot = std::make_unique<Mirror>();
        slot->view = view.handle();
    }
    return *slot;
}

e2d::Texture2D* WindowPresenter::texture(const std::shared_ptr<Image>& image)
{
    // Keyed by the image's address. The entry holds the image itself, so that address cannot be
    // reused while the entry stays.
    auto found = _textures.find(image.get());
    if (found != _textures.end()) {
        return found->second.second;
    }
    auto* decoded = new e2d::Image();
    const std::string& bytes = image->data();
    e2d::Texture2D* made = nullptr;
    // When decoding fails, nothing is cached and null comes back, so a later frame tries again.
    if (decoded->initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<ssize_t>(bytes.size()))) {
        made = new e2d::Texture2D();
        if (!made->initWithImage(decoded)) {
            made->release();
            made = nullptr;
        }
    }
    decoded->release();
    if (made) {
        _textures[image.get()] = {image, made};
    }
    return made;
}

void WindowPresenter::placeImage(Mirror& m, const std::shared_ptr<Image>& image, const Rect& rect, float alpha,
                                 int& order)
{
    // The first image of a view takes its first sprite, a second one the other.
    e2d::Sprite*& sprite = *m.nextSprite;
    // The next image goes to image2 even when this one is null or fails, so a button's image
    // always lands over its background.
    m.nextSprite = &m.image2;
    if (e2d::Texture2D* tex = image ? texture(image) : nullptr) {
        placeSprite(sprite, tex, rect, alpha, order);
    }
}

void WindowPresenter::placeSprite(e2d::Sprite*& sprite, e2d::Texture2D* tex, const Rect& rect, float alpha,
                                  int& order)
{
    const e2d::Size size = tex->getContentSize();
    if (!sprite) {
        // The sprite is retained to match the release in drop. Its bottom-left anchor makes its
        // position the rect's lower-left corner.
        sprite = e2d::Sprite::createWithTexture(tex);
        sprite->retain();
        sprite->setAnchorPoint(e2d::Vec2(0, 0));
        _root->addChild(sprite);
    } else if (sprite->getTexture() != tex || !sprite->getTextureRect().size.equals(size)) {
        // A page's texture keeps its object when the page is resized.
        sprite->setTexture(tex);
        sprite->setTextureRect(e2d::Rect(0, 0, size.width, size.height));
    }
    float x, y, w, h;
    toEngine(rect, x, y, w, h);
    sprite->setPosition(x, y);
    // Scaled to fit the rect. For example, a texture 100 wide drawn 50 wide gets a scale of 0.5.
    sprite->setScaleX(size.width > 0 ? w / size.width : 1);
    sprite->setScaleY(size.height > 0 ? h / size.height : 1);
    sprite->setOpacity(opacity(alpha));
    // Each placed node takes the next z-order, so later parts and later views draw over earlier
    // ones.
    sprite->setLocalZOrder(order++);
    sprite->setVisible(true);
}

void WindowPresenter::placeText(Mirror& m, const std::string& text, double fontSize, const Color& color,
                                TextAlignment alignment, const Rect& rect, float alpha, int& order)
{
    // With no text, the label stays hidden from hideAll.
    if (text.empty()) {
        return;
    }
    float x, y, w, h;
    toEngine(rect, x, y, w, h);
    if (!m.text) {
        m.text = e2d::Label::create();
        m.text->retain();
        m.text->setAnchorPoint(e2d::Vec2(0, 0));
        m.text->setSystemFontName(systemFontName());
        _root->addChild(m.text);
    }
    // The font size follows the window-to-engine scale. For example, size 12 at twice the scale
    // becomes 24.
    float scale = rect.height() > 0 ? h / static_cast<float>(rect.height()) : 1;
    if (m.text->getSystemFontSize() != static_cast<float>(fontSize) * scale) {
        m.text->setSystemFontSize(static_cast<float>(fontSize) * scale);
    }
    m.text->setDimensions(w, h);
    m.text->setAlignment(alignment == TextAlignment::Left    ? e2d::TextHAlignment::LEFT
                         : alignment == TextAlignment::Right ? e2d::TextHAlignment::RIGHT
                                                             : e2d::TextHAlignment::CENTER,
                         e2d::TextVAlignment::CENTER);
    if (m.shownText != text) {
        m.text->setString(text);
        m.shownText = text;
    }
    m.text->setColor(color3(color));
    // The colour's own alpha multiplies the view's alpha.
    m.text->setOpacity(opacity(alpha * color.a));
    m.text->setPosition(x, y);
    m.text->setLocalZOrder(order++);
    m.text->setVisible(true);
}

void WindowPresenter::placeField(Mirror& m, TextField& field, const Rect& rect, float alpha, int& order)
{
    float x, y, w, h;
    toEngine(rect, x, y, w, h);
    if (m.field && m.secure && !field.isSecureTextEntry()) {
        m.dropField(); // a box keeps secure entry once given: a fresh one
    }
    if (!m.field) {
        m.field = e2d::ui::EditBox::create(e2d::Size(w, h), "");
        // If the box cannot be made, the field is not drawn this pass.
        if (!m.field) {
            return;
        }
        m.field->retain();
        // The tree decides who edits: the presenter opens the box.
        m.field->setTouchEnabled(false);
        m.field->setAnchorPoint(e2d::Vec2(0, 0));
        m.field->setCascadeOpacityEnabled(true);
        // The link keeps the field weakly through its handle.
        m.link = std::make_unique<FieldLink>(field.handle());
        m.field->setDelegate(m.link.get());
        m.secure = false;
        _root->addChild(m.field);
    }
    e2d::ui::EditBox* box = m.field;
    if (field.isSecureTextEntry() && !m.secure) {
        box->setInputFlag(e2d::ui::EditBox::InputFlag::PASSWORD);
        m.secure = true;
    }
    float scale = rect.height() > 0 ? h / static_cast<float>(rect.height()) : 1;
    const std::string fontName = systemFontName();
    // Rounded to whole points. For example, 15 at scale 1.5 is 22.5, which lround makes 23.
    const int fontSize = static_cast<int>(std::lround(field.font().size * scale));
    // Each setting below is applied only when it differs, so a box keeps its state between frames.
    if (box->getFontSize() != fontSize || box->getFontName() != fontName) {
        box->setFont(fontName, fontSize);
        box->setPlaceholderFont(fontName, fontSize);
    }
    if (box->getPlaceHolder() != field.placeholder()) {
        box->setPlaceHolder(field.placeholder());
    }
    const e2d::Color3B colour = color3(field.textColor());
    if (box->getFontColor() != colour) {
        box->setFontColor(colour);
    }
    if (box->getInputMode() != inputMode(field.keyboardType())) {
        box->setInputMode(inputMode(field.keyboardType()));
    }
    if (box->getReturnType() != returnType(field.returnKeyType())) {
        box->setReturnType(returnType(field.returnKeyType()));
    }
    if (box->getText() != field.text()) {
        box->setText(field.text().c_str());
    }
    if (box->getContentSize() != e2d::Size(w, h)) {
        box->setContentSize(e2d::Size(w, h));
    }
    box->setPosition(e2d::Vec2(x, y));
    box->setOpacity(opacity(alpha));
    box->setLocalZOrder(order++);
    box->setVisible(true);
}

void WindowPresenter::placePage(Mirror& m, WebView& webView, const Rect& rect, float alpha, int& order)
{
    if (!webView.page()) {
        return;
    }
    if (!m.pageTexture) {
        m.pageTexture = std::make_unique<web::PageTexture>();
    }
    // When update gives no texture, the page sprite stays hidden.
    if (e2d::Texture2D* tex = m.pageTexture->update(webView.page()->picture())) {
        placeSprite(m.page, tex, rect, alpha, order);
    }
}

void WindowPresenter::mirror(View& view, Point origin, Rect clip, float parentAlpha, int& order)
{
    float alpha = parentAlpha * view.alpha();
    Rect frame(origin, view.frame().size);
    // A hidden, nearly transparent or fully clipped view is skipped with its whole subtree. Those
    // mirrors are not marked seen, so sync drops them.
    if (view.isHidden() || alpha < 0.01f || intersect(frame, clip).width() <= 0) {
        return;
    }
    Mirror& m = mirrorFor(view);
    m.seen = _frame;
    // Every node starts hidden, and each part below shows only what it places.
    m.hideAll();
    m.nextSprite = &m.image;

    const Color& fill = view.backgroundColor();
    if (fill.a > 0) {
        if (!m.background) {
            m.background = e2d::DrawNode::create();
            m.background->retain();
            _root->addChild(m.background);
        }
        float x, y, w, h;
        toEngine(frame, x, y, w, h);
        // The shape is cleared and drawn again each pass, since the frame or colour may have
        // changed.
        m.background->clear();
        const e2d::Color4F colour(fill.r, fill.g, fill.b, fill.a * alpha);
        if (view.cornerRadius() > 0) {
            // The layer's rounded corners: what lies outside them stays the game's.
            float rx, ry, unusedX, unusedY;
            // The radius goes through the same scaling as the frame, so rx and ry can differ when
            // the two axes scale differently.
            toEngine(Rect(0, 0, view.cornerRadius(), view.cornerRadius()), unusedX, unusedY, rx, ry);
            std::vector<e2d::Vec2> outline = roundedRectOutline(x, y, w, h, rx, ry);
            // The polygon is filled with no border (width 0, transparent).
            m.background->drawPolygon(outline.data(), static_cast<int>(outline.size()), colour, 0,
                                      e2d::Color4F(0, 0, 0, 0));
        } else {
            m.background->drawSolidRect(e2d::Vec2(x, y), e2d::Vec2(x + w, y + h), colour);
        }
        m.background->setLocalZOrder(order++);
        m.background->setVisible(true);
    }
    // The first matching kind wins. A button gets its background image, then its image, then its
    // title, in rising z-order.
    if (auto* imageView = dynamic_cast<ImageView*>(&view)) {
        placeImage(m, imageView->image(), frame, alpha, order);
    } else if (auto* button = dynamic_cast<Button*>(&view)) {
        placeImage(m, button->currentBackgroundImage(), frame, alpha, order);
        placeImage(m, button->currentImage(), frame, alpha, order);
        placeText(m, button->currentTitle(), button->titleLabel()->font().size, button->currentTitleColor(),
                  TextAlignment::Center, frame, alpha, order);
    } else if (auto* label = dynamic_cast<Label*>(&view)) {
        placeText(m, label->text(), label->font().size, label->textColor(), label->textAlignment(), frame, alpha,
                  order);
    } else if (auto* field = dynamic_cast<TextField*>(&view)) {
        placeImage(m, field->background(), frame, alpha, order);
        placeField(m, *field, frame, alpha, order);
    } else if (auto* web = dynamic_cast<WebView*>(&view)) {
        placePage(m, *web, frame, alpha, order);
    }

    // Clipping builds up down the tree: a clipping view narrows the area left for its subviews.
    Rect inner = view.clipsToBounds() ? intersect(clip, frame) : clip;
    // The bounds origin shifts the subviews. For example, origin (10,20) with bounds at (0,100)
    // puts a subview at frame y=5 at y=-75.
    Point content(origin.x - view.bounds().x(), origin.y - view.bounds().y());
    // A copy: drawing changes nothing, but the list is the view's.
    std::vector<std::shared_ptr<View>> subviews = view.subviews();
    for (const auto& subview : subviews) {
        mirror(*subview, Point(content.x + subview->frame().x(), content.y + subview->frame().y()), inner, alpha,
               order);
    }
}

void WindowPresenter::syncKeyboard()
{
    e2d::ui::EditBox* wanted = nullptr;
    View* first = _window->firstResponderView();
    if (first) {
        wanted = editBoxFor(first);
    }
    // A web view drawn here takes the keyboard through the presenter's own holder.
    auto* page = dynamic_cast<WebView*>(first);
    // A web view that is not drawn gets no holder, and serving null releases any keyboard the
    // holder has.
    _pageKeys->serve(page && _mirrors.count(page) ? page : nullptr);
    // The wanted box takes the keyboard from the one editing, which keeps it up.
    if (wanted && !wanted->getImpl()->isEditing()) {
        wanted->getImpl()->openKeyboard();
    }
    for (auto& entry : _mirrors) {
        e2d::ui::EditBox* box = entry.second->field;
        if (!box || box == wanted) {
            continue;
        }
        e2d::ui::EditBoxImplLinux* impl = editBoxImpl(box);
        // Every other box that is editing, or whose text control still sits in a view, has its
        // keyboard closed.
        if (impl->isEditing() || impl->getTextField()->getSuperview()) {
            impl->closeKeyboard();
        }
    }
}

void WindowPresenter::sync()
{
    // Starts a new pass: mirrors reached in it carry this number.
    ++_frame;
    // z-order starts from 0 again on every pass.
    int order = 0;
    Rect screen = _window->bounds();
    mirror(*_window, Point(0, 0), screen, 1.0f, order);
    // Views no longer drawn: their nodes go.
    for (auto it = _mirrors.begin(); it != _mirrors.end();) {
        if (it->second->seen != _frame) {
            it->second->drop();
            // erase returns the next entry, so the loop continues from there.
            it = _mirrors.erase(it);
        } else {
            ++it;
        }
    }
    syncKeyboard();
}

} // namespace ui
} // namespace host
