/*
 * Holds the one installed page engine in a file-level pointer, and types text into a page one line
 * at a time.
 */
#include "host/webpage/WebPage.h"

namespace host {
namespace web {

namespace {
WebPageEngine* s_engine = nullptr;
} // namespace

WebPageEngine* WebPageEngine::installed()
{
    return s_engine;
}

void WebPageEngine::install(WebPageEngine* engine)
{
    s_engine = engine;
}

void typeText(WebPage& page, const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        const size_t line = text.find('\n', at);
        // For "a\nb" this inserts "a", presses Return, then inserts "b"; a trailing line feed ends
        // on Return, while two line feeds in a row insert an empty run between them.
        page.insertText(text.substr(at, line == std::string::npos ? std::string::npos : line - at));
        if (line == std::string::npos) {
            break;
        }
        page.pressKey(PageKey::Return);
        at = line + 1;
    }
}

} // namespace web
} // namespace host
