/*
 * Stores the title, title colour, image and background image in maps keyed by the Control state
 * bitmask. Reads fall back to the StateNormal entry when the exact state has none. refresh copies
 * the resolved title and title colour into the title label. It runs after every title or colour
 * setter and after each enabled, selected or highlighted change. Images are not mirrored anywhere;
 * they are only resolved through the current… accessors.
 */
#include "host/ui/Button.h"

namespace host {
namespace ui {

Button::Button(ButtonType type, const Rect& frame)
    : Control(frame), _type(type), _titleLabel(std::make_shared<Label>(Rect(Point(), frame.size)))
{
    // System buttons get a 15-point font and a blue normal title colour (0, 122/255, 1, 1); custom
    // buttons get 18 points and white.
    _titleLabel->setFont(Font::system(type == ButtonType::System ? 15 : 18));
    _titleLabel->setTextAlignment(TextAlignment::Center);
    _titleLabel->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    _titleColors[StateNormal] =
        type == ButtonType::System ? Color(0, 122.0f / 255, 1, 1) : Color::whiteColor();
    refresh();
}

template <class T>
const T* Button::lookup(const std::map<unsigned, T>& values, unsigned state)
{
    // Only an exact key matches: for highlighted+selected (1|4 = 5), an entry set for
    // StateHighlighted alone is skipped, and the lookup falls back to key 0.
    auto found = values.find(state);
    if (found == values.end()) {
        found = values.find(StateNormal);
    }
    // Null when neither the state nor StateNormal has a value; the returned pointer points into
    // the map and is valid only until that map changes.
    return found == values.end() ? nullptr : &found->second;
}

void Button::setTitle(const std::string& title, unsigned state)
{
    _titles[state] = title;
    refresh();
}

void Button::setTitleColor(const Color& color, unsigned state)
{
    _titleColors[state] = color;
    refresh();
}

void Button::setImage(const std::shared_ptr<Image>& image, unsigned state)
{
    // There is no refresh here, since the label shows only the title and its colour.
    _images[state] = image;
}

void Button::setBackgroundImage(const std::shared_ptr<Image>& image, unsigned state)
{
    _backgroundImages[state] = image;
}

std::string Button::titleForState(unsigned state) const
{
    auto found = _titles.find(state);
    return found == _titles.end() ? std::string() : found->second;
}

// color may be null, which only tests whether a colour is set for exactly that state.
bool Button::titleColorForState(unsigned state, Color* color) const
{
    auto found = _titleColors.find(state);
    if (found == _titleColors.end()) {
        return false;
    }
    if (color) {
        *color = found->second;
    }
    return true;
}

std::shared_ptr<Image> Button::imageForState(unsigned state) const
{
    auto found = _images.find(state);
    return found == _images.end() ? nullptr : found->second;
}

std::shared_ptr<Image> Button::backgroundImageForState(unsigned state) const
{
    auto found = _backgroundImages.find(state);
    return found == _backgroundImages.end() ? nullptr : found->second;
}

std::string Button::currentTitle() const
{
    const std::string* title = lookup(_titles, state());
    return title ? *title : std::string();
}

Color Button::currentTitleColor() const
{
    const Color* color = lookup(_titleColors, state());
    // Falls back to white only when neither the state nor normal has a colour; the constructor
    // always sets a normal colour, so this fallback applies only if code removes it.
    return color ? *color : Color::whiteColor();
}

std::shared_ptr<Image> Button::currentImage() const
{
    const std::shared_ptr<Image>* image = lookup(_images, state());
    return image ? *image : nullptr;
}

std::shared_ptr<Image> Button::currentBackgroundImage() const
{
    const std::shared_ptr<Image>* image = lookup(_backgroundImages, state());
    return image ? *image : nullptr;
}

void Button::setEnabled(bool enabled)
{
    // The base class updates the flag first, so refresh reads the new state(); the same order
    // holds in the two setters below.
    Control::setEnabled(enabled);
    refresh();
}

void Button::setSelected(bool selected)
{
    Control::setSelected(selected);
    refresh();
}

void Button::setHighlighted(bool highlighted)
{
    Control::setHighlighted(highlighted);
    refresh();
}

void Button::refresh()
{
    _titleLabel->setText(currentTitle());
    _titleLabel->setTextColor(currentTitleColor());
}

} // namespace ui
} // namespace host
