// What a whole-file reader spends on what it must not read whole: a sparse
// file of 8 GB, refused by its size before anything is read, and
// /proc/self/pagemap (which says it is empty and never ends), refused once
// 32 MB of it (the bound of a property list) have been read.
//
// - file_bound_sparse_refusal_us: the sparse file, opened and refused: at
//   once, whatever its size.
// - file_bound_pagemap_over_bound_file: the refusal of /proc/self/pagemap
//   over the reading of a file of exactly the bound (sparse, 32 MB): the
//   refusal stops at the bound, so it costs what reading that much costs
//   (on a machine whose page faults are dear, most of it is the faults of
//   the memory the bytes land in).

#include "bench/support/BenchMain.h"
#include "engine/platform/linux/RegularFileOpen.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using e2d::regular_file::ReadResult;

constexpr size_t kPropertyListBound = size_t(32) << 20;
constexpr size_t kImageBound = size_t(257) << 20;
constexpr off_t kSparseSize = off_t(8) << 30;

// Opens `path` and reads it whole within `bound`; the result.
ReadResult readWithin(const std::string& path, size_t bound)
{
    const e2d::regular_file::Opened opened = e2d::regular_file::open(path, O_RDONLY);
    if (opened.fd < 0) {
        return ReadResult::Failed;
    }
    unsigned char* bytes = nullptr;
    size_t length = 0;
    const ReadResult result = e2d::regular_file::readToEnd(opened.fd, opened.info.st_size, bound, 0, &bytes, &length);
    ::close(opened.fd);
    std::free(bytes);
    return result;
}

// The sparse files, in a folder of the bench's own, removed with it.
class SparseFiles {
public:
    SparseFiles()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string folderTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/e2d-bench-bounds-XXXXXX";
        if (mkdtemp(&folderTemplate[0])) {
            _folder = folderTemplate;
            _made = make(huge(), kSparseSize) && make(atBound(), static_cast<off_t>(kPropertyListBound));
        }
    }
    ~SparseFiles()
    {
        if (!_folder.empty()) {
            unlink(huge().c_str());
            unlink(atBound().c_str());
            rmdir(_folder.c_str());
        }
    }
    bool made() const { return _made; }
    std::string huge() const { return _folder + "/huge.png"; }
    std::string atBound() const { return _folder + "/bound.plist"; }

private:
    static bool make(const std::string& path, off_t size)
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool made = fd >= 0 && ftruncate(fd, size) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return made;
    }

    std::string _folder;
    bool _made = false;
};

const SparseFiles& files()
{
    static const SparseFiles made;
    return made;
}

// Reads `path` within `bound` each iteration, which must end with `expected`.
void readEach(benchmark::State& state, const std::string& path, size_t bound, ReadResult expected)
{
    if (!files().made()) {
        state.SkipWithError("no sparse files");
        return;
    }
    for (auto _ : state) {
        if (readWithin(path, bound) != expected) {
            state.SkipWithError(("an unexpected end of reading " + path).c_str());
            return;
        }
    }
}

void BM_RefuseSparseFile(benchmark::State& state)
{
    readEach(state, files().huge(), kImageBound, ReadResult::TooLarge);
}
BENCHMARK(BM_RefuseSparseFile);

// Seconds `path` takes to be read within `bound` to `expected` (negative
// when it ends otherwise).
double secondsToRead(const std::string& path, size_t bound, ReadResult expected)
{
    const auto start = std::chrono::steady_clock::now();
    const ReadResult result = readWithin(path, bound);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return result == expected ? took.count() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int status = e2d::bench::runBenchmarks(argc, argv);
    const double sparse = e2d::bench::nanosPerIteration("BM_RefuseSparseFile");
    // Turn about, so that a machine busy with other work weighs on both
    // alike; the middle of the pairs' ratios.
    constexpr int kPairs = 9;
    std::vector<double> pagemap, atBound, ratios;
    for (int i = 0; i < kPairs && files().made(); ++i) {
        pagemap.push_back(secondsToRead("/proc/self/pagemap", kPropertyListBound, ReadResult::TooLarge));
        atBound.push_back(secondsToRead(files().atBound(), kPropertyListBound, ReadResult::Read));
        ratios.push_back(pagemap.back() / atBound.back());
        if (pagemap.back() <= 0 || atBound.back() <= 0) {
            break;
        }
    }
    if (sparse < 0 || ratios.size() != kPairs || ratios.back() <= 0) {
        std::fprintf(stderr, "file bounds bench: a run did not finish\n");
        return 1;
    }
    e2d::bench::report("file_bound_pagemap_refusal", e2d::bench::median(pagemap) * 1e3, "ms");
    e2d::bench::report("file_bound_read_at_bound", e2d::bench::median(atBound) * 1e3, "ms");
    e2d::bench::ratio("file_bound_sparse_refusal_us", sparse / 1e3, "<=", 1000);
    e2d::bench::ratio("file_bound_pagemap_over_bound_file", e2d::bench::median(ratios), "<=", 1.5);
    return status;
}
