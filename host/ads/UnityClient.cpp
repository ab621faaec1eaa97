/*
 * Keeps the Unity library's class-level state in one Client reached through SharedClient, and the
 * network's call log and scripted answers in a NetworkState that is never deleted. initialize()
 * stores the delegate and calls fill(), which turns the next answer into ready or an error. show()
 * consumes readiness and holds the video screen. finish() takes the screen down, reports the state
 * and fills again, so each finished video uses up one more answer. reset() clears the log and
 * script and tells SharedClient to forget the client.
 */
#include "host/ads/UnityClient.h"

namespace host {
namespace ads {
namespace unity {

const char* const kAdsClass = "UnityAds";

namespace {

// The library's class-level state.
struct Client : DelegateSlot<Delegate> {
    bool initialized = false;
    bool ready = false;
    ShownScreen screen;
};

NetworkState& network()
{
    static NetworkState* n = new NetworkState();
    return *n;
}

SharedClient<Client>& sharedClient()
{
    static SharedClient<Client>* c = new SharedClient<Client>();
    return *c;
}

std::shared_ptr<Client> client()
{
    return sharedClient().get();
}

// Fills the client up as the next scripted answer says.
void fill()
{
    answerLater<Client>(
        client(), loads().next(),
        [](Client& c) {
            // Ready is set before the callback, so isReady() is true inside unityAdsReady.
            c.ready = true;
            c.tell([](Delegate& d) { d.unityAdsReady(); });
        },
        [](Client& c, const ClientError& error) {
            // Only the error's description reaches the delegate, and ready is left as it was.
            c.tell([&](Delegate& d) { d.unityAdsDidError(error.description); });
        });
}

} // namespace

CallLog& calls()
{
    return network().calls;
}

AnswerScript& loads()
{
    return network().loads;
}

void reset()
{
    network().reset();
    sharedClient().forget();
}

bool isInitialized()
{
    return client()->initialized;
}

bool isReady()
{
    return client()->ready;
}

void initialize(const std::string& gameId, const std::weak_ptr<Delegate>& delegate)
{
    calls().record(callLine("initialize", {{"gameId", gameId}}));
    std::shared_ptr<Client> c = client();
    c->setDelegate(delegate);
    c->initialized = true;
    fill();
}

void setDebugMode(bool on)
{
    calls().record(callLine("setDebugMode", {{"on", on ? "1" : "0"}}));
}

void show(ui::ViewController* controller)
{
    std::shared_ptr<Client> c = client();
    calls().record(callLine("show", {{"ready", c->ready ? "1" : "0"}}));
    // A show while not ready is logged with ready 0 and does nothing else: no screen and no
    // callback.
    if (!c->ready) {
        return;
    }
    c->ready = false;
    c->screen.hold(AdScreen::present(controller, kUnityLook, AdScreen::Kind::Video, [](double watched) {
        // A watched amount of 1.0 or more finishes completed (2); less, for example 0.4 when the
        // close control ends it early, finishes skipped (1).
        finish(watched >= 1.0 ? kFinishCompleted : kFinishSkipped);
    }));
    later<Client>(c, 0, [](Client& cl) { cl.tell([](Delegate& d) { d.unityAdsDidStart(); }); });
}

AdScreen* screen()
{
    return client()->screen.get();
}

void finish(int state)
{
    client()->screen.takeDown();
    client()->tell([state](Delegate& d) { d.unityAdsDidFinish(state); });
    // Fills again after any state, error included, taking the next scripted answer.
    fill();
}

void becomeReady()
{
    std::shared_ptr<Client> c = client();
    // Sets ready directly, with no log line and no scripted answer consumed.
    c->ready = true;
    c->tell([](Delegate& d) { d.unityAdsReady(); });
}

} // namespace unity
} // namespace ads
} // namespace host
