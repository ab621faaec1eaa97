#include "host/ads/YouMiClient.h"

#include "host/runtime/NotificationCenter.h"

namespace host {
namespace ads {
namespace youmi {

const char* const kVideoClass = "YouMiVideo";
const char* const kDownloadFailedNotification = "YouMiVideoDownloadFailedNotification";
const char* const kWillPlayNotification = "YouMiVideoWillPlayNotification";

namespace {

struct Network {
    CallLog calls;
    AnswerScript loads;
    std::mutex mutex;
    std::function<void()> finished;
    std::function<void(bool)> validView;
};

Network& network()
{
    static Network* n = new Network();
    return *n;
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
    Network& n = network();
    n.calls.clear();
    n.loads.reset();
    std::lock_guard<std::mutex> lock(n.mutex);
    n.finished = nullptr;
    n.validView = nullptr;
}

void setup(const std::string& appId, const std::string& appKey, bool cacheVideos)
{
    calls().record(callLine("setup", {{"appId", appId}, {"appKey", appKey}, {"cache", cacheVideos ? "1" : "0"}}));
}

void setAllowDownloadOverCellular(bool allow)
{
    calls().record(callLine("allowCellular", {{"allow", allow ? "1" : "0"}}));
}

void checkVideoAvailable(std::function<void(bool noVideo)> completion)
{
    calls().record("checkVideoAvailable");
    Answer answer = loads().next();
    if (answer.outcome == Answer::Outcome::Never || !completion) {
        return;
    }
    bool noVideo = answer.outcome == Answer::Outcome::Fail;
    if (answer.delay <= 0) {
        completion(noVideo);
        return;
    }
    MainLoop::main().postAfter(answer.delay, [completion, noVideo] { completion(noVideo); });
}

void play(ui::ViewController* controller, std::function<void()> finished, std::function<void(bool valid)> validView)
{
    calls().record("play");
    {
        Network& n = network();
        std::lock_guard<std::mutex> lock(n.mutex);
        n.finished = std::move(finished);
        n.validView = std::move(validView);
    }
    NotificationCenter::defaultCenter().post(kWillPlayNotification);
}

void finishPlaying(bool valid)
{
    std::function<void()> finished;
    std::function<void(bool)> validView;
    {
        Network& n = network();
        std::lock_guard<std::mutex> lock(n.mutex);
        finished = std::move(n.finished);
        validView = std::move(n.validView);
    }
    if (validView) {
        validView(valid);
    }
    if (finished) {
        finished();
    }
}

void failDownload()
{
    NotificationCenter::defaultCenter().post(kDownloadFailedNotification);
}

} // namespace youmi
} // namespace ads
} // namespace host
