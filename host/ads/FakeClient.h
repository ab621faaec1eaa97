#pragma once
// What the stand-ins of the ad networks' client libraries share. Each network
// (host/ads/<Network>Client.h) offers the operations and callbacks its
// adapters use; tests drive it through:
//   - AnswerScript: how the network answers its load-type calls, call by
//     call: succeed or fail after a delay on the main loop's virtual clock,
//     or never answer at all; answers queued for the next calls come first,
//     then the standing answer (succeed at once unless set);
//   - CallLog: every call the network received, in order, as a line of text
//     ("loadRequest adUnit=ca-1 testDevices=dev-1"), the call's name first;
//   - the "player's side" of each client (a click, a video watched to the
//     end, a page closed), which calls the delegate at once.
// Clients hold their delegates weakly and look the delegate up when a
// callback is delivered, so a callback that comes after its delegate is gone
// reaches nobody. Scripted callbacks are posted to the main loop and run
// while the client object lives.
// Scripts and logs: any thread. Clients: main thread, unless said otherwise.

#include "host/runtime/MainLoop.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {
namespace ads {

// An error a network client reports.
struct ClientError {
    std::string domain = "FakeAdNetwork";
    int code = 0;
    std::string description;
};

// How a fake client answers one call.
struct Answer {
    enum class Outcome { Succeed, Fail, Never };
    Outcome outcome = Outcome::Succeed;
    double delay = 0; // virtual seconds before the callback
    ClientError error;

    static Answer succeed(double delay = 0);
    static Answer fail(int code = 1, double delay = 0, const std::string& description = "no fill");
    static Answer never();
};

class AnswerScript {
public:
    AnswerScript() = default;
    AnswerScript(const AnswerScript&) = delete;
    AnswerScript& operator=(const AnswerScript&) = delete;

    // The answer to the next call not yet scripted.
    void push(const Answer& answer);
    // The answer to every call once the queued ones are used up.
    void setStanding(const Answer& answer);
    // The answer to this call.
    Answer next();
    // No queued answers; the standing answer succeeds at once.
    void reset();

private:
    mutable std::mutex _mutex;
    std::deque<Answer> _queued;
    Answer _standing;
};

class CallLog {
public:
    CallLog() = default;
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    void record(const std::string& call);
    std::vector<std::string> calls() const;
    // The calls named `name` (the text before the first space).
    std::vector<std::string> named(const std::string& name) const;
    size_t count(const std::string& name) const { return named(name).size(); }
    void clear();

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _calls;
};

// Runs `call` with `object` on the main loop `delay` virtual seconds from
// now (on the next drive for 0), if the object still lives then. `owner`
// groups the task for MainLoop::cancelAll.
template <class Object>
void later(const std::shared_ptr<Object>& object, double delay, std::function<void(Object&)> call,
           const void* owner = nullptr)
{
    std::weak_ptr<Object> weak = object;
    MainLoop::main().postAfter(
        delay,
        [weak, call = std::move(call)] {
            if (std::shared_ptr<Object> alive = weak.lock()) {
                call(*alive);
            }
        },
        owner);
}

// Answers a call as `answer` says: `succeed` or `fail` after its delay (see
// later), nothing when it never answers.
template <class Object>
void answerLater(const std::shared_ptr<Object>& object, const Answer& answer, std::function<void(Object&)> succeed,
                 std::function<void(Object&, const ClientError&)> fail, const void* owner = nullptr)
{
    switch (answer.outcome) {
    case Answer::Outcome::Succeed:
        later(object, answer.delay, std::move(succeed), owner);
        break;
    case Answer::Outcome::Fail: {
        ClientError error = answer.error;
        later<Object>(
            object, answer.delay, [fail = std::move(fail), error](Object& o) { fail(o, error); }, owner);
        break;
    }
    case Answer::Outcome::Never:
        break;
    }
}

// One network's script for its load-type calls and its call log.
struct NetworkState {
    CallLog calls;
    AnswerScript loads;
    void reset()
    {
        calls.clear();
        loads.reset();
    }
};

// A client object the network shares (the process's one), made on first
// use; forget() drops it, so the next use makes a new one (tests).
template <class Object>
class SharedClient {
public:
    std::shared_ptr<Object> get()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_object) {
            _object = std::make_shared<Object>();
        }
        return _object;
    }
    void forget()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _object.reset();
    }

private:
    std::mutex _mutex;
    std::shared_ptr<Object> _object;
};

// Answers a banner view's load as `answer` says (see answerLater); when
// `refreshEvery` is above 0 and the view still has a delegate as the answer
// comes, `reload` runs that many seconds later. The tasks belong to the view:
// its next load, or its end, cancels them.
template <class BannerView>
void answerBannerLoad(const std::shared_ptr<BannerView>& view, const Answer& answer, double refreshEvery,
                      std::function<void(BannerView&)> received,
                      std::function<void(BannerView&, const ClientError&)> failed,
                      std::function<void(BannerView&)> reload)
{
    MainLoop::main().cancelAll(view.get());
    auto refresh = [refreshEvery, reload](BannerView& v) {
        if (refreshEvery > 0 && v.delegate()) {
            later<BannerView>(std::static_pointer_cast<BannerView>(v.shared_from_this()), refreshEvery, reload, &v);
        }
    };
    answerLater<BannerView>(
        view, answer,
        [received, refresh](BannerView& v) {
            received(v);
            refresh(v);
        },
        [failed, refresh](BannerView& v, const ClientError& error) {
            failed(v, error);
            refresh(v);
        },
        view.get());
}

// A client object with one delegate, held weakly.
template <class Delegate>
class DelegateSlot {
public:
    void setDelegate(const std::weak_ptr<Delegate>& delegate)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _delegate = delegate;
    }
    std::shared_ptr<Delegate> delegate() const
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _delegate.lock();
    }
    // Calls `call` on the delegate of the moment; nothing when there is none.
    void tell(const std::function<void(Delegate&)>& call) const
    {
        if (std::shared_ptr<Delegate> d = delegate()) {
            call(*d);
        }
    }

private:
    mutable std::mutex _mutex;
    std::weak_ptr<Delegate> _delegate;
};

// "name key=value ..." for a call log line.
std::string callLine(const std::string& name, const std::vector<std::pair<std::string, std::string>>& arguments = {});

// Every network's script and call log back to the start, and every shared
// client object forgotten (tests).
void resetAllClients();

} // namespace ads
} // namespace host
