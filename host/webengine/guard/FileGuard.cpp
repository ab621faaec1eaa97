// The file guard: a WebKit web extension that WebKit loads into each of the
// pages' processes (WebEngine names its folder). It cancels every request a
// page makes for a "file:" URL that does not lead inside the resource
// folder (FileRequestRule) -- what the page's content filter let through,
// or everything when there is no filter. A page's own document is left to
// the navigation rules, as the content filter leaves it.
//
// The folders come as the extension's start-up data: the resource folder
// as the process starts (the game sets it before its first page), as named
// and as its links resolve for the game. They are resolved again here, as
// the page's process sees them: in WebKit's sandbox the resource folder is
// bound at its name, and nothing outside the sandbox resolves. Without
// folders every "file:" request is cancelled.
//
// Built as a module of its own, without the engine: the pages' processes
// load it next to WebKit alone. Runs on the page process's main thread.

#include "host/webengine/FileRequestRule.h"

#include <webkit2/webkit-web-extension.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Refusals logged by one process; later ones are counted only.
constexpr int kMaxLoggedRefusals = 20;

std::vector<std::string>* s_folders = nullptr;
int s_refusals = 0;

gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer)
{
    const char* uri = webkit_uri_request_get_uri(request);
    if (!uri || host::web::fileRequestAllowed(uri, *s_folders)) {
        return FALSE;
    }
    // The page's own document (its address is already the one asked for):
    // the navigation rules of the game's side judged it.
    const char* document = webkit_web_page_get_uri(page);
    if (document && std::strcmp(document, uri) == 0) {
        return FALSE;
    }
    if (++s_refusals <= kMaxLoggedRefusals) {
        // The page's own words, cut short: a URL may be long.
        std::printf("web pages: %.200s is not loaded: it leads outside the resource folder%s\n", uri,
                    s_refusals == kMaxLoggedRefusals ? " (later refusals are not logged)" : "");
        std::fflush(stdout);
    }
    return TRUE; // cancelled
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer)
{
    g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data)
{
    std::vector<std::string> named;
    auto* folders = const_cast<GVariant*>(data);
    if (folders && g_variant_is_of_type(folders, G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize count = 0;
        const gchar** strings = g_variant_get_strv(folders, &count);
        for (gsize i = 0; i < count; ++i) {
            if (strings[i][0] == '/') {
                named.emplace_back(strings[i]);
            }
        }
        g_free(strings);
    }
    s_folders = new std::vector<std::string>(host::web::realFolders(named)); // lives as long as the process
    g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
}
