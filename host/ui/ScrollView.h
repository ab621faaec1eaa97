#pragma once
// ScrollView: a view whose content is larger than itself; the content offset
// is its bounds' origin. Dragging a finger over it scrolls it when scrolling
// is enabled (the offset stays inside the content). Main thread only.

#include "host/ui/View.h"

namespace host {
namespace ui {

class ScrollView : public View {
public:
    explicit ScrollView(const Rect& frame = Rect());

    Size contentSize() const { return _contentSize; }
    void setContentSize(Size size) { _contentSize = size; }
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point offset, bool animated = false);
    bool bounces() const { return _bounces; }
    void setBounces(bool bounces) { _bounces = bounces; }
    bool isScrollEnabled() const { return _scrollEnabled; }
    void setScrollEnabled(bool enabled) { _scrollEnabled = enabled; }
    bool showsHorizontalScrollIndicator() const { return _showsHorizontal; }
    void setShowsHorizontalScrollIndicator(bool shows) { _showsHorizontal = shows; }
    bool showsVerticalScrollIndicator() const { return _showsVertical; }
    void setShowsVerticalScrollIndicator(bool shows) { _showsVertical = shows; }
    bool isPagingEnabled() const { return _pagingEnabled; }
    void setPagingEnabled(bool enabled) { _pagingEnabled = enabled; }
    // The largest offset the content allows on each axis (never negative).
    Point maximumContentOffset() const;

    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;

protected:
    // Whether the current touch sequence has scrolled the view.
    bool didScrollInTouch() const { return _scrolled; }

private:
    Size _contentSize;
    bool _bounces = true;
    bool _scrollEnabled = true;
    bool _showsHorizontal = true;
    bool _showsVertical = true;
    bool _pagingEnabled = false;
    bool _scrolled = false;
};

} // namespace ui
} // namespace host
