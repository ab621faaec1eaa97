#pragma once
// WindowPresenter: shows a headless view tree (a host::ui::Window) over the
// game in the engine's window, and gives the tree the window's input.
//
// Each frame, after the running scene is visited, the tree is mirrored into
// engine nodes drawn on top: a colour rectangle for each view's background,
// a sprite for each image (image views, button backgrounds and images, text
// field backgrounds), a system-font label for label, button and placeholder
// text, and an IME text field (TextFieldTTF) for each text field. Views are
// drawn in the tree's stacking order with their alpha down the tree; a view
// wholly outside the area its ancestors clip to is left out.
//
// Touches that land on a view of the tree (anything but the window and its
// root controller's own view, which stay the game's) are claimed before the
// scene's listeners and injected into the tree. The tree's first responder
// takes the keyboard through its mirrored IME field: typed text and the
// back-space key go to the view-tree field (through its delegate), Return is
// its return key. The tree's on-screen keyboard has height 0 in a window.
//
// The window's points map onto the director's window size. The presenter
// must be destroyed before the director. Main thread only.

#include "host/ui/Window.h"

#include <map>
#include <memory>

namespace e2d {
class Director;
class EventListenerCustom;
class EventListenerTouchOneByOne;
class Node;
class Texture2D;
} // namespace e2d

namespace host {
namespace ui {

class Image;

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
    // The mirrored node drawing `view`'s text or field, or null.
    e2d::Node* textNodeFor(const View* view) const;
    // A point of the engine's window (points, y up) in the tree's window.
    Point toWindow(float x, float y) const;

private:
    struct Mirror;
    class FieldBridge;

    void drawOver();
    void mirror(View& view, Point origin, Rect clip, float alpha, int& order);
    Mirror& mirrorFor(View& view);
    e2d::Texture2D* texture(const std::shared_ptr<Image>& image);
    void placeImage(Mirror& m, const std::shared_ptr<Image>& image, const Rect& rect, float alpha, int& order);
    void placeText(Mirror& m, const std::string& text, double fontSize, const Color& color, TextAlignment alignment,
                   const Rect& rect, float alpha, int& order);
    void syncKeyboard();
    // The engine rectangle of a tree rectangle (window points).
    void toEngine(const Rect& rect, float& x, float& y, float& w, float& h) const;

    std::shared_ptr<Window> _window;
    e2d::Director* _director;
    e2d::Node* _root;
    e2d::EventListenerCustom* _afterVisit = nullptr;
    e2d::EventListenerTouchOneByOne* _touches = nullptr;
    std::unique_ptr<FieldBridge> _fields;
    std::map<const View*, std::unique_ptr<Mirror>> _mirrors;
    std::map<const Image*, std::pair<std::shared_ptr<Image>, e2d::Texture2D*>> _textures;
    unsigned _frame = 0;
};

} // namespace ui
} // namespace host
