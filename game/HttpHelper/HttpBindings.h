#pragma once
// The HTTP module of lib2d: script requests through the engine's HTTP client
// and file downloads, one at a time, on a thread of their own.
//
// Requests: geHttpRequest_send keeps the script's callback value in the
// registry under the request and hands the request to the client; when the
// response arrives (main thread, end of a scheduler update) the dispatcher
// that geHttpSetCallback(1, fn) installed is called as fn(callback, response),
// and the registry entry goes. The response (light userdata) is valid only
// during that call; the geHttpResponse_ rows read it, bodies and heads with
// their exact length.
//
// Downloads: geHttp_download(task) fetches task.url into task.fileName (a
// full path) through "<fileName>.part", renamed only when the transfer
// completed with a status below 400. A file name that is not the scripts' to
// write (FileSandbox: outside the game's folder) fetches nothing and ends with
// task:onDownloadError(). While it runs the task table is anchored
// in the registry under its own address; task:onDownloadProgressUpdate(total,
// received, uploadTotal, sent), then task:onDownloadError() or
// task:onDownloadFinish() are called on the main thread, through the
// director's scheduler as it was when the download started, and only in the
// state that started it (after a reload they are dropped).
//
// Main thread only (the download thread touches no Lua state).

struct lua_State;

void register_http_bindings(lua_State* L);

// True from the start of a download until its transfer ends (any thread).
bool isHttpDownloadRunning();
