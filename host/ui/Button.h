#pragma once
// Button: a control with a title, a title colour, an image and a background
// image per state; a state without its own value shows the normal state's.
// Its title label carries the title font. Main thread only.

#include "host/ui/Control.h"
#include "host/ui/Image.h"
#include "host/ui/Label.h"

#include <map>
#include <memory>
#include <string>

namespace host {
namespace ui {

enum class ButtonType { Custom, System };

class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, const Rect& frame = Rect());

    ButtonType buttonType() const { return _type; }

    void setTitle(const std::string& title, unsigned state = StateNormal);
    void setTitleColor(const Color& color, unsigned state = StateNormal);
    void setImage(const std::shared_ptr<Image>& image, unsigned state = StateNormal);
    void setBackgroundImage(const std::shared_ptr<Image>& image, unsigned state = StateNormal);
    // The value set for exactly that state ("" / null / false when none).
    std::string titleForState(unsigned state) const;
    bool titleColorForState(unsigned state, Color* color) const;
    std::shared_ptr<Image> imageForState(unsigned state) const;
    std::shared_ptr<Image> backgroundImageForState(unsigned state) const;
    // What shows now: the current state's value, else the normal state's.
    std::string currentTitle() const;
    Color currentTitleColor() const;
    std::shared_ptr<Image> currentImage() const;
    std::shared_ptr<Image> currentBackgroundImage() const;

    // Holds the title font (and mirrors the current title and colour).
    Label* titleLabel() const { return _titleLabel.get(); }

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

private:
    void refresh();
    template <class T>
    static const T* lookup(const std::map<unsigned, T>& values, unsigned state);

    ButtonType _type;
    std::map<unsigned, std::string> _titles;
    std::map<unsigned, Color> _titleColors;
    std::map<unsigned, std::shared_ptr<Image>> _images;
    std::map<unsigned, std::shared_ptr<Image>> _backgroundImages;
    std::shared_ptr<Label> _titleLabel;
};

} // namespace ui
} // namespace host
