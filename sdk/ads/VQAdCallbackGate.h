#pragma once
// VQAdCallbackGate: which of a network client's callbacks an adapter still
// reports. Clients may tell one outcome twice; the adapters report each
// outcome once:
//   - one load result (loaded or failed) for each load the adapter asked for
//     (loadStarted ... takeLoadResult);
//   - for each show it asked for, one "shown", one "closed" and one "reward"
//     (showStarted ... take).
// A callback that comes after its adapter is gone reaches nobody anyway: the
// clients hold their delegates weakly.
// Any thread (one mutex).

#include <mutex>

class VQAdCallbackGate {
public:
    enum Outcome { kShown = 1, kClosed = 2, kRewarded = 4 };

    // A new load: its first result counts.
    void loadStarted();
    // True for the first result of the load under way.
    bool takeLoadResult();
    // A load is under way (no result has come yet).
    bool isLoading() const;
    // A new show: each of its outcomes counts once.
    void showStarted();
    // True the first time `outcome` comes during the show under way.
    bool take(Outcome outcome);

private:
    mutable std::mutex _mutex;
    bool _loading = false;
    bool _showing = false;
    unsigned _taken = 0;
};
