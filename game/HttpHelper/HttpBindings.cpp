#include "game/HttpHelper/HttpBindings.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Scheduler.h"
#include "engine/platform/linux/FileDownload.h"
#include "engine/platform/linux/FileSandbox.h"
#include "engine/platform/network/HttpClient.h"
#include "engine/platform/network/HttpRequest.h"
#include "engine/platform/network/HttpResponse.h"
#include "engine/scene/Director.h"
#include "game/Application/GameLog.h"
#include "game/Application/geApplication.h"
#include "game/LuaBase/BindingArguments.h"

#include <atomic>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using e2d::network::HttpClient;
using e2d::network::HttpRequest;
using e2d::network::HttpResponse;

using namespace binding_args;

namespace {

// Where the failed checks of this module say they come from.
constexpr const char* kSourcePath = "Classes/HttpHelper";
constexpr int kHeadersCheckLine = 33;
constexpr int kUrlCheckLine = 238;
constexpr int kFileNameCheckLine = 242;

// geHttpSetCallback's kind for the response dispatcher.
constexpr int kResponseDispatcherKind = 1;
// The registry key of the dispatcher: the address of this text.
const char kOnResponseKey[] = "ON_RESPONSE_KEY";

// A download moving less than this many bytes per second for this many
// seconds has stalled and fails.
constexpr long kStallBytesPerSecond = 1;
constexpr long kStallSeconds = 5;

std::atomic<bool> s_downloading{false};

// --- requests -------------------------------------------------------------------

// On the main thread, once per request: dispatcher(callback, response), then
// the request's registry entry goes.
void deliverResponse(HttpRequest* request, HttpResponse* response)
{
    lua_State* L = s_luaState;
    if (!L) {
        return;
    }
    {
        LuaCallbackScope call(L, kOnResponseKey);
        if (call.isReady()) {
            lua_pushlightuserdata(L, request);
            lua_rawget(L, LUA_REGISTRYINDEX);
            call.addPushed();
            call.pushObject(response);
            call.call();
        } else {
            logMessage("HTTP response for %s dropped: no response dispatcher (geHttpSetCallback)",
                       request->getUrl().c_str());
        }
    }
    lua_pushlightuserdata(L, request);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// The header lines of argument `index` (a table of strings); entries that are
// neither strings nor numbers are reported and skipped.
std::vector<std::string> readHeaderLines(lua_State* L, int index)
{
    std::vector<std::string> lines;
    const int count = static_cast<int>(lua_objlen(L, index));
    lines.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, index, i);
        size_t length = 0;
        const char* line = lua_tolstring(L, -1, &length);
        if (line) {
            lines.emplace_back(line, length);
        } else {
            reportCppError(L, "lua_isstring(L, -1)", kSourcePath, kHeadersCheckLine);
        }
        lua_pop(L, 1);
    }
    return lines;
}

int geHttpRequest_send(lua_State* L)
{
    // Everything that can raise a Lua error is read before the request exists.
    const std::string url = checkString(L, 1);
    const int type = optIntOr0(L, 3);
    std::string body;
    if (lua_isstring(L, 4)) {
        body = checkString(L, 4);
    }
    std::vector<std::string> headers;
    if (!lua_isnoneornil(L, 5)) {
        if (lua_istable(L, 5)) {
            headers = readHeaderLines(L, 5);
        } else {
            reportCppError(L, "lua_istable(L, 5)", kSourcePath, kHeadersCheckLine);
        }
    }
    HttpClient* client = HttpClient::getInstance();
    if (!client) {
        logMessage("geHttpRequest_send: no HTTP client, request to %s not sent", url.c_str());
        lua_pushnil(L);
        return 1;
    }
    auto* request = new HttpRequest();
    request->setUrl(url);
    request->setRequestType(static_cast<HttpRequest::Type>(type));
    request->setRequestData(body.data(), body.size());
    request->setHeaders(headers);
    request->setResponseCallback(
        [request](HttpClient*, HttpResponse* response) { deliverResponse(request, response); });

    lua_pushlightuserdata(L, request);
    lua_pushvalue(L, 2);
    lua_rawset(L, LUA_REGISTRYINDEX);

    client->sendOnOwnThread(request); // the client keeps it until delivery
    pushObject(L, request);
    request->release();
    return 1;
}

// The response rows answer nothing for a refused response.
template <class Push>
int withResponse(lua_State* L, Push push)
{
    HttpResponse* response = checkRef<HttpResponse>(L, 1, "response", kSourcePath, __LINE__);
    return response ? push(*response) : 0;
}

// The bytes, whole (zero bytes included); nil when there are none.
int pushBytesOrNil(lua_State* L, const std::vector<char>& bytes)
{
    if (bytes.empty()) {
        lua_pushnil(L);
    } else {
        lua_pushlstring(L, bytes.data(), bytes.size());
    }
    return 1;
}

int geHttpResponse_isSucceed(lua_State* L)
{
    return withResponse(L, [L](HttpResponse& response) {
        lua_pushboolean(L, response.isSucceed());
        return 1;
    });
}

int geHttpResponse_getErrorBuffer(lua_State* L)
{
    return withResponse(L, [L](HttpResponse& response) {
        lua_pushlstring(L, response.getErrorBuffer().data(), response.getErrorBuffer().size());
        return 1;
    });
}

int geHttpResponse_getResponseData(lua_State* L)
{
    return withResponse(L, [L](HttpResponse& response) { return pushBytesOrNil(L, *response.getResponseData()); });
}

int geHttpResponse_getResponseHeader(lua_State* L)
{
    return withResponse(L, [L](HttpResponse& response) { return pushBytesOrNil(L, *response.getResponseHeader()); });
}

int geHttpSetCallback(lua_State* L)
{
    const int kind = checkInt(L, 1);
    if (kind == kResponseDispatcherKind) {
        lua_pushlightuserdata(L, const_cast<char*>(kOnResponseKey));
        lua_pushvalue(L, 2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    return 0;
}

// Runs `use` on the client, or pushes 0 for a getter when there is none.
template <class Use>
int withClient(lua_State* L, Use use)
{
    HttpClient* client = HttpClient::getInstance();
    return client ? use(*client) : 0;
}

int geHttpClient_setTimeoutForConnect(lua_State* L)
{
    const int seconds = checkInt(L, 1);
    return withClient(L, [seconds](HttpClient& client) { client.setTimeoutForConnect(seconds); return 0; });
}

int geHttpClient_getTimeoutForConnect(lua_State* L)
{
    return withClient(L, [L](HttpClient& client) { lua_pushinteger(L, client.getTimeoutForConnect()); return 1; });
}

int geHttpClient_setTimeoutForRead(lua_State* L)
{
    const int seconds = checkInt(L, 1);
    return withClient(L, [seconds](HttpClient& client) { client.setTimeoutForRead(seconds); return 0; });
}

int geHttpClient_getTimeoutForRead(lua_State* L)
{
    return withClient(L, [L](HttpClient& client) { lua_pushinteger(L, client.getTimeoutForRead()); return 1; });
}

// --- downloads ------------------------------------------------------------------

// Every state the module is registered into gets a number of its own, kept
// in its registry under the address of this text. A state's address cannot
// tell states apart: a state made after the previous one was closed (a
// reload) usually gets the same address, and its tables too.
const char kStateSerialKey[] = "HTTP_STATE_SERIAL";
lua_Number s_lastStateSerial = 0;

// The number of the state (0 when the module was never registered in it).
lua_Number stateSerial(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(kStateSerialKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const lua_Number serial = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return serial;
}

// Who receives the calls a download posts to the main thread. The state's
// number is remembered so that a call arriving after a reload does not reach
// the new state's registry.
struct TaskTarget {
    const void* address = nullptr;       // of the task table
    lua_Number stateSerial = 0;          // of the state that started it
    e2d::Scheduler* scheduler = nullptr; // retained until the result is delivered
};

// Main thread: task:<method>(numbers...) when the task is anchored in the
// state that started it and has that method. With `last` the anchor goes
// first; the table stays referenced on the stack during the call.
void callTask(const TaskTarget& task, const char* method, const std::vector<double>& numbers, bool last)
{
    lua_State* L = s_luaState;
    if (!L || stateSerial(L) != task.stateSerial) {
        return;
    }
    const int top = lua_gettop(L);
    const int handler = pushTraceback(L);
    lua_pushlightuserdata(L, const_cast<void*>(task.address));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const int table = lua_gettop(L);
    if (last) {
        lua_pushlightuserdata(L, const_cast<void*>(task.address));
        lua_pushnil(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    if (lua_istable(L, table)) {
        pushFieldProtected(L, table, method, handler);
        if (lua_isfunction(L, -1)) {
            lua_pushvalue(L, table);
            for (double number : numbers) {
                lua_pushnumber(L, number);
            }
            callProtected(L, 1 + static_cast<int>(numbers.size()), 0, handler);
        }
    }
    lua_settop(L, top);
}

// Main thread: the last call of a download. The scheduler kept for it is let
// go after the frame (this runs inside its own update).
void deliverDownloadResult(const TaskTarget& task, bool completed)
{
    callTask(task, completed ? "onDownloadFinish" : "onDownloadError", {}, true);
    task.scheduler->autorelease();
}

// The download thread.
void runDownload(TaskTarget task, e2d::network::FileDownloadRequest request)
{
    // Progress goes to the main thread only when the figures moved; libcurl
    // repeats them while it waits.
    double lastTotal = -1;
    double lastReceived = -1;
    request.progress = [&task, &lastTotal, &lastReceived](double total, double received, double uploadTotal,
                                                          double sent) {
        if (total <= 0 || received <= 0 || (total == lastTotal && received == lastReceived)) {
            return;
        }
        lastTotal = total;
        lastReceived = received;
        std::vector<double> figures{total, received, uploadTotal, sent};
        task.scheduler->postToMainThread(
            [task, figures] { callTask(task, "onDownloadProgressUpdate", figures, false); });
    };
    e2d::network::FileDownloadResult result;
    const bool completed = e2d::network::FileDownload::perform(request, &result);
    if (!completed) {
        logMessage("download of %s failed: %s", request.url.c_str(), result.error.c_str());
    }
    s_downloading = false;
    task.scheduler->postToMainThread([task, completed] { deliverDownloadResult(task, completed); });
}

// The string field `name` of the table at argument 1; reports `expression`
// and answers false when it is not a string. The table's __index may be the
// script's function.
bool readTaskField(lua_State* L, const char* name, const char* expression, int line, std::string* out)
{
    getFieldInBinding(L, 1, name);
    const bool isString = lua_type(L, -1) == LUA_TSTRING;
    if (isString) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        out->assign(text, length);
    }
    lua_pop(L, 1);
    if (!isString) {
        reportCppError(L, expression, kSourcePath, line);
    }
    return isString;
}

int geHttp_download(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    if (s_downloading) {
        logMessage("isDownloading !!!!");
        return 0;
    }
    // Checked before the task is anchored, so a refused task is not kept.
    e2d::network::FileDownloadRequest request;
    if (!readTaskField(L, "url", "arg \"url\" is not a string", kUrlCheckLine, &request.url) ||
        !readTaskField(L, "fileName", "arg \"fileName\" is not a string", kFileNameCheckLine, &request.fileName)) {
        return 0;
    }
    // The file and the partial file beside it must be the scripts' to write;
    // one that is not fails like a file that cannot be written.
    const bool writable =
        e2d::FileSandbox::allows(request.fileName, "geHttp_download") &&
        e2d::FileSandbox::allows(e2d::network::FileDownload::partialFileName(request.fileName), "geHttp_download");
    request.caFile = HttpClient::sslCaFilename;
    request.lowSpeedLimit = kStallBytesPerSecond;
    request.lowSpeedTime = kStallSeconds;
    TaskTarget task{lua_topointer(L, 1), stateSerial(L), e2d::Director::getInstance()->getScheduler()};

    lua_pushlightuserdata(L, const_cast<void*>(task.address));
    lua_pushvalue(L, 1);
    lua_rawset(L, LUA_REGISTRYINDEX);
    task.scheduler->retain();
    if (!writable) {
        logMessage("download of %s failed: its file name is refused", request.url.c_str());
        task.scheduler->postToMainThread([task] { deliverDownloadResult(task, false); });
        return 0;
    }
    s_downloading = true;
    try {
        std::thread(runDownload, task, std::move(request)).detach();
    } catch (const std::system_error& failure) {
        s_downloading = false;
        logMessage("download not started: %s", failure.what());
        task.scheduler->postToMainThread([task] { deliverDownloadResult(task, false); });
    }
    return 0;
}

const luaL_Reg kHttpRows[] = {
    GE_LUA_ROW(geHttpRequest_send),
    GE_LUA_ROW(geHttpResponse_isSucceed),
    GE_LUA_ROW(geHttpResponse_getErrorBuffer),
    GE_LUA_ROW(geHttpResponse_getResponseData),
    GE_LUA_ROW(geHttpResponse_getResponseHeader),
    GE_LUA_ROW(geHttpSetCallback),
    GE_LUA_ROW(geHttpClient_setTimeoutForConnect),
    GE_LUA_ROW(geHttpClient_getTimeoutForConnect),
    GE_LUA_ROW(geHttpClient_setTimeoutForRead),
    GE_LUA_ROW(geHttpClient_getTimeoutForRead),
    GE_LUA_ROW(geHttp_download),
    {nullptr, nullptr},
};

} // namespace

void register_http_bindings(lua_State* L)
{
    registerLuaModule(L, "lib2d", kHttpRows);
    lua_pushlightuserdata(L, const_cast<char*>(kStateSerialKey));
    lua_pushnumber(L, ++s_lastStateSerial);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

bool isHttpDownloadRunning()
{
    return s_downloading;
}
