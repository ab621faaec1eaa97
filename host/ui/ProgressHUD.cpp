/*
 * Implements the HUD view and a process-wide, mutex-guarded log of every HUD shown. show() appends
 * a record with a fresh id and the main loop's current time. The text and mode setters rewrite
 * that record, and hide() or the destructor stamps hiddenAt. Delayed hides are posted on the main
 * loop with this HUD as owner, so hide() and destruction cancel them. The static helpers find and
 * hide HUDs among a view's subviews, newest first.
 */
#include "host/ui/ProgressHUD.h"

#include "host/runtime/MainLoop.h"

#include <mutex>

namespace host {
namespace ui {

namespace {

struct History {
    std::mutex mutex;
    std::vector<ProgressHUD::Record> records;
    uint64_t nextId = 1;
};

History& history()
{
    // The log is allocated once and never deleted, so it is shared by every HUD.
    static History* h = new History();
    return *h;
}

} // namespace

ProgressHUD::ProgressHUD(const Rect& frame) : View(frame)
{
    setOpaque(false);
}

ProgressHUD::~ProgressHUD()
{
    // Pending delayed hides owned by this HUD are dropped, so none of them runs after destruction.
    MainLoop::main().cancelAll(this);
    if (_shown) {
        // Dropped without being hidden (its superview went away): it shows no more.
        std::lock_guard<std::mutex> lock(ui::history().mutex);
        for (Record& record : ui::history().records) {
            if (record.id == _recordId) {
                record.hiddenAt = MainLoop::main().now();
            }
        }
    }
}

std::shared_ptr<ProgressHUD> ProgressHUD::showHUDAddedTo(View* view, bool animated)
{
    if (!view) {
        return nullptr;
    }
    auto hud = std::make_shared<ProgressHUD>(view->bounds());
    hud->setRemoveFromSuperViewOnHide(true);
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

ProgressHUD* ProgressHUD::HUDForView(View* view)
{
    if (!view) {
        return nullptr;
    }
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto* hud = dynamic_cast<ProgressHUD*>(it->get())) {
            return hud;
        }
    }
    return nullptr;
}

bool ProgressHUD::hideHUDForView(View* view, bool animated)
{
    ProgressHUD* hud = HUDForView(view);
    if (!hud) {
        return false;
    }
    // Forcing remove-on-hide means a shown HUD leaves its superview's subviews once hidden, so the
    // next HUDForView call finds the next HUD.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

size_t ProgressHUD::hideAllHUDsForView(View* view, bool animated)
{
    size_t hidden = 0;
    // Each pass hides the newest remaining HUD; the count is the number found.
    while (hideHUDForView(view, animated)) {
        ++hidden;
    }
    return hidden;
}

std::vector<ProgressHUD::Record> ProgressHUD::history()
{
    std::lock_guard<std::mutex> lock(ui::history().mutex);
    return ui::history().records;
}

std::vector<ProgressHUD::Record> ProgressHUD::visible()
{
    std::vector<Record> shown;
    // This filters a copied snapshot, so the lock is not held while filtering, and records stay in
    // append order, oldest first.
    for (const Record& record : history()) {
        if (record.visible()) {
            shown.push_back(record);
        }
    }
    return shown;
}

void ProgressHUD::clearHistory()
{
    std::lock_guard<std::mutex> lock(ui::history().mutex);
    ui::history().records.clear();
}

void ProgressHUD::setMode(Mode mode)
{
    _mode = mode;
    // Ids start at 1 and _recordId starts at 0, so setters called before show() match no record,
    // and show() captures the values instead.
    updateRecord();
}

void ProgressHUD::setLabelText(const std::string& text)
{
    _labelText = text;
    updateRecord();
}

void ProgressHUD::setDetailsLabelText(const std::string& text)
{
    _detailsText = text;
    updateRecord();
}

void ProgressHUD::updateRecord()
{
    std::lock_guard<std::mutex> lock(ui::history().mutex);
    for (Record& record : ui::history().records) {
        if (record.id == _recordId) {
            record.text = _labelText;
            record.details = _detailsText;
            record.mode = _mode;
        }
    }
}

void ProgressHUD::show(bool animated)
{
    // Showing twice does not add a second record.
    if (_shown) {
        return;
    }
    _shown = true;
    setHidden(false);
    Record record;
    record.text = _labelText;
    record.details = _detailsText;
    record.mode = _mode;
    record.host = superview();
    record.shownAt = MainLoop::main().now();
    // The lock covers only issuing the id and appending the record.
    std::lock_guard<std::mutex> lock(ui::history().mutex);
    record.id = ui::history().nextId++;
    _recordId = record.id;
    ui::history().records.push_back(record);
}

void ProgressHUD::hide(bool animated)
{
    // Cancelling comes first, so an explicit hide also discards any pending delayed hide, even
    // when the HUD is already hidden.
    MainLoop::main().cancelAll(this);
    if (!_shown) {
        return;
    }
    _shown = false;
    setHidden(true);
    {
        std::lock_guard<std::mutex> lock(ui::history().mutex);
        for (Record& record : ui::history().records) {
            if (record.id == _recordId) {
                record.hiddenAt = MainLoop::main().now();
            }
        }
    }
    // Removal comes last, after the record has been stamped.
    if (_removeOnHide) {
        removeFromSuperview();
    }
}

void ProgressHUD::hide(bool animated, double delay)
{
    // shared_from_this needs the HUD to be owned by a shared_ptr, as showHUDAddedTo makes it. The
    // weak reference lets the HUD be freed before the delay ends, in which case the callback does
    // nothing.
    std::weak_ptr<View> weak = shared_from_this();
    MainLoop::main().postAfter(
        delay,
        [weak, animated] {
            if (auto held = std::static_pointer_cast<ProgressHUD>(weak.lock())) {
                held->hide(animated);
            }
        },
        this);
}

} // namespace ui
} // namespace host
