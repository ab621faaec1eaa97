// What the memory check (checkMovieMemory) adds to the start of each movie:
// the time from asking to the answer, over a small clip (a 64 x 36 H.264
// clip of a second, written into a temporary folder at start, in MP4 and
// in Matroska, whose packets the check reads through), as the player asks
// before it opens a movie. The first check of a process is
// timed on its own (it may pay for starting what checks the movies); the
// figure to watch is the median of the checks after it, each one movie's
// wait before its player can open it.
//
// The machine is shared: the checks run one after another, and the median
// is reported.

#include "bench/support/BenchMain.h"

#include "engine/core/Log.h"
#include "host/video/ClipWriter.h"
#include "host/video/MovieFile.h"
#include "host/video/MovieMemoryCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Checks timed after the first.
constexpr int kChecks = 30;
// A check of the small clip may take at most this long, as the median.
constexpr double kTargetMilliseconds = 10;

double millis(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// One check of the movie at `fd`, in milliseconds; negative when it did not
// find that the movie fits.
double timedCheck(int fd)
{
    const host::video::MovieLimits limits;
    std::string why;
    const auto start = Clock::now();
    const host::video::MemoryCheck answer =
        host::video::checkMovieMemory(fd, limits.maxReadingBytes, limits.openSeconds, nullptr, &why);
    const double took = millis(Clock::now() - start);
    if (answer != host::video::MemoryCheck::Fits) {
        e2d::log("bench_video_check: the clip's check answered %d (%s)", static_cast<int>(answer), why.c_str());
        return -1;
    }
    return took;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace e2d::bench;
    const int status = runBenchmarks(argc, argv);

    std::string folder = (std::filesystem::temp_directory_path() / "e2d-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        e2d::log("bench_video_check: no temporary folder");
        return 1;
    }
    const std::string clip = folder + "/clip.mp4";
    const std::string matroska = folder + "/clip.mkv";
    host::video::ClipOptions options;
    options.paint = [&options](int index, uint8_t* rgba) {
        for (int i = 0; i < options.width * options.height; ++i) {
            rgba[i * 4] = static_cast<uint8_t>(index * 25);
            rgba[i * 4 + 1] = static_cast<uint8_t>(i);
            rgba[i * 4 + 2] = 128;
            rgba[i * 4 + 3] = 255;
        }
    };
    std::string why;
    const int fd = host::video::writeClip(clip, options, &why) ? open(clip.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const int matroskaFd =
        host::video::writeClip(matroska, options, &why) ? open(matroska.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0 || matroskaFd < 0) {
        e2d::log("bench_video_check: cannot write the clip: %s", why.c_str());
        for (const int opened : {fd, matroskaFd}) {
            if (opened >= 0) {
                close(opened);
            }
        }
        std::filesystem::remove_all(folder);
        return 1;
    }

    const double first = timedCheck(fd);
    std::vector<double> checks;
    int failures = first < 0;
    std::vector<double> matroskaChecks;
    for (int i = 0; i < kChecks; ++i) {
        const double took = timedCheck(fd);
        failures += took < 0;
        checks.push_back(took);
        const double matroskaTook = timedCheck(matroskaFd);
        failures += matroskaTook < 0;
        matroskaChecks.push_back(matroskaTook);
    }
    close(fd);
    close(matroskaFd);
    std::filesystem::remove_all(folder);
    report("video_memory_check_first", first, "ms");
    report("video_memory_check", median(checks), "ms");
    report("video_memory_check_matroska", median(matroskaChecks), "ms");
    ratio("video_memory_check_ms", median(checks), "<=", kTargetMilliseconds);
    ratio("video_memory_check_matroska_ms", median(matroskaChecks), "<=", kTargetMilliseconds);
    if (failures) {
        e2d::log("bench_video_check: %d checks did not find that the clip fits", failures);
        return 1;
    }
    return status;
}
