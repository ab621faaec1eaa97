#pragma once
// VQAdPageWebView: the web view of one house ad's page. It takes every touch
// that reaches it for itself, so the page never sees one, and hands the
// touch to touched(); it holds the address the ad opens (url) for whoever
// asks. The house-ad interstitial and banner each derive their own.
// Main thread.

#include "host/uiweb/WebView.h"

#include <string>

class VQAdPageWebView : public host::ui::WebView {
public:
    explicit VQAdPageWebView(const host::ui::Rect& frame) : host::ui::WebView(frame) {}

    const std::string& url() const { return _url; }
    void setUrl(const std::string& url) { _url = url; }

    // Every point is the web view's own.
    host::ui::View* hitTest(host::ui::Point) override { return this; }
    void touchesBegan(const host::ui::Touches&) override { touched(); }
    // Nothing goes further.
    void touchesMoved(const host::ui::Touches&) override {}
    void touchesEnded(const host::ui::Touches&) override {}
    void touchesCancelled(const host::ui::Touches&) override {}

protected:
    virtual void touched() = 0;

private:
    std::string _url;
};
