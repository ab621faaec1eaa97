/*
 * Exercises the loopback MakerServers directly over HTTP, with no screens involved. Each test
 * POSTs JSON bodies, mostly built by user(), to the account, open or ad-event base and reads the
 * result code at result.a. The tests cover the account lifecycle from offered name to logout, the
 * picture code and bound-address lookup, and scripted replies. One-shot scripts answer before
 * standing ones, and clearScripts drops both. The request log records every call per server and
 * path, including calls that scripts answered.
 */
#include "host/http/HttpClient.h"
#include "host/runtime/Json.h"
#include "tests/support/MakerServers.h"

#include <gtest/gtest.h>

namespace {

using e2d::Value;
using e2d::ValueMap;
using e2d::test::MakerReply;
using e2d::test::MakerServer;
using e2d::test::MakerServers;

class MakerServersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(servers.start());
        host::http::setTransport(nullptr);
    }
    // POSTs `body` to base + path and answers the parsed reply (NONE when none).
    Value post(const std::string& url, const ValueMap& body)
    {
        host::http::Request request;
        request.method = "POST";
        request.url = url;
        request.timeoutSeconds = 5;
        // Sends the whole body as JSON text.
        request.body = host::json::write(Value(body), true);
        host::http::Response response = host::http::sendSynchronously(request);
        Value reply;
        // If the reply is not JSON, the parse leaves `reply` as it was constructed, which is the
        // NONE value that the scripted notJson test expects.
        host::json::parse(response.body, reply);
        return reply;
    }
    Value account(int endpoint, const ValueMap& body)
    {
        return post(servers.accountBase() + MakerServers::accountPath(endpoint), body);
    }
    // Reads the result code from result.a of a parsed reply.
    static int code(const Value& reply) { return host::intValue(host::member(reply, "result", "a")); }
    static ValueMap user(const std::string& name, const std::string& digest = "")
    {
        ValueMap u{{"a", Value(name)}};
        // Without a digest, "b" is left out entirely, which is how the missing-digest case (2003)
        // is built.
        if (!digest.empty()) {
            u["b"] = digest;
        }
        return ValueMap{{"user", Value(u)}, {"version", Value(ValueMap{{"a", Value("1.2.0")}})}};
    }

    MakerServers servers;
};

TEST_F(MakerServersTest, AccountServiceRegistersLogsInChecksAndLogsOut)
{
    // Endpoint 16 offers a name that does not yet exist as an account until it is registered.
    Value offered = account(16, ValueMap{{"user", Value(ValueMap{{"f", Value("5")}})}});
    EXPECT_EQ(code(offered), 2000);
    std::string name = host::member(offered, "user", "a").asString();
    EXPECT_FALSE(name.empty());
    EXPECT_FALSE(servers.hasAccount(name)); // only offered

    EXPECT_EQ(code(account(17, user(name, "d1"))), 2000);
    // Registering the same name twice gets 2013. A wrong digest gets 2006, an unknown name 2004,
    // and a missing digest 2003.
    EXPECT_EQ(code(account(17, user(name, "d1"))), 2013); // taken
    EXPECT_EQ(code(account(1, user(name, "wrong"))), 2006);
    EXPECT_EQ(code(account(1, user("nobody", "d1"))), 2004);
    EXPECT_EQ(code(account(1, user(name))), 2003);
    Value login = account(1, user(name, "d1"));
    ASSERT_EQ(code(login), 2000);
    std::string token = host::member(login, "session", "a").asString();
    EXPECT_TRUE(servers.isSessionValid(token));

    ValueMap withSession = user(name);
    withSession["session"] = Value(ValueMap{{"a", Value(token)}});
    // With a live token, endpoint 12 succeeds. After endpoint 11 ends the session, the same
    // request gets 2005.
    EXPECT_EQ(code(account(12, withSession)), 2000);
    EXPECT_EQ(code(account(11, withSession)), 2000);
    EXPECT_EQ(code(account(12, withSession)), 2005);
    // An empty body is refused with 2003, the same as a missing digest.
    EXPECT_EQ(code(post(servers.accountBase() + MakerServers::accountPath(1), ValueMap())), 2003);
}

TEST_F(MakerServersTest, PictureCodeAndBoundAddressLookUp)
{
    servers.addAccount("vq7", "d7", "p@mail.test");
    servers.setPictureCode("4321");
    host::http::Request image;
    image.method = "POST";
    image.url = servers.accountBase() + "/vq/user/app/vcImage";
    // The picture endpoint answers with the raw image bytes, not JSON.
    EXPECT_EQ(host::http::sendSynchronously(image).body, MakerServers::pictureCodeImage());

    ValueMap check = user("vq7");
    check["verify"] = Value(ValueMap{{"a", Value("1111")}, {"b", Value(3)}});
    // A wrong picture code gets 2016. The set code gets 2000, and endpoint 13 then returns the
    // bound address at user.d.
    EXPECT_EQ(code(account(14, check)), 2016);
    check["verify"] = Value(ValueMap{{"a", Value("4321")}, {"b", Value(3)}});
    EXPECT_EQ(code(account(14, check)), 2000);
    Value found = account(13, check);
    EXPECT_EQ(code(found), 2000);
    EXPECT_EQ(host::member(found, "user", "d").asString(), "p@mail.test");
}

TEST_F(MakerServersTest, ScriptsOverrideByServerAndPathOneShotFirst)
{
    const std::string path = MakerServers::accountPath(12);
    // The one-shot reply is used first, then the standing script answers every later call.
    servers.script(MakerServer::Account, path, MakerReply::code(2007));
    servers.scriptOnce(MakerServer::Account, path, MakerReply::code(2001));
    EXPECT_EQ(code(account(12, user("a"))), 2001);
    EXPECT_EQ(code(account(12, user("a"))), 2007);
    EXPECT_EQ(code(account(12, user("a"))), 2007);
    servers.scriptOnce(MakerServer::Account, path, MakerReply::notJson());
    // A reply that is not JSON parses to NONE.
    EXPECT_EQ(account(12, user("a")).getType(), Value::Type::NONE);
    servers.clearScripts();
    // With the scripts cleared, the default reply returns; without a session it is 2005.
    EXPECT_EQ(code(account(12, user("a"))), 2005);

    // The same path on another server is another route.
    EXPECT_EQ(code(post(servers.openBase() + "/vq/user/app/10/0/0", ValueMap())), 2000);
    EXPECT_EQ(code(account(10, user("a"))), 2007);
    EXPECT_EQ(host::intValue(host::member(post(servers.openBase() + "/event", ValueMap()), "result", "resultCode")), 0);
    EXPECT_EQ(code(post(servers.adEventBase() + "/vq/a/e1", ValueMap())), 2000);

    ASSERT_EQ(servers.requests(MakerServer::Open, "/event").size(), 1u);
    std::vector<e2d::test::MakerRequest> log = servers.requests(MakerServer::Account, path);
    // Five requests went to this path on the account server: three scripted codes, the one that
    // was not JSON, and the one after the scripts were cleared.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].accountEndpoint(), 12);
    EXPECT_TRUE(log[0].bodyIsJson);
    EXPECT_EQ(host::member(log[0].json, "user", "a").asString(), "a");
}

} // namespace
