#pragma once
// WindowPresenter: shows a headless view tree (a host::ui::Window) over the
// game in the engine's window, and gives the tree the window's input.
//
// Each frame, after the running scene is visited, the tree is mirrored into
// engine nodes drawn on top: a colour rectangle for each view's background,
// a sprite for each image (image views, button backgrounds and images, text
// field backgrounds), a system-font label for label and button text, the
// page of each web view that has one (its picture stretched over the view),
// and an edit box for each text field (its place-holder, secure entry, font, text
// colour, keyboard and return key taken from the field). Views are drawn in
// the tree's stacking order with their alpha down the tree; a view wholly
// outside the area its ancestors clip to is left out.
//
// Touches that land on a view of the tree (anything but the window and its
// root controller's own view, which stay the game's) are claimed before the
// scene's listeners and injected into the tree. The tree's first responder
// takes the keyboard through its field's edit box, and the field stays the
// text's owner: each change typed into the box is typed into the field
// (through its delegate), and the box then shows what the field took; the
// return key is the field's return key. When the box stops editing for any
// other reason (a touch on the window) the field keeps editing unless the
// touch moves the tree's first responder, and the box takes the keyboard
// again. A web view that is the tree's first responder takes the keyboard
// the same way, its page getting what is typed, until a touch lands anywhere
// else or another responder takes over. The tree's on-screen keyboard has
// height 0 in a window.
//
// The window's points map onto the director's window size. Built apart from
// the rest of host/ (the edit boxes stand on it). The presenter must be
// destroyed before the director. Main thread only.

#include "host/ui/Window.h"

#include <map>
#include <memory>

namespace e2d {
namespace ui {
class EditBox;
} // namespace ui
class Director;
class EventListenerCustom;
class EventListenerTouchOneByOne;
class Node;
class Sprite;
class Texture2D;
} // namespace e2d

namespace host {
namespace ui {

class Image;
class TextField;
class WebView;

class WindowPresenter {
public:
    WindowPresenter(const std::shared_ptr<Window>& window, e2d::Director* director);
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Mirrors the tree now (each drawn frame does it).
    void sync();
    // The root of the mirrored nodes (tests).
    e2d::Node* root() const { return _root; }
    // The mirrored node drawing `view`'s text (a label) or field (an edit
    // box), or null.
    e2d::Node* textNodeFor(const View* view) const;
    // The edit box of the text field `view`, or null.
    e2d::ui::EditBox* editBoxFor(const View* view) const;
    // A point of the engine's window (points, y up) in the tree's window.
    Point toWindow(float x, float y) const;

private:
    struct Mirror;
    class PageKeys;

    void drawOver();
    void mirror(View& view, Point origin, Rect clip, float alpha, int& order);
    Mirror& mirrorFor(View& view);
    e2d::Texture2D* texture(const std::shared_ptr<Image>& image);
    void placeImage(Mirror& m, const std::shared_ptr<Image>& image, const Rect& rect, float alpha, int& order);
    void placeText(Mirror& m, const std::string& text, double fontSize, const Color& color, TextAlignment alignment,
                   const Rect& rect, float alpha, int& order);
    void placeField(Mirror& m, TextField& field, const Rect& rect, float alpha, int& order);
    void placePage(Mirror& m, WebView& web, const Rect& rect, float alpha, int& order);
    // `sprite` (made and added when null) showing all of `tex` stretched over `rect`.
    void placeSprite(e2d::Sprite*& sprite, e2d::Texture2D* tex, const Rect& rect, float alpha, int& order);
    void syncKeyboard();
    // The engine rectangle of a tree rectangle (window points).
    void toEngine(const Rect& rect, float& x, float& y, float& w, float& h) const;

    std::shared_ptr<Window> _window;
    e2d::Director* _director;
    e2d::Node* _root;
    e2d::EventListenerCustom* _afterVisit = nullptr;
    e2d::EventListenerTouchOneByOne* _touches = nullptr;
    std::map<const View*, std::unique_ptr<Mirror>> _mirrors;
    std::map<const Image*, std::pair<std::shared_ptr<Image>, e2d::Texture2D*>> _textures;
    std::unique_ptr<PageKeys> _pageKeys;
    unsigned _frame = 0;
};

} // namespace ui
} // namespace host
