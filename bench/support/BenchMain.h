#pragma once
// Shared main for the benchmarks. Runs the Google Benchmark cases, then ends
// with one line per figure and one per comparison, all measured in this run:
//
//   BENCH <name> <value> <unit>
//   RATIO <name> <value> target <op> <limit>
//
// Every benchmark case gives a BENCH line of its real time per iteration (and
// one per user counter). Comparisons between two cases are registered with
// E2D_BENCH_RATIO; benchmarks that measure by hand call report() and ratio().

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace e2d::bench {

// Registers "RATIO name time(numerator)/time(denominator) target op limit",
// where numerator and denominator are full benchmark run names
// (for example "BM_Inflate/65536").
bool registerRatio(const std::string& name, const std::string& numerator,
                   const std::string& denominator, const std::string& op, double limit);

// Prints a BENCH line now.
void report(const std::string& name, double value, const std::string& unit);
// Prints a RATIO line now.
void ratio(const std::string& name, double value, const std::string& op, double limit);

// Real time per iteration of a finished run in nanoseconds, or a negative
// value when no run of that name finished. Valid after runBenchmarks().
double nanosPerIteration(const std::string& runName);

// The middle value (the upper one of an even count); `values` must not be
// empty. For figures timed by hand on a shared machine.
double median(std::vector<double> values);

// Runs the registered cases with a console report and prints the BENCH lines
// and registered RATIO lines. Returns the process exit code.
int runBenchmarks(int argc, char** argv);

} // namespace e2d::bench

#define E2D_BENCH_CONCAT2(a, b) a##b
#define E2D_BENCH_CONCAT(a, b) E2D_BENCH_CONCAT2(a, b)
#define E2D_BENCH_RATIO(name, numerator, denominator, op, limit)                    \
    static const bool E2D_BENCH_CONCAT(e2dBenchRatio_, __LINE__) =                   \
        ::e2d::bench::registerRatio(name, numerator, denominator, op, limit)

// A benchmark file without a main of its own ends with E2D_BENCH_MAIN().
#define E2D_BENCH_MAIN()                                                              \
    int main(int argc, char** argv) { return ::e2d::bench::runBenchmarks(argc, argv); }
