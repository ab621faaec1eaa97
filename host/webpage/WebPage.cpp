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

} // namespace web
} // namespace host
