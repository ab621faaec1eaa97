/*
 * Serves three server roles on one local HTTP server, telling them apart by the first path segment
 * ("/account", "/open", "/adevent"). Every incoming request goes through answer, which splits it
 * into a MakerRequest and then looks for a one-shot scripted reply, a standing one, or, for the
 * open server's configuration path, a reply scripted for its rqType. Without a script it falls
 * back to ownAnswer and the built-in account, open and ad-event handlers. Scripts, accounts,
 * sessions, codes, house ads and the shared serial counter sit behind one mutex, so tests can
 * script and query from their own threads while the server thread answers. The request log is kept
 * by the server and re-split on every query.
 */
#include "tests/support/MakerServers.h"

#include "host/runtime/Json.h"

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

namespace e2d::test {

namespace {

// Indexed by the MakerServer value, so the order must stay Account, Open, AdEvent; split and
// baseUrl both rely on it.
const char* const kPrefixes[] = {"/account", "/open", "/adevent"};
// The open server's configuration path; its requests are told apart by the "rqType" member of
// their JSON body.
const char* const kConfigPath = "/vq/app/getCfgparam";

// Where the scripts of one configuration request type are kept.
std::string configKey(const std::string& rqType)
{
    // Adds "#" and the type to the path, e.g. "ad" gives "/vq/app/getCfgparam#ad", a key that
    // answer looks up only after the plain path finds no script.
    return std::string(kConfigPath) + "#" + rqType;
}

// A 1 x 1 RGBA PNG: the picture code's "image".
const unsigned char kTinyPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x64, 0x60, 0xf8, 0x5f, 0x0f, 0x00, 0x02, 0x87, 0x01, 0x80,
    0xeb, 0x47, 0xba, 0x92, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Builds an object from several members; the public overload below takes just one.
Value object(std::initializer_list<std::pair<const std::string, Value>> members)
{
    return Value(ValueMap(members));
}

// `meaning` (an object) written compact, with `member` (its name and value as
// JSON text) added last.
MakerReply withLastMember(const Value& meaning, const std::string& member)
{
    MakerReply reply;
    reply.body = host::json::write(meaning);
    // The last character of an object's text is its closing brace, so the extra member goes in
    // before a new one; e.g. {"a":1} with three bytes of padding gives {"a":1,"padding":"ppp"}.
    reply.body.pop_back(); // the closing brace
    reply.body += "," + member + "}";
    return reply;
}

MakerReply accountCode(int code, ValueMap extra = ValueMap())
{
    // Sets "result" last, overwriting any such member of extra; e.g. code 2000 with a "user"
    // member gives {"result":{"a":2000},"user":{...}}.
    extra["result"] = object({{"a", Value(code)}});
    return MakerReply::json(Value(std::move(extra)));
}

std::string text(const Value& record, const char* key)
{
    const Value& v = host::member(record, key);
    // Strings and numbers come back as text through stringValue; anything else, a missing member
    // included, comes back empty, and the handlers treat that as absent.
    return host::isString(v) || host::isNumber(v) ? host::stringValue(v) : std::string();
}

} // namespace

Value object(const std::string& key, const Value& value)
{
    return Value(ValueMap{{key, value}});
}

MakerReply MakerReply::json(const Value& value)
{
    MakerReply reply;
    reply.body = host::json::write(value, true);
    return reply;
}

MakerReply MakerReply::code(int code)
{
    return accountCode(code);
}

MakerReply MakerReply::notJson()
{
    MakerReply reply;
    reply.body = "<html><body>502 Bad Gateway</body></html>";
    return reply;
}

MakerReply MakerReply::empty()
{
    return MakerReply();
}

MakerReply MakerReply::dropped()
{
    MakerReply reply;
    reply.drop = true;
    return reply;
}

MakerReply MakerReply::padded(const Value& meaning, size_t bytes)
{
    // e.g. bytes 3 appends "padding":"ppp".
    return withLastMember(meaning, "\"padding\":\"" + std::string(bytes, 'p') + "\"");
}

MakerReply MakerReply::nested(const Value& meaning, int depth)
{
    // e.g. depth 2 appends "deep":[[]], all the opening brackets first, then as many closing ones.
    return withLastMember(meaning, "\"deep\":" + std::string(depth, '[') + std::string(depth, ']'));
}

MakerReply MakerReply::after(int ms) const
{
    // Works on a copy, so the reply it was called on keeps its own delay.
    MakerReply delayed = *this;
    delayed.delayMs = ms;
    return delayed;
}

std::string MakerRequest::header(const std::string& name) const
{
    // Copies the headers into a ReceivedRequest, so the lookup follows the same rules as for the
    // server's own requests.
    ReceivedRequest r;
    r.headers = headers;
    return r.header(name);
}

int MakerRequest::accountEndpoint() const
{
    const std::string prefix = "/vq/user/app/";
    const std::string suffix = "/0/0";
    // The path must start with the prefix, end with the suffix and have at least one character
    // between them; e.g. "/vq/user/app/17/0/0" leaves "17".
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() <= prefix.size() + suffix.size() ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return -1;
    }
    std::string number = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
    // Only digits, at most six of them, so stoi cannot overflow or throw; "/vq/user/app/x/0/0" and
    // a seven-digit number both give -1.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 6) {
        return -1;
    }
    return std::stoi(number);
}

MakerServers::MakerServers()
{
    // Each request the server takes is answered by answer.
    _server.setHandler([this](const ReceivedRequest& request) { return answer(request); });
}

MakerServers::~MakerServers()
{
    // The handler captures this, and _server is destroyed after the other members, so it is
    // stopped first.
    stop();
}

bool MakerServers::start()
{
    return _server.start();
}

void MakerServers::scriptConfig(const std::string& rqType, const MakerReply& reply)
{
    script(MakerServer::Open, configKey(rqType), reply);
}

void MakerServers::scriptConfigOnce(const std::string& rqType, const MakerReply& reply)
{
    scriptOnce(MakerServer::Open, configKey(rqType), reply);
}

std::vector<MakerRequest> MakerServers::configRequests(const std::string& rqType) const
{
    std::vector<MakerRequest> found;
    // Fetches only the open server's configuration path and keeps the requests whose body carries
    // a matching "rqType".
    for (const MakerRequest& request : requests(MakerServer::Open, kConfigPath)) {
        if (text(request.json, "rqType") == rqType) {
            found.push_back(request);
        }
    }
    return found;
}

bool MakerServers::startTls(const std::string& certificateFile, const std::string& keyFile)
{
    return _server.startTls(certificateFile, keyFile);
}

void MakerServers::stop()
{
    _server.stop();
}

std::string MakerServers::baseUrl(MakerServer server) const
{
    // The enum's value indexes kPrefixes; e.g. Open gives the URL for "/open".
    return _server.url(kPrefixes[static_cast<int>(server)]);
}

bool MakerServers::writeAccountBundle(const std::string& resourceRoot) const
{
    std::string folder = resourceRoot + "/VQAccount.bundle";
    // The mkdir result is not checked, so an existing folder is fine; if the folder cannot be
    // made, opening the file fails and false is returned.
    mkdir(folder.c_str(), 0700);
    std::ofstream out(folder + "/account.json", std::ios::binary | std::ios::trunc);
    out << host::json::write(object({{"account", object({{"url", Value(accountBase())}})}}), true);
    // True only when the file opened and the write succeeded.
    return static_cast<bool>(out);
}

std::string MakerServers::accountPath(int endpoint)
{
    // e.g. 17 gives "/vq/user/app/17/0/0", the form accountEndpoint parses back.
    return "/vq/user/app/" + std::to_string(endpoint) + "/0/0";
}

void MakerServers::script(MakerServer server, const std::string& path, const MakerReply& reply)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Replaces any earlier standing reply for this server and path.
    _standing[{server, path}] = reply;
}

void MakerServers::scriptOnce(MakerServer server, const std::string& path, const MakerReply& reply)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Queued in order, and each matching request takes the front one, so several one-shot replies
    // answer successive requests before the standing reply applies again.
    _once[{server, path}].push_back(reply);
}

void MakerServers::clearScripts()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _standing.clear();
    _once.clear();
}

void MakerServers::addAccount(const std::string& name, const std::string& passwordDigest, const std::string& email)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Replaces an existing account of that name.
    _accounts[name] = MakerAccount{passwordDigest, email};
}

bool MakerServers::hasAccount(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _accounts.count(name) != 0;
}

MakerAccount MakerServers::account(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _accounts.find(name);
    // An unknown name gives an empty MakerAccount, with no digest and no e-mail.
    return found == _accounts.end() ? MakerAccount() : found->second;
}

std::string MakerServers::openSession(const std::string& name)
{
    std::lock_guard<std::mutex> lock(_mutex);
    // Each token carries a fresh serial, which is shared with registrations, order numbers and
    // sessions the service opens; e.g. the first call for "ann" gives "session-1-ann".
    std::string token = "session-" + std::to_string(++_serial) + "-" + name;
    _sessions[token] = name;
    return token;
}

bool MakerServers::isSessionValid(const std::string& token) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _sessions.count(token) != 0;
}

void MakerServers::setPictureCode(const std::string& code)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _pictureCode = code;
}

void MakerServers::setEmailCode(const std::string& code)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _emailCode = code;
}

std::vector<std::string> MakerServers::codeAddresses() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _codeAddresses;
}

void MakerServers::setOfferedAccount(const std::string& name, const std::string& password)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _offeredName = name;
    _offeredPassword = password;
}

std::string MakerServers::pictureCodeImage()
{
    // Built with an explicit length because the byte table holds zero bytes, which would end a C
    // string.
    return std::string(reinterpret_cast<const char*>(kTinyPng), sizeof(kTinyPng));
}

bool MakerServers::split(const ReceivedRequest& request, MakerRequest& out) const
{
    std::string target = request.target;
    size_t question = target.find('?');
    std::string path = target.substr(0, question);
    // When there is no '?', substr with npos keeps the whole target as the path; otherwise the
    // query is everything after the first '?'.
    out.query = question == std::string::npos ? std::string() : target.substr(question + 1);
    for (int i = 0; i < 3; ++i) {
        std::string prefix = kPrefixes[i];
        // The prefix must be followed by '/' or end the path, so "/openx" matches no server while
        // "/open" matches with an empty path.
        if (path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/')) {
            out.server = static_cast<MakerServer>(i);
            out.path = path.substr(prefix.size());
            out.method = request.method;
            out.headers = request.headers;
            out.body = request.body;
            // Records whether parsing succeeded; an empty or HTML body leaves it false.
            out.bodyIsJson = host::json::parse(request.body, out.json);
            return true;
        }
    }
    return false;
}

std::vector<MakerRequest> MakerServers::requests() const
{
    std::vector<MakerRequest> all;
    // Re-splits the server's whole log on each call, leaving out requests under no known prefix.
    for (const ReceivedRequest& received : _server.requests()) {
        MakerRequest request;
        if (split(received, request)) {
            all.push_back(request);
        }
    }
    return all;
}

std::vector<MakerRequest> MakerServers::requests(MakerServer server, const std::string& path) const
{
    std::vector<MakerRequest> matching;
    for (const MakerRequest& request : requests()) {
        if (request.server == server && request.path == path) {
            matching.push_back(request);
        }
    }
    return matching;
}

size_t MakerServers::requestCount() const
{
    return _server.requestCount();
}

bool MakerServers::waitForRequests(size_t count, int timeoutMs) const
{
    return _server.waitForRequests(count, timeoutMs);
}

ScriptedResponse MakerServers::answer(const ReceivedRequest& received)
{
    MakerRequest request;
    if (!split(received, request)) {
        // Targets outside the three prefixes get 404 without any script being looked at.
        return ScriptedResponse::text(404, "no such server");
    }
    MakerReply reply;
    bool scripted = false;
    {
        // The lock is scoped so it is released before ownAnswer, whose handlers lock _mutex again;
        // one thread cannot lock a std::mutex twice.
        std::lock_guard<std::mutex> lock(_mutex);
        // The next one-shot reply scripted under `key`, else its standing one.
        auto scriptedReply = [this, &reply](const std::pair<MakerServer, std::string>& key) {
            auto once = _once.find(key);
            if (once != _once.end() && !once->second.empty()) {
                reply = once->second.front();
                // One-shot replies are consumed; a queue emptied this way stays in the map and
                // falls through to the standing reply.
                once->second.pop_front();
                return true;
            }
            if (_standing.count(key)) {
                reply = _standing[key];
                return true;
            }
            return false;
        };
        // The plain path is tried first; only an open-server configuration request with no script
        // for its path tries the key built from its body's rqType, e.g. (Open,
        // "/vq/app/getCfgparam#ad").
        scripted = scriptedReply(std::make_pair(request.server, request.path)) ||
                   (request.server == MakerServer::Open && request.path == kConfigPath &&
                    scriptedReply(std::make_pair(request.server, configKey(text(request.json, "rqType")))));
    }
    if (!scripted) {
        return ownAnswer(request);
    }
    ScriptedResponse response;
    response.status = reply.status;
    response.body = reply.body;
    // Only scripted replies carry a delay or a dropped connection; ownAnswer never sets them.
    response.delayMs = reply.delayMs;
    response.closeWithoutReply = reply.drop;
    return response;
}

ScriptedResponse MakerServers::ownAnswer(const MakerRequest& request)
{
    MakerReply reply;
    switch (request.server) {
    case MakerServer::Account:
        // Checked before accountService, whose accountEndpoint would reject this non-numeric path
        // with 404.
        if (request.path == "/vq/user/app/vcImage") {
            ScriptedResponse image;
            image.headers.emplace_back("Content-Type", "image/png");
            image.body = pictureCodeImage();
            return image;
        }
        reply = accountService(request);
        break;
    case MakerServer::Open:
        reply = openServer(request);
        break;
    case MakerServer::AdEvent:
        reply = adEventServer(request);
        break;
    }
    ScriptedResponse response;
    response.status = reply.status;
    response.body = reply.body;
    return response;
}

MakerReply MakerServers::accountService(const MakerRequest& request)
{
    int endpoint = request.accountEndpoint();
    if (endpoint < 0) {
        MakerReply missing;
        missing.status = 404;
        return missing;
    }
    // Any account request whose body is not a JSON object gets 2011 before any state is touched.
    if (!request.bodyIsJson || !host::isDictionary(request.json)) {
        return accountCode(2011);
    }
    // The account name always comes from "user"."a"; the other members of "user", and the
    // "session" and "verify" objects, carry the rest.
    const Value& user = host::member(request.json, "user");
    std::string name = text(user, "a");
    // Held until the return, so the lambdas and every case below read and change accounts,
    // sessions and codes under it.
    std::lock_guard<std::mutex> lock(_mutex);
    // Opens a session for who, using a fresh serial and the same token form as openSession, and
    // answers 2000 with the name and the token.
    auto sessionReply = [&](const std::string& who) {
        std::string token = "session-" + std::to_string(++_serial) + "-" + who;
        _sessions[token] = who;
        ValueMap extra;
        extra["user"] = object({{"a", Value(who)}});
        extra["session"] = object({{"a", Value(token)}});
        return accountCode(2000, extra);
    };
    // Signed in means the body's session token is known and belongs to the same name as
    // "user"."a"; a valid token for another account fails.
    auto signedIn = [&]() {
        std::string token = text(host::member(request.json, "session"), "a");
        auto found = _sessions.find(token);
        return found != _sessions.end() && found->second == name;
    };
    switch (endpoint) {
    case 1: { // log in
        std::string digest = text(user, "b");
        // An empty name or digest gives 2003, an unknown name 2004, a wrong digest 2006.
        if (name.empty() || digest.empty()) {
            return accountCode(2003);
        }
        auto found = _accounts.find(name);
        if (found == _accounts.end()) {
            return accountCode(2004);
        }
        if (found->second.passwordDigest != digest) {
            return accountCode(2006);
        }
        return sessionReply(name);
    }
    case 16: { // one-tap registration: offer a name and a password
        // When nothing is offered, the name takes a new serial and the password takes that same
        // serial; e.g. serial 0 gives "vq100001" and "pw480001". Offered values stay set after
        // use.
        std::string offered = _offeredName.empty() ? "vq" + std::to_string(100000 + ++_serial) : _offeredName;
        std::string password = _offeredPassword.empty() ? "pw" + std::to_string(480000 + _serial) : _offeredPassword;
        ValueMap extra;
        extra["user"] = object({{"a", Value(offered)}, {"b", Value(password)}});
        return accountCode(2000, extra);
    }
    case 17: { // register
        std::string digest = text(user, "b");
        if (name.empty() || digest.empty()) {
            return accountCode(2003);
        }
        // A taken name gives 2013; a new account starts with no e-mail and is signed in at once.
        if (_accounts.count(name)) {
            return accountCode(2013);
        }
        _accounts[name] = MakerAccount{digest, ""};
        return sessionReply(name);
    }
    case 12: // is the stored login valid
        return accountCode(signedIn() ? 2000 : 2005);
    case 11: // log out
        if (!signedIn()) {
            return accountCode(2005);
        }
        // Erases the token the request carried, so later checks with it give 2005.
        _sessions.erase(text(host::member(request.json, "session"), "a"));
        return accountCode(2000);
    case 14: { // check the picture code
        std::string code = text(host::member(request.json, "verify"), "a");
        if (code.empty()) {
            return accountCode(2003);
        }
        // On a match with the picture code the answer is 2000, on a mismatch 2016.
        return accountCode(code == _pictureCode ? 2000 : 2016);
    }
    case 13: { // look up the account and its e-mail address
        auto found = _accounts.find(name);
        if (found == _accounts.end()) {
            return accountCode(2004);
        }
        ValueMap extra;
        extra["user"] = object({{"a", Value(name)}, {"d", Value(found->second.email)}});
        return accountCode(2000, extra);
    }
    case 4: { // send an e-mail code to "d"
        if (name.empty() || text(user, "d").empty()) {
            return accountCode(2003);
        }
        if (!_accounts.count(name)) {
            return accountCode(2004);
        }
        // The address is recorded, not compared with the bound one, so tests can read it back
        // through codeAddresses.
        _codeAddresses.push_back(text(user, "d"));
        return accountCode(2000);
    }
    case 7: { // a new password with the e-mail code
        auto found = _accounts.find(name);
        if (found == _accounts.end()) {
            return accountCode(2004);
        }
        // The e-mail code, the given address and a non-empty bound address must all agree, or the
        // answer is 2008; then "b" becomes the new digest.
        if (text(host::member(request.json, "verify"), "a") != _emailCode ||
            text(user, "d") != found->second.email || found->second.email.empty()) {
            return accountCode(2008);
        }
        found->second.passwordDigest = text(user, "b");
        return accountCode(2000);
    }
    case 8: // bind "d" with the e-mail code
    case 9: { // unbind with the e-mail code
        if (!signedIn()) {
            return accountCode(2005);
        }
        if (text(host::member(request.json, "verify"), "a") != _emailCode) {
            return accountCode(2008);
        }
        MakerAccount& stored = _accounts[name];
        // Binding fails with 2010 when an address is already bound; unbinding fails with 2012 when
        // none is.
        if (endpoint == 8) {
            if (!stored.email.empty()) {
                return accountCode(2010);
            }
            stored.email = text(user, "d");
        } else {
            if (stored.email.empty()) {
                return accountCode(2012);
            }
            stored.email.clear();
        }
        return accountCode(2000);
    }
    case 6: { // change the password: "g" the current digest, "b" the new one
        if (!signedIn()) {
            return accountCode(2005);
        }
        MakerAccount& stored = _accounts[name];
        // "g" must equal the stored digest, or the answer is 2006.
        if (text(user, "g") != stored.passwordDigest) {
            return accountCode(2006);
        }
        stored.passwordDigest = text(user, "b");
        return accountCode(2000);
    }
    case 15: { // the binding information
        if (!signedIn()) {
            return accountCode(2005);
        }
        ValueMap extra;
        extra["user"] = object({{"a", Value(name)}, {"d", Value(_accounts[name].email)}});
        return accountCode(2000, extra);
    }
    default:
        // Endpoint numbers with no case here, such as 10, get 2007.
        return accountCode(2007);
    }
}

MakerReply MakerServers::openServer(const MakerRequest& request)
{
    const std::string& path = request.path;
    // The answer depends on rqType; any type not listed, an absent one included, gets the
    // "iOSGamePersonal" answer.
    if (path == kConfigPath) {
        std::string type = text(request.json, "rqType");
        if (type == "ad") {
            return MakerReply::json(object({{"ad", object({{"result", object({{"showAD", Value(1)}})}})}}));
        }
        if (type == "iOSInit") {
            return MakerReply::json(object({{"iOSInit", object({{"reyunAppkey", Value("loopback-track-key")}})}}));
        }
        if (type == "vqPlatformPaySwitch") {
            return MakerReply::json(object({{"vqPlatformPaySwitch", object({{"VQPay", Value(0)}})}}));
        }
        if (type == "iosad") {
            return MakerReply::json(object({{"iosad", Value(ValueMap())}}));
        }
        return MakerReply::json(object({{"iOSGamePersonal", object({{"resultCode", Value(0)}})}}));
    }
    if (path == "/event") {
        return MakerReply::json(object({{"result", object({{"resultCode", Value(0)}, {"time", Value(0)}})}}));
    }
    // This account-style path is answered on the open server with 2000 and touches no state.
    if (path == "/vq/user/app/10/0/0") {
        return accountCode(2000);
    }
    if (path == "/vq/online/app/init" || path == "/vq/online/channel/payCallBack/appstore") {
        return MakerReply::json(object({{"resultCode", Value(0)}, {"result", Value(ValueMap())}}));
    }
    if (path == "/vq/online/app/pay") {
        std::lock_guard<std::mutex> lock(_mutex);
        // Each order id uses a fresh serial; e.g. serial 4 gives "20000005".
        std::string order = std::to_string(20000000 + ++_serial);
        return MakerReply::json(object({{"resultCode", Value(0)},
                                        {"result", object({{"orderId", Value(order)}, {"payCode", Value("")}})}}));
    }
    if (path == "/vq/online/init/getWxParam") {
        return MakerReply::json(object({{"payInfo", Value(ValueMap())}}));
    }
    // Any other open path gets 404 with an empty body.
    MakerReply missing;
    missing.status = 404;
    return missing;
}

void MakerServers::setHouseAds(const ValueVector& items)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _houseAds = items;
}

MakerReply MakerServers::adEventServer(const MakerRequest& request)
{
    const std::string prefix = "/vq/a/";
    const std::string pages = "/pages/";
    if (request.path.compare(0, prefix.size(), prefix) == 0) {
        int list = 0;
        char rest = 0;
        // sscanf returns 1 only when the path ends right after "/0/0": a trailing character fills
        // rest and makes it 2, and a non-number makes it 0. So "/vq/a/3/0/0" gets the house-ad
        // list and "/vq/a/3/0/0/x" a bare 2000.
        if (std::sscanf(request.path.c_str(), "/vq/a/%d/0/0%c", &list, &rest) == 1) {
            std::lock_guard<std::mutex> lock(_mutex);
            // The items go under "resource", beside the "result" code.
            return accountCode(2000, ValueMap{{"resource", Value(_houseAds)}});
        }
        return accountCode(2000);
    }
    // Pages are served only to GET; other methods fall through to 404.
    if (request.path.compare(0, pages.size(), pages) == 0 && request.method == "GET") {
        MakerReply page;
        // A page of one known colour, so a real web view's picture can be found.
        page.body = "<html><body style=\"margin:0;background:rgb(40,140,200)\"><img src=\"ad.png\"></body></html>";
        return page;
    }
    MakerReply missing;
    missing.status = 404;
    return missing;
}

} // namespace e2d::test
