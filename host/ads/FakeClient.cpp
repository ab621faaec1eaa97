#include "host/ads/FakeClient.h"

#include "host/ads/AdMobClient.h"
#include "host/ads/AppLovinClient.h"
#include "host/ads/BaiduClient.h"
#include "host/ads/GDTClient.h"
#include "host/ads/UnityClient.h"
#include "host/ads/VungleClient.h"
#include "host/ads/YouMiClient.h"

namespace host {
namespace ads {

Answer Answer::succeed(double delay)
{
    Answer answer;
    answer.delay = delay;
    return answer;
}

Answer Answer::fail(int code, double delay, const std::string& description)
{
    Answer answer;
    answer.outcome = Outcome::Fail;
    answer.delay = delay;
    answer.error.code = code;
    answer.error.description = description;
    return answer;
}

Answer Answer::never()
{
    Answer answer;
    // Its delay stays 0, and answerLater ignores it, since a never answer posts nothing.
    answer.outcome = Outcome::Never;
    return answer;
}

void AnswerScript::push(const Answer& answer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _queued.push_back(answer);
}

void AnswerScript::setStanding(const Answer& answer)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _standing = answer;
}

Answer AnswerScript::next()
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (_queued.empty()) {
        // The standing answer is copied, not used up. For example, after push(fail) the first call
        // fails and every later call gets the standing answer.
        return _standing;
    }
    Answer answer = _queued.front();
    _queued.pop_front();
    return answer;
}

void AnswerScript::reset()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _queued.clear();
    _standing = Answer();
}

void CallLog::record(const std::string& call)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.push_back(call);
}

std::vector<std::string> CallLog::calls() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _calls;
}

std::vector<std::string> CallLog::named(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> found;
    for (const std::string& call : _calls) {
        // The name is matched up to the first space, or against the whole line when there is none.
        // So "load" does not match "loadRequest adUnit=ca-1".
        if (call.compare(0, call.find(' '), name) == 0) {
            found.push_back(call);
        }
    }
    return found;
}

void CallLog::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _calls.clear();
}

std::string callLine(const std::string& name, const std::vector<std::pair<std::string, std::string>>& arguments)
{
    std::string line = name;
    for (const auto& [key, value] : arguments) {
        // For example, ("sdk", {{"key","k1"}}) gives "sdk key=k1"; no arguments gives just the
        // name.
        line += " " + key + "=" + value;
    }
    return line;
}

void resetAllClients()
{
    admob::reset();
    gdt::reset();
    baidu::reset();
    unity::reset();
    applovin::reset();
    vungle::reset();
    youmi::reset();
}

} // namespace ads
} // namespace host
