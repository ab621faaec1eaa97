/*
 * Keeps an ordered list of target and action pairs, plus the recognised touch's location in window
 * coordinates. fire calls each action in order, working over a copy of the list, so actions may
 * change the list while it runs.
 */
#include "host/ui/GestureRecognizer.h"

#include "host/ui/View.h"

#include <algorithm>

namespace host {
namespace ui {

void GestureRecognizer::addTarget(const void* target, Action action)
{
    _actions.push_back(Entry{target, std::move(action)});
}

void GestureRecognizer::removeTarget(const void* target)
{
    // A null target matches every entry, emptying the list.
    _actions.erase(std::remove_if(_actions.begin(), _actions.end(),
                                  [&](const Entry& e) { return !target || e.target == target; }),
                   _actions.end());
}

Point GestureRecognizer::locationInView(const View* view) const
{
    // With a null view the window coordinates are returned unchanged; otherwise they are converted
    // from the window, given as null, into the view.
    return view ? view->convertPointFrom(_location, nullptr) : _location;
}

void GestureRecognizer::fire()
{
    // Copy: an action may remove targets or the recogniser itself.
    std::vector<Entry> actions = _actions;
    for (Entry& entry : actions) {
        if (entry.action) {
            entry.action(*this);
        }
    }
}

} // namespace ui
} // namespace host
