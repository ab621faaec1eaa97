/*
 * Collects Google Benchmark results through a reporter that keeps the console output, then prints
 * them as BENCH lines and evaluates registered ratios as RATIO lines. Ratios are registered into a
 * static list, usually from static initializers via the header's macro, so they exist before
 * runBenchmarks() starts. As runs finish, the reporter fills a map from name to nanoseconds;
 * runBenchmarks() reads that map afterwards to compute each ratio, so a ratio only sees runs from
 * this process.
 */
#include "bench/support/BenchMain.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace e2d::bench {

namespace {

struct RatioSpec {
    std::string name, numerator, denominator, op;
    double limit;
};

// A function-local static, so registrations made from other files' static initializers find it
// constructed whatever the initialization order.
std::vector<RatioSpec>& ratioSpecs()
{
    static std::vector<RatioSpec> specs;
    return specs;
}

// Nanoseconds per iteration, keyed by full run name; a repeated name keeps the last run reported.
std::map<std::string, double>& results()
{
    static std::map<std::string, double> r;
    return r;
}

struct Figure {
    std::string name;
    double value;
    std::string unit;
};

// Keeps the console output and records each run's figures for the summary.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Skips failed runs and aggregate rows from repetitions, so only iteration runs are
            // recorded.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) {
                continue;
            }
            const std::string name = run.benchmark_name();
            // The multiplier is units per second, for example 1e6 for microseconds, so 3.5 us
            // becomes 3.5 * (1e9 / 1e6) = 3500 ns.
            const double nanos = run.GetAdjustedRealTime() *
                                 (1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit));
            results()[name] = nanos;
            figures.push_back({name, nanos, "ns"});
            for (const auto& [counter, value] : run.counters) {
                std::string unit = "count";
                if (value.flags & benchmark::Counter::kIsRate) {
                    unit = "per_s";
                }
                figures.push_back({name + "." + counter, static_cast<double>(value), unit});
            }
        }
    }
    std::vector<Figure> figures;
};

bool holds(double value, const std::string& op, double limit)
{
    if (op == "<=") return value <= limit;
    if (op == "<") return value < limit;
    if (op == ">=") return value >= limit;
    if (op == ">") return value > limit;
    // An unknown operator counts as missed.
    return false;
}

} // namespace

bool registerRatio(const std::string& name, const std::string& numerator,
                   const std::string& denominator, const std::string& op, double limit)
{
    ratioSpecs().push_back({name, numerator, denominator, op, limit});
    return true;
}

void report(const std::string& name, double value, const std::string& unit)
{
    std::printf("BENCH %s %.6g %s\n", name.c_str(), value, unit.c_str());
    std::fflush(stdout);
}

void ratio(const std::string& name, double value, const std::string& op, double limit)
{
    std::printf("RATIO %s %.4f target %s %g%s\n", name.c_str(), value, op.c_str(), limit,
                holds(value, op, limit) ? "" : "  (missed)");
    std::fflush(stdout);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double nanosPerIteration(const std::string& runName)
{
    auto it = results().find(runName);
    // Returns -1 for a run that never finished, so callers can tell it apart from a real time.
    return it == results().end() ? -1.0 : it->second;
}

int runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Unknown flags return exit code 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // BENCH lines follow the whole console report, in the order the runs finished.
    for (const Figure& f : reporter.figures) {
        report(f.name, f.value, f.unit);
    }
    for (const RatioSpec& spec : ratioSpecs()) {
        double num = nanosPerIteration(spec.numerator);
        double den = nanosPerIteration(spec.denominator);
        // A missing numerator or a zero denominator prints nan instead of dividing.
        if (num < 0 || den <= 0) {
            std::printf("RATIO %s nan target %s %g  (missing run %s or %s)\n", spec.name.c_str(),
                        spec.op.c_str(), spec.limit, spec.numerator.c_str(), spec.denominator.c_str());
            continue;
        }
        ratio(spec.name, num / den, spec.op, spec.limit);
    }
    return 0;
}

} // namespace e2d::bench
