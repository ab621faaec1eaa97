// The sound ring between the game and the sound relay: what the game writes
// is heard in order, whatever the sizes on either side; whatever the game
// writes over the ring's counts keeps the relay inside the ring and the
// two go on once the game writes again; only sealed memory of the ring's
// size is taken for a ring.

#include "host/audio/SoundRing.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace host {
namespace {

using Sample = SoundRing::Sample;
constexpr uint32_t kRing = SoundRing::kFrames;

// Both sides of one new ring, each with a mapping of its own.
struct Sides {
    int fd = -1;
    std::unique_ptr<SoundRing> game;
    std::unique_ptr<SoundRing> relay;

    Sides()
    {
        std::string why;
        fd = SoundRing::create(&why);
        EXPECT_GE(fd, 0) << why;
        game = SoundRing::map(fd, &why);
        relay = SoundRing::map(fd, &why);
    }
    ~Sides() { close(fd); }

    // Writes `frames` frames numbered on from `*next` (both channels), as
    // much as fits; answers how many.
    uint32_t write(uint32_t frames, Sample* next)
    {
        uint32_t written = 0;
        while (written < frames) {
            uint32_t run = frames - written;
            Sample* at = game->writeSpan(&run);
            if (run == 0) {
                break;
            }
            for (uint32_t i = 0; i < run; ++i, ++*next) {
                at[2 * i] = at[2 * i + 1] = *next;
            }
            game->commit(run);
            written += run;
        }
        return written;
    }
};

TEST(SoundRingTest, TheRelayHearsWhatTheGameWroteInOrderAcrossTheRingsEnd)
{
    Sides sides;
    ASSERT_TRUE(sides.game && sides.relay);
    Sample written = 1;
    Sample heard = 1;
    std::vector<Sample> out(2 * 700);
    // Writes of 300 frames and takes of 700, some asking for more than is
    // there, round the ring many times.
    for (int round = 0; round < 40; ++round) {
        sides.write(300, &written);
        EXPECT_EQ(sides.game->pending(), static_cast<uint32_t>(static_cast<Sample>(written - heard)));
        EXPECT_EQ(sides.game->room(), kRing - sides.game->pending());
        const uint32_t wanted = round % 3 == 0 ? 700 : 200;
        const uint32_t got = sides.relay->take(out.data(), wanted);
        ASSERT_EQ(got, std::min<uint32_t>(wanted, static_cast<Sample>(written - heard)));
        for (uint32_t i = 0; i < got; ++i, ++heard) {
            ASSERT_EQ(out[2 * i], heard) << "round " << round << ", frame " << i;
            ASSERT_EQ(out[2 * i + 1], heard);
        }
        for (uint32_t i = got; i < wanted; ++i) {
            ASSERT_EQ(out[2 * i], 0) << "silence where nothing was written";
        }
    }
    // A full ring takes nothing more.
    while (sides.write(kRing, &written) > 0) {
    }
    EXPECT_EQ(sides.game->room(), 0u);
    EXPECT_EQ(sides.game->pending(), kRing);
}

// Whatever the game writes over the ring's first bytes (the counts),
// the relay takes at most the ring's worth, from inside it, and, once the
// game's writer writes again, hears it.
TEST(SoundRingTest, CountsWrittenOverByTheGameKeepTheRelayInsideTheRing)
{
    struct Case {
        const char* name;
        unsigned char byte;
    };
    const Case cases[] = {
        {"all ones", 0xFF}, {"all zeros", 0x00}, {"the sign bit", 0x80}, {"a pattern", 0x5A}, {"just under", 0x7F}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Sides sides;
        ASSERT_TRUE(sides.game && sides.relay);
        Sample written = 1;
        std::vector<Sample> out(2 * 4 * kRing);
        sides.write(500, &written);
        ASSERT_EQ(sides.relay->take(out.data(), 200), 200u);
        // A script writes over the counts through its own mapping.
        void* raw = mmap(nullptr, SoundRing::kBytes, PROT_READ | PROT_WRITE, MAP_SHARED, sides.fd, 0);
        ASSERT_NE(raw, MAP_FAILED);
        std::memset(raw, row.byte, SoundRing::kHeaderBytes);
        for (int take = 0; take < 8; ++take) {
            EXPECT_LE(sides.relay->take(out.data(), 4 * kRing), kRing);
        }
        munmap(raw, SoundRing::kBytes);
        // The game's writer goes on, and the relay hears it.
        const Sample mark = 20000;
        Sample next = mark;
        ASSERT_EQ(sides.write(kRing, &next), kRing) << "the writer has room again";
        bool heard = false;
        for (int take = 0; take < 8 && !heard; ++take) {
            const uint32_t got = sides.relay->take(out.data(), kRing);
            for (uint32_t i = 0; i < got && !heard; ++i) {
                heard = out[2 * i] == mark && (i + 1 == got || out[2 * (i + 1)] == mark + 1);
            }
        }
        EXPECT_TRUE(heard);
    }
}

TEST(SoundRingTest, OnlySealedMemoryOfTheRingsSizeIsARing)
{
    e2d::test::TempDir dir;
    struct Case {
        const char* name;
        int (*make)(const std::string& folder);
    };
    const Case cases[] = {
        {"memory of the ring's size, unsealed",
         [](const std::string&) {
             const int fd = memfd_create("ring", MFD_CLOEXEC);
             return ftruncate(fd, SoundRing::kBytes) == 0 ? fd : -1;
         }},
        {"sealed memory of another size",
         [](const std::string&) {
             const int fd = memfd_create("ring", MFD_CLOEXEC | MFD_ALLOW_SEALING);
             const bool sealed = ftruncate(fd, SoundRing::kBytes / 2) == 0 &&
                                 fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) == 0;
             return sealed ? fd : -1;
         }},
        {"a file of the ring's size",
         [](const std::string& folder) {
             const int fd = open((folder + "ring").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
             return ftruncate(fd, SoundRing::kBytes) == 0 ? fd : -1;
         }},
        {"a pipe",
         [](const std::string&) {
             int ends[2];
             if (pipe2(ends, O_CLOEXEC) != 0) {
                 return -1;
             }
             close(ends[1]);
             return ends[0];
         }},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const int fd = row.make(dir.path());
        ASSERT_GE(fd, 0);
        std::string why;
        EXPECT_EQ(SoundRing::map(fd, &why), nullptr);
        EXPECT_FALSE(why.empty());
        close(fd);
    }
    // A ring's memory can be neither shrunk nor grown, by either side.
    std::string why;
    const int fd = SoundRing::create(&why);
    ASSERT_GE(fd, 0) << why;
    EXPECT_NE(ftruncate(fd, 0), 0);
    EXPECT_NE(ftruncate(fd, SoundRing::kBytes * 2), 0);
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE), -1) << "no more seals";
    EXPECT_NE(SoundRing::map(fd, &why), nullptr);
    close(fd);
}

} // namespace
} // namespace host
