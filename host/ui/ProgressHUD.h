#pragma once
// ProgressHUD: the progress indicator view the account screens use: a box
// over a view with a spinner and a label (Indeterminate) or a label alone
// (Text). It is shown over a view, hidden at once or after a delay on the
// main loop's virtual clock, and removed from its superview once hidden.
//
// Every HUD leaves a record (its final text, mode, host view and when it was
// shown and hidden) that tests read through history() and visible().
// Main thread only.

#include "host/ui/View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace ui {

class ProgressHUD : public View {
public:
    enum class Mode { Indeterminate, Determinate, Text, CustomView };

    struct Record {
        uint64_t id = 0;
        std::string text;
        std::string details;
        Mode mode = Mode::Indeterminate;
        const View* host = nullptr; // the view it was shown over
        double shownAt = 0;         // main-loop time
        double hiddenAt = -1;       // -1 while shown
        bool visible() const { return hiddenAt < 0; }
    };

    // A new HUD over `view` (filling it), shown.
    static std::shared_ptr<ProgressHUD> showHUDAddedTo(View* view, bool animated);
    // The most recently added HUD among `view`'s subviews; null when none.
    static ProgressHUD* HUDForView(View* view);
    // Hides HUDForView(view); false when there was none.
    static bool hideHUDForView(View* view, bool animated);
    static size_t hideAllHUDsForView(View* view, bool animated);

    static std::vector<Record> history();
    // Records of the HUDs shown now, oldest first.
    static std::vector<Record> visible();
    static void clearHistory();

    explicit ProgressHUD(const Rect& frame);
    ~ProgressHUD() override;

    Mode mode() const { return _mode; }
    void setMode(Mode mode);
    const std::string& labelText() const { return _labelText; }
    void setLabelText(const std::string& text);
    const std::string& detailsLabelText() const { return _detailsText; }
    void setDetailsLabelText(const std::string& text);
    // True unless set otherwise (HUDs made by showHUDAddedTo).
    bool removeFromSuperViewOnHide() const { return _removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool remove) { _removeOnHide = remove; }
    bool isShown() const { return _shown; }

    void show(bool animated);
    void hide(bool animated);
    // Hides after `delay` seconds of the main loop's clock.
    void hide(bool animated, double delay);

private:
    void updateRecord();

    Mode _mode = Mode::Indeterminate;
    std::string _labelText;
    std::string _detailsText;
    bool _removeOnHide = true;
    bool _shown = false;
    uint64_t _recordId = 0;
};

} // namespace ui
} // namespace host
