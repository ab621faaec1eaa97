/*
 * Creates the three parameter kinds and copies them in two steps. createCloneInstance makes an
 * empty object of the receiver's own class, then the kind's copyProperties fills it from the
 * source. Each subclass copies the base margin first and adds its own values only when the model
 * is of its kind too, so a copy across kinds keeps just the margin.
 */
#include "engine/widgets/LayoutParameter.h"

#include <new>

namespace e2d {
namespace ui {

const Margin Margin::ZERO = Margin(0, 0, 0, 0);

LayoutParameter* LayoutParameter::create()
{
    return initAndAutorelease(new (std::nothrow) LayoutParameter());
}

LayoutParameter* LayoutParameter::clone()
{
    // createCloneInstance is virtual, so a clone of a RelativeLayoutParameter is again relative
    // and gets its align and both names.
    LayoutParameter* copy = createCloneInstance();
    copy->copyProperties(this);
    return copy;
}

LayoutParameter* LayoutParameter::createCloneInstance()
{
    return LayoutParameter::create();
}

void LayoutParameter::copyProperties(LayoutParameter* model)
{
    _margin = model->_margin;
}

LinearLayoutParameter* LinearLayoutParameter::create()
{
    return initAndAutorelease(new (std::nothrow) LinearLayoutParameter());
}

LayoutParameter* LinearLayoutParameter::createCloneInstance()
{
    return LinearLayoutParameter::create();
}

void LinearLayoutParameter::copyProperties(LayoutParameter* model)
{
    LayoutParameter::copyProperties(model);
    // A model of another kind leaves this parameter's gravity as it was.
    if (auto* linear = dynamic_cast<LinearLayoutParameter*>(model)) {
        setGravity(linear->getGravity());
    }
}

RelativeLayoutParameter* RelativeLayoutParameter::create()
{
    return initAndAutorelease(new (std::nothrow) RelativeLayoutParameter());
}

LayoutParameter* RelativeLayoutParameter::createCloneInstance()
{
    return RelativeLayoutParameter::create();
}

void RelativeLayoutParameter::copyProperties(LayoutParameter* model)
{
    LayoutParameter::copyProperties(model);
    if (auto* relative = dynamic_cast<RelativeLayoutParameter*>(model)) {
        setAlign(relative->getAlign());
        setRelativeName(relative->getRelativeName());
        setRelativeToWidgetName(relative->getRelativeToWidgetName());
    }
}

} // namespace ui
} // namespace e2d
