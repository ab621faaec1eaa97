#pragma once
// runMeasured: runs a piece of work in a child process of the test (forked,
// so it starts with the test's memory as it is) and tells what it answered
// and how far the child's peak resident memory (VmHWM) rose while it ran:
// what the work held at its most, whatever it gave back before it ended.
// The work must not need other threads; gtest's checks do not reach the
// test from the child, so the work answers text the test checks.
//
// Under the address sanitizer the rise says little of the code's own memory
// (its allocator copies on realloc and keeps freed blocks in quarantine, and
// shadow memory grows with the heap): kPeakIsMeaningful is false there.

#include <functional>
#include <string>

namespace e2d::test {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPeakIsMeaningful = false;
#else
constexpr bool kPeakIsMeaningful = true;
#endif

// What a reader measured so holds besides the bytes it reads, in kB: its
// own buffers and state (a zip reader's directory, zlib's window, the first
// megabyte an output buffer doubles through), the lines it logs, and what
// the kernel's count of resident pages lags behind (a few hundred kB).
constexpr long kPeakSlackKb = 4096;

struct ChildPeak {
    // What the work answered; empty when the child did not end normally.
    std::string answer;
    // The rise of the peak, in kB; -1 when the child did not end normally.
    long peakRiseKb = -1;
};

ChildPeak runMeasured(const std::function<std::string()>& work);

} // namespace e2d::test
