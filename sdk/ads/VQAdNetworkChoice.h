#pragma once
// VQAdNetworkChoice: how the video manager, the interstitial manager and the
// banner view choose the ad network for their next load, each with an object
// of its own and the settings of its kind (VQAdKindSettings):
//   - rate mode (nextNetworkAdapter): a draw from 1 to 10 falls into one
//     network's band, each band as wide as the network's weight in the
//     kind's rate list; the first choice of an object also pre-loads adapters;
//   - priority mode (nextNetworkAdapterWinthPriority): the networks take
//     turns in the order of their rank, each serving until it has reached
//     its quota of counted successes (or fails to load); the position is
//     kept per kind for the process, saved in the choice-state file after
//     each counted success, and restored by an object's first choice unless
//     the saved record is a day old.
// The choice writes the weights, ranks and quotas of its kind into the shared
// network records. The user default "AdControl" selects the mode for
// ordinary loads (VQAdViewConfig::isPriorityMode).
// Main thread.

#include "engine/core/Value.h"
#include "sdk/ads/VQAdViewConfig.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum class VQAdKind { Banner = 0, Instl = 1, Video = 2 };

struct VQAdKindSettings {
    using NameTypes = std::vector<std::pair<const char*, int>>;

    VQAdKind kind;
    const VQAdViewConfig::RateList& (VQAdViewConfig::*rates)() const;
    const VQAdViewConfig::PriorityList& (VQAdViewConfig::*priorities)() const;
    const VQAdapterClass* VQAdNetworkConfig::*adapterClass;
    // Networks whose weights stack up from 10 downwards, in order.
    std::vector<const char*> rateChain;
    // The networks whose band a draw is tested against, in order, with the
    // type each gives.
    NameTypes bandOwners;
    // The type of a draw below every band.
    int typeBelowLastBand;
    // Network names of the priority mode and their types.
    NameTypes nameTable;
    const char* stateKey; // in the choice-state file
    const char* innerKey; // of the state record
    // The first rate choice pre-loads every record (video) or only the
    // chosen ones (the others), and then counts as done (all but interstitials).
    bool preloadsEveryRecord;
    bool preloadMarksAllAdapterInit;

    static const VQAdKindSettings& of(VQAdKind kind);
};

class VQAdNetworkChoice {
public:
    using Preload = std::function<void(const std::shared_ptr<VQAdNetworkConfig>& record)>;

    explicit VQAdNetworkChoice(VQAdKind kind);

    const VQAdKindSettings& settings() const { return *_settings; }

    // The rate mode. `preload` is asked to create and load an adapter for
    // each record the first choice pre-loads.
    void nextNetworkAdapter(VQAdViewConfig& config, const Preload& preload);
    // The priority mode.
    void nextNetworkAdapterWinthPriority(VQAdViewConfig& config);
    // A counted success: one more at the current position, then `between`
    // (the owner telling its delegate), then the save when "AdControl"
    // selects the priority mode.
    void countSuccess(const std::function<void()>& between = nullptr);
    // Saves the kind's state record (the chosen network and the success
    // count, taken now) on the choice-state file's queue.
    void savaCurrAdapterAdConfig();
    // The choice-state file's "currentAdConfig" dictionary, read anew; NONE
    // when there is none.
    e2d::Value currentAdCfg();
    // False for fewer than 1 second; else whether the whole days in
    // `seconds` are at least `days`.
    static bool getOvertime(long long seconds, int days);
    // The highest rank among the records, as integers (0 with none).
    static int highestPriority(const VQAdViewConfig& config);

    // The kind's current position in the priority order (1 at start).
    int currentPriority() const;
    void setCurrentPriority(int priority);

    // The draw of the rate mode: uniform from 1 to 10. Tests may seed the
    // generator or replace the draw; resetForTesting puts both back and sets
    // every kind's position to 1.
    static void seedDraws(uint32_t seed);
    static void setDrawSource(std::function<int()> draw);
    static void resetForTesting();

    // The choice's state, as its owner exposes it.
    int index = 0;
    std::weak_ptr<VQAdNetworkConfig> netConfig;
    bool isAllAdapterInit = false;
    int adLoadFinishedCount = 0;
    int currAdapterAdSuccessCount = 0;
    int currAdapterAdCount = 0;
    bool isCurrAdapterLoadFail = false;
    // The last read of the choice-state file.
    e2d::Value lastStateRead;

private:
    // The type the name table gives `name`; false when it has none.
    bool typeOfName(const std::string& name, int& type) const;
    // The first record at rank `priority`: its type (when the table has one)
    // and its quota. False when no record has that rank.
    bool firstAtPriority(const VQAdViewConfig& config, int priority, bool& hasType, int& type);
    // netConfig := the last record of type `type` with an adapter of the kind.
    void pickLastOfType(const VQAdViewConfig& config, int type);
    bool hasAdapter(const VQAdNetworkConfig& record) const;

    const VQAdKindSettings* _settings;
};
