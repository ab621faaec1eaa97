/*
 * Chooses the ad network for a kind's next load and keeps the priority-mode position. Both modes
 * first copy the kind's list from the configuration into the shared network records by name:
 * weights for the rate mode, ranks and quotas for the priority mode. Each then stores a record of
 * the chosen type that has an adapter class of the kind in netConfig, and keeps the earlier value
 * when none matches. The rate mode uses one process-wide draw source guarded by a mutex. The
 * priority mode uses a process-wide position per kind, shared by every choice object of that kind,
 * and the choice-state file, which savaCurrAdapterAdConfig writes and an object's first priority
 * choice reads back.
 */
#include "sdk/ads/VQAdNetworkChoice.h"

#include "host/runtime/Json.h"
#include "host/runtime/WallClock.h"
#include "sdk/ads/VQAdChoiceStateFile.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <random>

using e2d::Value;
using e2d::ValueMap;

namespace {

// Draws run from 1 to this value inclusive, and the rate chain's first edge starts from it.
constexpr int kEdgeTop = 10;
constexpr long long kSecondsPerDay = 86400;
constexpr int kStateExpiryDays = 1;

// Indexed by the kind's enum value, so the entries must stay in the order Banner, Instl, Video.
const VQAdKindSettings kSettings[] = {
    {VQAdKind::Banner,
     &VQAdViewConfig::bannerRate,
     &VQAdViewConfig::bannerPriority,
     &VQAdNetworkConfig::bannerClass,
     {"AdMob", "GDT", "BaiduMobAd"},
     {{"AdMob", 1}, {"GDT", 2}, {"BaiduMobAd", 3}},
     1,
     {{"AdMob", 1}, {"GDT", 2}, {"BaiduMobAd", 3}, {"Unity", 4}, {"AppLovin", 5}, {"VQ", 8}},
     "currentAdBannerConfig",
     "BannerConfig",
     false,
     true},
    {VQAdKind::Instl,
     &VQAdViewConfig::instlRate,
     &VQAdViewConfig::instlPriority,
     &VQAdNetworkConfig::instlClass,
     {"AdMob", "GDT", "BaiduMobAd", "AppLovin"},
     {{"AdMob", 1}, {"GDT", 2}, {"AppLovin", 5}},
     8,
     {{"AdMob", 1}, {"GDT", 2}, {"BaiduMobAd", 3}, {"Unity", 4}, {"AppLovin", 5}, {"VQ", 8}},
     "currentAdInstlConfig",
     "InstlConfig",
     false,
     false},
    {VQAdKind::Video,
     &VQAdViewConfig::videoRate,
     &VQAdViewConfig::videoPriority,
     &VQAdNetworkConfig::videoClass,
     {"AdMob", "BaiduMobAd", "Unity", "AppLovin", "Vungle"},
     {{"AdMob", 1}, {"BaiduMobAd", 3}, {"Unity", 4}, {"AppLovin", 5}, {"Vungle", 6}},
     4,
     {{"AdMob", 1}, {"Unity", 4}, {"AppLovin", 5}, {"Vungle", 6}, {"YouMi", 7}},
     "currentAdVideoConfig",
     "VideoConfig",
     true,
     true},
};

// When replacement is set it supplies every draw, and the generator is neither used nor advanced.
struct Draws {
    std::mutex mutex;
    std::mt19937 generator{std::random_device{}()};
    std::function<int()> replacement;
};

Draws& draws()
{
    // Allocated once and never destroyed, so draws keep working while other statics are torn down
    // at exit.
    static Draws* d = new Draws();
    return *d;
}

int draw()
{
    Draws& d = draws();
    // The lock is held while the replacement runs, so a replacement must not call seedDraws or
    // setDrawSource on the same thread: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(d.mutex);
    if (d.replacement) {
        return d.replacement();
    }
    return std::uniform_int_distribution<int>(1, kEdgeTop)(d.generator);
}

// Each kind's current priority, process-wide.
int gCurrentPriority[3] = {1, 1, 1};

int asInt(const Value& value)
{
    return host::intValue(value);
}

} // namespace

const VQAdKindSettings& VQAdKindSettings::of(VQAdKind kind)
{
    // The kind must be one of the three enumerators, as its value indexes the table directly.
    return kSettings[static_cast<int>(kind)];
}

VQAdNetworkChoice::VQAdNetworkChoice(VQAdKind kind) : _settings(&VQAdKindSettings::of(kind)) {}

bool VQAdNetworkChoice::hasAdapter(const VQAdNetworkConfig& record) const
{
    return record.*(_settings->adapterClass) != nullptr;
}

void VQAdNetworkChoice::nextNetworkAdapter(VQAdViewConfig& config, const Preload& preload)
{
    const VQAdKindSettings& kind = *_settings;
    int d = draw();
    // index keeps the draw even when the choice below returns without choosing a record.
    index = d;

    // Copy the kind's weights into the records and stack the chain's edges
    // from 10 downwards, each computed when its record is met.
    const VQAdViewConfig::RateList& rates = (config.*kind.rates)();
    // Edges are filled in the order the records appear; a chain network met before its predecessor
    // reads that predecessor's edge as 0, since operator[] inserts a missing key with 0.
    std::map<std::string, int> edges;
    for (const auto& record : config.netConfigs()) {
        for (const auto& entry : rates) {
            // The first rate entry with the record's name wins.
            if (entry->name == record->name) {
                record->rate = entry->rate;
                break;
            }
        }
        for (size_t link = 0; link < kind.rateChain.size(); ++link) {
            if (record->name == kind.rateChain[link]) {
                // Example: a chain A, B with weights 3 and 2 gives A the edge 10 - 3 = 7 and B the
                // edge 7 - 2 = 5.
                int above = link == 0 ? kEdgeTop : edges[kind.rateChain[link - 1]];
                // Rates come from the configuration file: the edge stays within an int.
                edges[record->name] = static_cast<int>(std::clamp<int64_t>(
                    int64_t{above} - asInt(record->rate), std::numeric_limits<int>::min(),
                    std::numeric_limits<int>::max()));
                break;
            }
        }
    }
    bool anyWeight = false;
    for (const auto& entry : rates) {
        anyWeight = anyWeight || asInt(entry->rate) != 0;
    }
    // With an empty rate list or only zero weights the choice stops here, and netConfig, the
    // preloads and isAllAdapterInit stay as they were.
    if (!anyWeight) {
        return;
    }

    // The first band owner whose edge lies below the draw gives the type.
    int type = kind.typeBelowLastBand;
    for (const auto& [owner, ownerType] : kind.bandOwners) {
        // Owners are tested in bandOwners order, and an owner with no computed edge reads 0, which
        // every draw exceeds. With the edges above, a draw of 8 is above A's 7 and gives A's type;
        // a draw of 6 is not, but is above B's 5 and gives B's type.
        if (d > edges[owner]) {
            type = ownerType;
            break;
        }
    }

    bool preloading = !isAllAdapterInit;
    // Every matching record is visited, so the last one of the type with an adapter wins, while
    // preloading still runs for the earlier matches.
    for (const auto& record : config.netConfigs()) {
        bool chosen = asInt(record->type) == type && hasAdapter(*record);
        if (chosen) {
            netConfig = record;
        }
        if (preloading && preload && (chosen || kind.preloadsEveryRecord)) {
            preload(record);
        }
    }
    // For interstitials this flag is never set, so each of their rate choices pre-loads again.
    if (preloading && kind.preloadMarksAllAdapterInit) {
        isAllAdapterInit = true;
    }
}

bool VQAdNetworkChoice::typeOfName(const std::string& name, int& type) const
{
    // The first table match wins; on false, `type` is left untouched.
    for (const auto& [tableName, tableType] : _settings->nameTable) {
        if (name == tableName) {
            type = tableType;
            return true;
        }
    }
    return false;
}

bool VQAdNetworkChoice::firstAtPriority(const VQAdViewConfig& config, int priority, bool& hasType, int& type)
{
    for (const auto& record : config.netConfigs()) {
        if (asInt(record->priority) == priority) {
            hasType = typeOfName(record->name, type);
            // The quota of the first record at that rank becomes currAdapterAdCount, whether or
            // not its name has a type.
            currAdapterAdCount = asInt(record->count);
            return true;
        }
    }
    return false;
}

void VQAdNetworkChoice::pickLastOfType(const VQAdViewConfig& config, int type)
{
    for (const auto& record : config.netConfigs()) {
        if (asInt(record->type) == type && hasAdapter(*record)) {
            netConfig = record;
        }
    }
}

void VQAdNetworkChoice::nextNetworkAdapterWinthPriority(VQAdViewConfig& config)
{
    const VQAdKindSettings& kind = *_settings;
    // The position shared by every object of this kind, not this object's own.
    int priority = currentPriority();
    int& successes = currAdapterAdSuccessCount;

    // 1. The kind's ranks and quotas into the records.
    for (const auto& record : config.netConfigs()) {
        for (const auto& entry : (config.*kind.priorities)()) {
            if (entry->name == record->name) {
                record->priority = entry->priority;
                record->count = entry->count;
                break;
            }
        }
    }

    // 2. The first choice of this object restores the saved position, unless
    // the saved record is a day old.
    bool expired = false;
    bool hasSavedName = false;
    std::string savedName;
    // Only an object's first choice reads the saved state; later choices continue from the shared
    // position.
    if (adLoadFinishedCount == 0) {
        Value states = currentAdCfg();
        if (host::isDictionary(states)) {
            const Value& state = host::member(states, kind.stateKey);
            long long elapsed = host::wallclock::secondsSince1970() - host::longLongValue(host::member(state, "occurtime"));
            // Example: a record saved 90000 seconds ago holds one whole day, so it has expired and
            // the order restarts at rank 1.
            expired = getOvertime(elapsed, kStateExpiryDays);
            if (expired) {
                priority = 1;
                successes = 0;
            } else {
                const Value& saved = host::member(state, kind.innerKey);
                const Value& name = host::member(saved, "CurrAdName");
                hasSavedName = name.getType() != Value::Type::NONE;
                savedName = host::stringValue(name);
                int savedPriority = asInt(host::member(saved, "CurrAdPriority"));
                // A saved rank of 0 keeps the shared position and success count.
                if (savedPriority != 0) {
                    priority = savedPriority;
                    successes = asInt(host::member(saved, "currAdSuccessCount"));
                }
            }
        }
    }

    // 3. A network that failed to load hands over to the next rank.
    if (isCurrAdapterLoadFail) {
        successes = 0;
        priority += 1;
        isCurrAdapterLoadFail = false;
    }

    // 4-5. The network at the current rank.
    bool hasType = false;
    int type = 0;
    firstAtPriority(config, priority, hasType, type);
    if (hasType) {
        pickLastOfType(config, type);
    }

    // 6. A saved position whose network is no longer at its rank starts over.
    std::shared_ptr<VQAdNetworkConfig> chosen = netConfig.lock();
    bool sameNetwork = hasSavedName && chosen && chosen->name == savedName;
    // This also holds on a first choice with no saved name at all, so such a choice starts at rank
    // 1 unless the state expired.
    if (!sameNetwork && adLoadFinishedCount == 0 && !expired) {
        priority = 1;
        successes = 0;
    }

    // 7. A network that has served its quota hands over.
    int quota = chosen ? asInt(chosen->count) : 0;
    // Example: a quota of 3 after 3 successes moves on to the next rank with the count back at 0.
    if (successes >= quota) {
        successes = 0;
        priority += 1;
    }

    // 8. Past the last rank, or at a network without quota: back to the top.
    if (quota == 0 || priority > highestPriority(config)) {
        priority = 1;
        successes = 0;
    }

    // 9-10. The network at the rank now current.
    int secondType = type;
    bool secondHasType = hasType;
    bool nextHasType = false;
    int nextType = 0;
    // When the new rank has no record, or its name has no type, the type found in step 4 is picked
    // again.
    if (firstAtPriority(config, priority, nextHasType, nextType) && nextHasType) {
        secondType = nextType;
        secondHasType = true;
    }
    if (secondHasType) {
        pickLastOfType(config, secondType);
    }

    // 11.
    adLoadFinishedCount += 1;
    // Stored for the kind, so the next choice of any object of this kind resumes from here.
    setCurrentPriority(priority);
}

void VQAdNetworkChoice::countSuccess(const std::function<void()>& between)
{
    // Counted before `between` runs, so the delegate sees the new count, and the save below writes
    // it.
    currAdapterAdSuccessCount += 1;
    if (between) {
        between();
    }
    if (VQAdViewConfig::isPriorityMode()) {
        savaCurrAdapterAdConfig();
    }
}

void VQAdNetworkChoice::savaCurrAdapterAdConfig()
{
    // The record and the count as they are now, not when the queue gets to them.
    std::shared_ptr<VQAdNetworkConfig> record = netConfig.lock();
    Value priority = record ? record->priority : Value();
    std::string name = record ? record->name : std::string();
    Value count = record ? record->count : Value();
    int successes = currAdapterAdSuccessCount;
    // Missing values are written as defaults: rank "1", quota "0", a fixed network name for an
    // empty name, and "1" for a success count of 0. Every number is written as a string.
    ValueMap fields{
        {"CurrAdPriority", priority.getType() == Value::Type::NONE ? Value("1") : priority},
        {"CurrAdName", Value(name.empty() ? std::string("AdMob") : name)},
        {"CurrAdCount", count.getType() == Value::Type::NONE ? Value("0") : count},
        {"currAdSuccessCount", Value(successes == 0 ? std::string("1") : std::to_string(successes))},
    };
    // The save time in whole seconds, which step 2 of the priority choice subtracts from the
    // clock.
    std::string now = std::to_string(static_cast<unsigned long long>(host::wallclock::secondsSince1970()));
    VQAdChoiceStateFile::save(_settings->stateKey,
                              ValueMap{{_settings->innerKey, Value(std::move(fields))}, {"occurtime", Value(now)}});
}

Value VQAdNetworkChoice::currentAdCfg()
{
    // The file is read on every call; lastStateRead keeps the latest copy.
    lastStateRead = VQAdChoiceStateFile::read();
    return lastStateRead;
}

bool VQAdNetworkChoice::getOvertime(long long seconds, int days)
{
    // Zero or negative elapsed time, as when the clock has moved back, never counts as expired.
    if (seconds < 1) {
        return false;
    }
    // Only whole days count: 86399 seconds is 0 days and 86400 is 1.
    return seconds / kSecondsPerDay >= days;
}

int VQAdNetworkChoice::highestPriority(const VQAdViewConfig& config)
{
    // Starting at 0 means that no records, or only ranks of 0 or below, give 0.
    int highest = 0;
    for (const auto& record : config.netConfigs()) {
        highest = std::max(highest, asInt(record->priority));
    }
    return highest;
}

int VQAdNetworkChoice::currentPriority() const
{
    return gCurrentPriority[static_cast<int>(_settings->kind)];
}

void VQAdNetworkChoice::setCurrentPriority(int priority)
{
    gCurrentPriority[static_cast<int>(_settings->kind)] = priority;
}

void VQAdNetworkChoice::seedDraws(uint32_t seed)
{
    Draws& d = draws();
    std::lock_guard<std::mutex> lock(d.mutex);
    d.generator.seed(seed);
    // Seeding also drops any replacement draw.
    d.replacement = nullptr;
}

void VQAdNetworkChoice::setDrawSource(std::function<int()> source)
{
    Draws& d = draws();
    std::lock_guard<std::mutex> lock(d.mutex);
    // Passing nullptr brings the generator back.
    d.replacement = std::move(source);
}

void VQAdNetworkChoice::resetForTesting()
{
    setDrawSource(nullptr);
    // Only the draws and the positions are reset; each choice object keeps its own fields.
    seedDraws(std::random_device{}());
    for (int& priority : gCurrentPriority) {
        priority = 1;
    }
}
