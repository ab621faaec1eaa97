// MovieFile over clips made by the test: pictures and sound come out in
// order at their times, the pictures in the colours painted; while pictures
// are not wanted the sound reads on alone, and the pictures follow in order;
// while the sound is not wanted the pictures read on alone, however far
// the sound leads them in the file and however much of it a reader takes
// in time order before them, and the sound follows in order; a
// seek lands on the picture showing then (in MP4, Matroska and MPEG-TS,
// back to a key picture before it where needed), its sound on the time
// sought; damaged, foreign, oversized and cancelled input is refused with a
// reason and never crashes; so, before anything is read here, are
// movies whose reading would hold more memory than allowed (however the
// claim is hidden or multiplied, or pictures laced in a Matroska block
// that its reader makes into gigabytes), and a FIFO at once; clips in every
// container taken play through that check; the steps' processor budget
// counts the picture decoder's own threads; the packets a movie holds count
// with its pictures; and movies that pass their limits mid-way (sound
// leading past its room, a packet past the budget, pictures growing past
// the largest size) are refused with their reason as they get there.

#include "host/video/MovieFile.h"
#include "host/video/MovieMemoryCheck.h"
#include "tests/support/HostileMovies.h"
#include "tests/support/LacedMovies.h"
#include "tests/support/ColourClips.h"
#include "tests/support/StreamMovies.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <cmath>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using host::video::ClipOptions;
using host::video::MovieFile;
using host::video::MovieFrame;
using host::video::MovieLimits;
using host::video::MovieSamples;

const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kWhite{255, 255, 255, 255};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether two colours are within `tolerance` in every channel.
bool near(Rgba a, Rgba b, int tolerance = 12)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           a.a == b.a;
}

struct Decoded {
    std::vector<double> pictureTimes;
    std::vector<double> pictureDurations;
    std::vector<Rgba> centre;
    std::vector<double> soundTimes;
    int64_t soundFrames = 0;
    bool soundContiguous = true;
    int steps = 0;
    MovieFile::Step last = MovieFile::Step::End;
    std::string why;
};

// Steps through the file to its end (or failure, or `most` steps), with
// or without wanting the sound.
Decoded decodeAll(MovieFile& file, int most = 100000, bool soundWanted = true)
{
    Decoded out;
    MovieFrame picture;
    MovieSamples sound;
    double expected = -1;
    for (; out.steps < most; ++out.steps) {
        out.last = file.step(&picture, &sound, &out.why, true, soundWanted);
        if (out.last == MovieFile::Step::Picture) {
            out.pictureTimes.push_back(picture.pts());
            out.pictureDurations.push_back(picture.duration());
            const uint8_t* p = picture.pixels() + (picture.height() / 2) * picture.stride() + picture.width() / 2 * 4;
            out.centre.push_back(Rgba{p[0], p[1], p[2], p[3]});
        } else if (out.last == MovieFile::Step::Sound) {
            if (expected >= 0 && std::fabs(sound.pts - expected) > 0.001) {
                out.soundContiguous = false;
            }
            out.soundTimes.push_back(sound.pts);
            out.soundFrames += sound.frames();
            expected = sound.pts + static_cast<double>(sound.frames()) / file.info().sampleRate;
        } else {
            break;
        }
    }
    return out;
}

TEST(MovieFileTest, PicturesAndSoundComeOutInOrderAtTheirTimes)
{
    struct Case {
        const char* name;
        ClipOptions::Codec codec;
        int channels;
    } cases[] = {
        {"H.264, one channel", ClipOptions::Codec::H264, 1},
        {"MPEG-4 part 2, two channels", ClipOptions::Codec::MPEG4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ColourClip clip;
        clip.colours = {kRed, kGreen, kBlue, kWhite};
        clip.toneHertz = 440;
        clip.channels = c.channels;
        clip.codec = c.codec;
        ASSERT_TRUE(writeColourClip(dir.file("clip.mp4"), clip));

        std::string why;
        std::unique_ptr<MovieFile> file = MovieFile::openFile(dir.file("clip.mp4"), &why);
        ASSERT_NE(file, nullptr) << why;
        const host::video::MovieInfo& info = file->info();
        EXPECT_TRUE(info.hasVideo);
        EXPECT_TRUE(info.hasAudio);
        // The size as the container says it, or (MPEG-4 part 2 in MP4,
        // whose size its decoder reads from the stream) none until the
        // first picture.
        if (info.width != 0 || c.codec != ClipOptions::Codec::MPEG4) {
            EXPECT_EQ(info.width, 32);
            EXPECT_EQ(info.height, 16);
            EXPECT_DOUBLE_EQ(info.aspect, 2.0);
        } else {
            EXPECT_EQ(info.height, 0);
            EXPECT_DOUBLE_EQ(info.aspect, 1.0);
        }
        EXPECT_NEAR(info.frameDuration, 0.25, 1e-9);
        EXPECT_NEAR(info.duration, 1.0, 0.1);
        EXPECT_EQ(info.sampleRate, 44100);
        EXPECT_EQ(info.channels, c.channels);

        const Decoded decoded = decodeAll(*file);
        EXPECT_EQ(decoded.last, MovieFile::Step::End) << decoded.why;
        EXPECT_EQ(info.width, 32);
        EXPECT_EQ(info.height, 16);
        EXPECT_DOUBLE_EQ(info.aspect, 2.0);
        ASSERT_EQ(decoded.pictureTimes.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(decoded.pictureTimes[i], 0.25 * static_cast<double>(i), 1e-6) << "picture " << i;
            EXPECT_NEAR(decoded.pictureDurations[i], 0.25, 1e-6) << "picture " << i;
            EXPECT_TRUE(near(decoded.centre[i], clip.colours[i]))
                << "picture " << i << " is " << decoded.centre[i] << ", painted " << clip.colours[i];
        }
        ASSERT_FALSE(decoded.soundTimes.empty());
        EXPECT_NEAR(decoded.soundTimes.front(), 0.0, 0.03);
        EXPECT_TRUE(decoded.soundContiguous);
        EXPECT_NEAR(static_cast<double>(decoded.soundFrames) / 44100, 1.0, 0.05);
    }
}

TEST(MovieFileTest, ASeekLandsOnThePictureShowingThen)
{
    TempDir dir;
    std::string why;
    ColourClip clip; // four pictures a second
    clip.colours = {kRed, kGreen, kBlue, kWhite};
    clip.toneHertz = 440;
    for (const char* name : {"clip.mp4", "clip.mkv", "clip.ts"}) {
        ASSERT_TRUE(writeColourClip(dir.file(name), clip));
    }
    // Ten pictures a second: twelve of 16 x 16, then four of 4096 x 2304
    // of which only the first is a key picture; sound over all of it.
    ASSERT_TRUE(writeSizeSwitch(dir.file("switch-sound.ts"), true, &why, 4)) << why;

    // One after another on one open file; the first picture given is the
    // one of those decoded from the start whose time span holds the place
    // (-1: past the end, at most the last).
    struct Case {
        const char* file;
        double to;
        int firstPicture;
    } cases[] = {
        {"clip.mp4", 0.6, 2},  {"clip.mp4", 0.25, 1}, {"clip.mp4", 0.1, 0}, {"clip.mp4", 5.0, -1},
        {"clip.mkv", 0.6, 2},  {"clip.mkv", 0.1, 0},
        {"clip.ts", 0.6, 2},   {"clip.ts", 0.9, 3},   {"clip.ts", 0.0, 0},  {"clip.ts", 5.0, -1},
        {"switch-sound.ts", 0.55, 5}, {"switch-sound.ts", 1.35, 13}, {"switch-sound.ts", 1.4, 14},
        {"switch-sound.ts", 1.55, 15}, {"switch-sound.ts", 0.0, 0},
    };
    std::string opened;
    std::unique_ptr<MovieFile> file;
    std::vector<double> fromTheStart;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " to " + std::to_string(c.to));
        if (opened != c.file) {
            opened = c.file;
            file = MovieFile::openFile(dir.file(c.file), &why);
            ASSERT_NE(file, nullptr) << why;
            fromTheStart = decodeAll(*file).pictureTimes;
            ASSERT_FALSE(fromTheStart.empty());
        }
        ASSERT_TRUE(file->seek(c.to, &why)) << why;
        const Decoded decoded = decodeAll(*file);
        EXPECT_EQ(decoded.last, MovieFile::Step::End) << decoded.why;
        if (c.firstPicture < 0) {
            EXPECT_LE(decoded.pictureTimes.size(), 1u);
            continue;
        }
        const std::vector<double> rest(fromTheStart.begin() + c.firstPicture, fromTheStart.end());
        ASSERT_EQ(decoded.pictureTimes.size(), rest.size());
        for (size_t i = 0; i < rest.size(); ++i) {
            EXPECT_NEAR(decoded.pictureTimes[i], rest[i], 1e-6) << "picture " << i;
        }
        ASSERT_FALSE(decoded.soundTimes.empty());
        EXPECT_NEAR(decoded.soundTimes.front(), c.to, 1e-3);
    }
}

TEST(MovieFileTest, WhilePicturesAreNotWantedTheSoundReadsOnAndThePicturesFollowInOrder)
{
    TempDir dir;
    std::string why;
    // Twelve pictures of 16 x 16, then four of 4096 x 2304, with a tone.
    const std::string path = dir.file("switch-sound.ts");
    ASSERT_TRUE(writeSizeSwitch(path, true, &why, 4)) << why;
    std::vector<double> fromTheStart; // ten a second
    for (int i = 0; i < 16; ++i) {
        fromTheStart.push_back(i * 0.1);
    }
    for (const bool seekFirst : {false, true}) {
        SCOPED_TRACE(seekFirst ? "sought back to the start" : "straight on");
        std::unique_ptr<MovieFile> file = MovieFile::openFile(path, &why);
        ASSERT_NE(file, nullptr) << why;
        // The sound to its end, and no picture.
        MovieFrame picture;
        MovieSamples sound;
        MovieFile::Step step = MovieFile::Step::Sound;
        int64_t soundFrames = 0;
        for (int steps = 0; steps < 10000 && step == MovieFile::Step::Sound; ++steps) {
            step = file->step(&picture, &sound, &why, false);
            soundFrames += step == MovieFile::Step::Sound ? sound.frames() : 0;
        }
        ASSERT_EQ(step, MovieFile::Step::PicturesFirst) << why;
        EXPECT_TRUE(file->soundEnded());
        EXPECT_NEAR(static_cast<double>(soundFrames) / file->info().sampleRate, 1.6, 0.1);
        if (seekFirst) {
            ASSERT_TRUE(file->seek(0, &why)) << why;
        }
        // Every picture, in order (and after a seek the sound again).
        const Decoded decoded = decodeAll(*file);
        EXPECT_EQ(decoded.last, MovieFile::Step::End) << decoded.why;
        EXPECT_EQ(decoded.soundFrames > 0, seekFirst);
        ASSERT_EQ(decoded.pictureTimes.size(), fromTheStart.size());
        for (size_t i = 0; i < fromTheStart.size(); ++i) {
            EXPECT_NEAR(decoded.pictureTimes[i], fromTheStart[i], 0.01) << "picture " << i;
        }
    }
}

TEST(MovieFileTest, WhileSoundIsNotWantedThePicturesReadOnAndTheSoundFollowsInOrder)
{
    TempDir dir;
    // Pictures one a second: twenty with every sound packet before the
    // first picture in the file; ninety with as many seconds of
    // uncompressed sound (17 MB) in AVI, in chunks of a second, and in one
    // chunk after the first picture, which its reader takes in time order
    // by its index -- neither sound leads its pictures, however much of it
    // comes before the last picture.
    const int64_t second = 48000 * 4;
    struct Case {
        const char* file;
        int pictures;
        std::function<bool(const std::string&, std::string*)> write;
    } cases[] = {
        {"sound-first.mkv", 20,
         [](const std::string& path, std::string* why) { return writeSoundLead(path, 20, -1, why); }},
        {"control.avi", 90,
         [second](const std::string& path, std::string* why) {
             return writeSoundChunks(path, 90, 90 * second, second, false, why);
         }},
        {"one-chunk.avi", 90,
         [second](const std::string& path, std::string* why) {
             return writeSoundChunks(path, 90, 90 * second, 90 * second, false, why);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string why;
        const std::string path = dir.file(c.file);
        ASSERT_TRUE(c.write(path, &why)) << why;
        std::unique_ptr<MovieFile> file = MovieFile::openFile(path, &why);
        ASSERT_NE(file, nullptr) << why;
        // Every picture, in order (its colour says its index up to 39),
        // and no sound.
        MovieFrame picture;
        MovieSamples sound;
        MovieFile::Step step = MovieFile::Step::Picture;
        std::vector<double> times;
        for (int steps = 0; steps < 1000 && step == MovieFile::Step::Picture; ++steps) {
            step = file->step(&picture, &sound, &why, true, false);
            if (step == MovieFile::Step::Picture) {
                const uint8_t* centre =
                    picture.pixels() + picture.height() / 2 * picture.stride() + picture.width() / 2 * 4;
                if (times.size() < 40) {
                    EXPECT_EQ(indexOfColour(centre), static_cast<int>(times.size()));
                }
                times.push_back(picture.pts());
            }
        }
        ASSERT_EQ(step, MovieFile::Step::SoundFirst) << why;
        ASSERT_EQ(times.size(), static_cast<size_t>(c.pictures));
        // (AVI says no times: its pictures' come from the decoder's delay.)
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_NEAR(times[i] - times.front(), static_cast<double>(i), 0.05) << "picture " << i;
        }
        EXPECT_FALSE(file->soundEnded());
        // Then the sound, from its start, without a gap, to its end.
        const Decoded decoded = decodeAll(*file);
        EXPECT_EQ(decoded.last, MovieFile::Step::End) << decoded.why;
        EXPECT_TRUE(decoded.pictureTimes.empty());
        ASSERT_FALSE(decoded.soundTimes.empty());
        EXPECT_NEAR(decoded.soundTimes.front(), 0, 0.05);
        EXPECT_TRUE(decoded.soundContiguous);
        EXPECT_NEAR(static_cast<double>(decoded.soundFrames) / file->info().sampleRate, c.pictures, 0.1);
    }
}

TEST(MovieFileTest, MoviesThatPassTheirLimitsMidwayAreRefusedAsTheyGetThere)
{
    TempDir dir;
    std::string why;
    // 60,000 packets of sound before the first picture, whose bookkeeping
    // passes the room for sound put by (while the sound is not wanted);
    // picture packets grown by filler units to 7.9 and 62 MB (the decoder
    // would hold the larger twice for each of its threads: it is refused as
    // the reader is about to read it, after the pictures before it); H.264 whose
    // pictures grow to 4112 x 64 (past the largest width, within its
    // pixels) after the first twelve; AV1 whose pictures grow to 4100 x 2300
    // after the first, which its decoder's pictures (taken to be eleven)
    // would hold 155 MB of: counted before the size is looked at.
    ASSERT_TRUE(writeTinySoundPackets(dir.file("tiny-sound.mkv"), 60000, &why)) << why;
    ASSERT_TRUE(writeFillerPackets(dir.file("filler.mp4"), 64, 36, 10, {{3, 8283750}, {7, 65011712}}, &why)) << why;
    ASSERT_TRUE(writeJoinedParts(dir.file("wide.ts"), {{16, 16, 12}, {4112, 64, 4}}, ClipOptions::Codec::H264, ".ts",
                                 false, &why))
        << why;
    ASSERT_TRUE(writeGrowingAv1(dir.file("growing.mkv"), 2, &why)) << why;
    struct Case {
        const char* file;
        bool soundWanted;
        const char* reason;
        size_t pictures; // shown before, at the most
    } cases[] = {
        {"tiny-sound.mkv", false, "its sound leads its pictures in the file by more than 16 MB", 0},
        {"filler.mp4", true, "its packet of 62 MB with what its decoding holds needs more than 104 MB of memory", 7},
        {"wide.ts", true,
         "its picture of 4112 x 64 is larger than a movie's may be (4096 wide, 4096 high, 9437184 pixels in all)", 12},
        {"growing.mkv", true, "decoding it needs more than 104 MB of memory", 1},
    };
    // Each step may take many times the processor time it takes on an
    // idle machine, so that only the limit a row is about can refuse it
    // (a picture of 4100 x 2300 decoded with every core busy took longer
    // than a step's default two seconds).
    MovieLimits limits;
    limits.stepSeconds = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::unique_ptr<MovieFile> file = MovieFile::openFile(dir.file(c.file), &why, nullptr, limits);
        ASSERT_NE(file, nullptr) << why;
        const Decoded decoded = decodeAll(*file, 100000, c.soundWanted);
        EXPECT_EQ(decoded.last, MovieFile::Step::Failed);
        EXPECT_EQ(decoded.why, c.reason);
        EXPECT_LE(decoded.pictureTimes.size(), c.pictures);
    }
}

// A packet is judged as the container's reader hands it, never by what an
// index lists. Under a budget of 8 MB (a packet of 4 MB or more could
// never be decoded beside the sound decoder's copy of it): ten pictures
// with 5 MB of uncompressed sound in AVI, in chunks of a second (the
// control); in one chunk of 5 MB, which AVI's reader hands in packets of
// a few KB; with the index saying 50,000,000 bytes for the second picture's
// chunk of a few hundred -- each plays as the control does. The same sound
// in Matroska, whose reader hands the block whole, is refused before the
// block is read.
TEST(MovieFileTest, PacketsAreJudgedAsTheReaderHandsThemNotAsAnIndexListsThem)
{
    TempDir dir;
    MovieLimits limits;
    limits.maxPictureBytes = 8 << 20;
    const int64_t sound = 5 << 20;
    const int64_t second = 48000 * 4;
    struct Case {
        const char* file;
        int64_t chunkBytes;
        bool lyingEntry;
        const char* refusal; // null: it plays as the control does
    } cases[] = {
        {"control.avi", second, false, nullptr},
        {"one-chunk.avi", sound, false, nullptr},
        {"lying-index.avi", second, true, nullptr},
        {"one-block.mkv", sound, false, "its packet of 5 MB with what its decoding holds needs more than 8 MB of memory"},
    };
    Decoded control;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string why;
        ASSERT_TRUE(writeSoundChunks(dir.file(c.file), 10, sound, c.chunkBytes, c.lyingEntry, &why)) << why;
        std::unique_ptr<MovieFile> file = MovieFile::openFile(dir.file(c.file), &why, nullptr, limits);
        ASSERT_NE(file, nullptr) << why;
        const Decoded decoded = decodeAll(*file);
        if (c.refusal) {
            EXPECT_EQ(decoded.last, MovieFile::Step::Failed);
            EXPECT_EQ(decoded.why, c.refusal);
            EXPECT_TRUE(decoded.pictureTimes.empty());
            continue;
        }
        EXPECT_EQ(decoded.last, MovieFile::Step::End) << decoded.why;
        EXPECT_EQ(decoded.soundFrames, sound / 4);
        ASSERT_EQ(decoded.centre.size(), 10u);
        for (size_t i = 0; i < decoded.centre.size(); ++i) {
            EXPECT_EQ(indexOfColour(&decoded.centre[i].r), static_cast<int>(i));
        }
        if (std::string(c.file) == "control.avi") {
            control = decoded;
        } else {
            EXPECT_EQ(decoded.pictureTimes, control.pictureTimes);
        }
    }
}

TEST(MovieFileTest, APictureOutlivesItsFileAndTheNextFileShowsItsOwn)
{
    TempDir dir;
    ColourClip first;
    first.colours = {kRed, kRed};
    ColourClip second;
    second.colours = {kGreen, kBlue, kWhite, kGreen};
    ASSERT_TRUE(writeColourClip(dir.file("first.mp4"), first));
    ASSERT_TRUE(writeColourClip(dir.file("second.mp4"), second));
    auto centreOf = [](const MovieFrame& picture) {
        const uint8_t* p = picture.pixels() + (picture.height() / 2) * picture.stride() + picture.width() / 2 * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };

    std::string why;
    MovieFrame held;
    MovieSamples sound;
    {
        std::unique_ptr<MovieFile> file = MovieFile::openFile(dir.file("first.mp4"), &why);
        ASSERT_NE(file, nullptr) << why;
        ASSERT_EQ(file->step(&held, &sound, &why), MovieFile::Step::Picture) << why;
        decodeAll(*file); // its other pictures come and go
    }
    // Twice: the second file's pictures go into buffers the first time's left.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<MovieFile> file = MovieFile::openFile(dir.file("second.mp4"), &why);
        ASSERT_NE(file, nullptr) << why;
        const Decoded decoded = decodeAll(*file);
        ASSERT_EQ(decoded.centre.size(), second.colours.size()) << decoded.why;
        for (size_t i = 0; i < decoded.centre.size(); ++i) {
            EXPECT_TRUE(near(decoded.centre[i], second.colours[i])) << "picture " << i << " is " << decoded.centre[i];
        }
        EXPECT_TRUE(near(centreOf(held), kRed)) << "the held picture is " << centreOf(held);
    }
}

TEST(MovieFileTest, DamagedForeignAndOversizedInputIsRefused)
{
    TempDir dir;
    ColourClip clip;
    clip.colours = {kRed, kGreen, kBlue, kWhite};
    ASSERT_TRUE(writeColourClip(dir.file("clip.mp4"), clip));
    const std::string good = readFile(dir.file("clip.mp4"));
    ASSERT_GT(good.size(), 400u);

    // A sound file: a container movies do not come in.
    std::string wave = "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00"
                       "\x02\x00\x10\x00data\x00\x00\x00\x00";
    wave.resize(44);

    std::atomic<bool> cancelled{true};
    MovieLimits small;
    small.maxWidth = 16;

    struct Case {
        const char* name;
        std::string bytes;
        const std::atomic<bool>* cancel;
        MovieLimits limits;
        const char* reason; // part of the reason given
    } cases[] = {
        {"empty", "", nullptr, {}, "not a movie"},
        {"words", std::string(5000, 'x'), nullptr, {}, "not a movie"},
        {"the first 200 bytes of a clip", good.substr(0, 200), nullptr, {}, ""},
        {"a wave file", wave, nullptr, {}, "not a movie"},
        {"pictures wider than allowed", good, nullptr, small, "no picture or sound"},
        {"cancelled before it opens", good, &cancelled, {}, "cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        std::unique_ptr<MovieFile> file = MovieFile::openMemory(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                                                c.bytes.size(), &why, c.cancel, c.limits);
        EXPECT_EQ(file, nullptr);
        EXPECT_FALSE(why.empty());
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }

    std::string why;
    EXPECT_EQ(MovieFile::openFile(dir.file("none.mp4"), &why), nullptr);
    EXPECT_EQ(why, "No such file or directory");
    EXPECT_EQ(MovieFile::openFile(dir.path(), &why), nullptr);
    EXPECT_FALSE(why.empty());
}

TEST(MovieFileTest, MoviesWhoseReadingWouldHoldTooMuchAreRefusedBeforeTheyAreRead)
{
    TempDir dir;
    ColourClip clip;
    clip.colours = {kRed, kGreen, kBlue, kWhite};
    clip.toneHertz = 440;
    ASSERT_TRUE(writeColourClip(dir.file("clip.mp4"), clip));
    const std::string good = readFile(dir.file("clip.mp4"));
    MovieLimits smallBudget;
    smallBudget.maxReadingBytes = 4096;

    struct Case {
        std::string name;
        std::string bytes;
        MovieLimits limits;
        const char* reason; // part of the reason given; null: the clip plays
    };
    std::vector<Case> cases = {
        {"an extra track claiming a few samples the file holds", withClaimingTrack(good, 16), {}, nullptr},
        {"a budget below what reading the clip holds", good, smallBudget, "needs more than 4096 bytes of memory"},
    };
    for (HostileMovie& hostile : hostileMovies(good)) {
        cases.push_back({hostile.name, std::move(hostile.bytes), {}, "reading it needs more than 64 MB of memory"});
    }
    // Pictures laced in a Matroska block that its reader makes into packets
    // of megabytes each, all at once. Each is what FFmpeg's reader makes of
    // it: read here, with two pictures laced, each packet is as large as
    // claimed.
    for (const LacedMovie& laced : lacedMovies()) {
        SCOPED_TRACE(laced.name);
        ASSERT_TRUE(dir.write("two-laced.mkv", laced.bytes(2)));
        AVFormatContext* format = nullptr;
        ASSERT_EQ(avformat_open_input(&format, dir.file("two-laced.mkv").c_str(), nullptr, nullptr), 0);
        AVPacket* packet = av_packet_alloc();
        std::vector<int64_t> sizes;
        while (packet && av_read_frame(format, packet) >= 0) {
            sizes.push_back(packet->size);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
        avformat_close_input(&format);
        EXPECT_EQ(sizes, std::vector<int64_t>(3, laced.pictureBytes));
        cases.push_back({laced.name, laced.bytes(), {}, "reading it needs more than 64 MB of memory"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        std::string why;
        std::unique_ptr<MovieFile> file = MovieFile::openMemory(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                                                c.bytes.size(), &why, nullptr, c.limits);
        if (c.reason) {
            EXPECT_EQ(file, nullptr);
            EXPECT_TRUE(why.find(c.reason) != std::string::npos || endedAtTheDataLimit(why)) << why;
            continue;
        }
        ASSERT_NE(file, nullptr) << why;
        const Decoded decoded = decodeAll(*file);
        EXPECT_EQ(decoded.last, MovieFile::Step::End) << decoded.why;
        ASSERT_EQ(decoded.centre.size(), clip.colours.size());
        EXPECT_TRUE(near(decoded.centre[3], kWhite)) << decoded.centre[3];
    }
    // Nothing here held an index of millions of samples, nor did a check
    // (each index would take 240 MB or more): the checks count among the
    // children once their program has ended.
    host::video::endMovieChecks();
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 200L * 1024) << "kilobytes at the most here";
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 200L * 1024) << "kilobytes at the most in a check";
}

TEST(MovieFileTest, MoviesWhoseDecodedPicturesWouldHoldTooMuchAreRefusedAsTheyDecode)
{
    TempDir dir;
    std::string why;
    ColourClip clip;
    clip.colours = {kRed, kGreen, kBlue, kWhite};
    ASSERT_TRUE(writeColourClip(dir.file("clip.mp4"), clip));
    // AV1's decoder allocates its pictures itself: what it holds is
    // reckoned from the pictures it gives out.
    clip.codec = ClipOptions::Codec::AV1;
    ASSERT_TRUE(writeColourClip(dir.file("clip-av1.mkv"), clip));
    // A clip of the largest size as an encoder writes it within its level
    // (5.1): B pictures, and five reference pictures, all the level allows
    // a picture of this size; its decoder holds six pictures of 14 MB. Its
    // pictures differ from place to place, so the encoder uses its
    // references.
    ClipOptions large;
    large.width = 4096;
    large.height = 2304;
    large.frames = 8;
    large.keyInterval = 12;
    large.references = 5;
    large.encoderThreads = 1;
    large.paint = [](int index, uint8_t* rgba) {
        for (int y = 0; y < 2304; ++y) {
            for (int x = 0; x < 4096; ++x) {
                uint8_t* pixel = rgba + (static_cast<size_t>(y) * 4096 + static_cast<size_t>(x)) * 4;
                const bool square = x >= index * 64 && x < index * 64 + 512 && y >= 576 && y < 1152;
                const int grain = (x * 7 + y * 13 + index * 5) & 15;
                pixel[0] = pixel[1] = pixel[2] = static_cast<uint8_t>(square ? 240 : 96 + grain);
                pixel[3] = 255;
            }
        }
    };
    ASSERT_TRUE(host::video::writeClip(dir.file("large.mp4"), large, &why)) << why;
    // Clips of twelve pictures of 256 x 256 whose every picture is a
    // reference: with one reference kept, and with sixteen. A budget of
    // 1 MB holds a few such pictures but not seventeen: the second clip is
    // refused at its first picture, before it has filled the budget.
    ClipOptions referring;
    referring.width = 256;
    referring.height = 256;
    referring.frames = 12;
    referring.bPictures = false;
    referring.encoderThreads = 1;
    referring.paint = [](int index, uint8_t* rgba) {
        for (int i = 0; i < 256 * 256; ++i) {
            const int grain = (i * 7 + (i >> 8) * 13 + index * 29) & 63;
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = static_cast<uint8_t>(64 + grain);
            rgba[i * 4 + 3] = 255;
        }
    };
    referring.references = 1;
    ASSERT_TRUE(host::video::writeClip(dir.file("one-reference.mp4"), referring, &why)) << why;
    referring.references = 16;
    ASSERT_TRUE(host::video::writeClip(dir.file("sixteen-references.mp4"), referring, &why)) << why;
    MovieLimits aMegabyte;
    aMegabyte.maxPictureBytes = 1 << 20;
    // Motion JPEG of 4:4:4 pictures of 256 x 256 (192 KB each): a baseline
    // picture's decoder holds its picture, a progressive one's the
    // picture's coefficients besides (16 bits a sample).
    ASSERT_TRUE(writeJpegMovie(dir.file("baseline.mkv"), 256, 3, false, &why)) << why;
    ASSERT_TRUE(writeJpegMovie(dir.file("progressive.mkv"), 256, 3, true, &why)) << why;
    MovieLimits halfAMegabyte;
    halfAMegabyte.maxPictureBytes = 1 << 19;
    // What the clip's decoder holds after its first picture.
    MovieLimits counted;
    counted.maxAllPictureBytes = counted.maxPictureBytes;
    std::unique_ptr<MovieFile> first = MovieFile::openFile(dir.file("clip.mp4"), &why, nullptr, counted);
    ASSERT_NE(first, nullptr) << why;
    MovieFrame picture;
    MovieSamples sound;
    ASSERT_EQ(first->step(&picture, &sound, &why), MovieFile::Step::Picture) << why;

    // Budgets that refuse the first packet (the packets a movie holds count
    // with its pictures), and one that holds the clips' packets but not
    // their pictures.
    MovieLimits ownBudget;
    ownBudget.maxPictureBytes = 1024;
    MovieLimits allBudget; // the first file holds more already
    allBudget.maxAllPictureBytes = 1024;
    MovieLimits packetsBudget;
    packetsBudget.maxPictureBytes = 16 << 10;
    MovieLimits av1PacketsBudget; // its pictures of 32 x 16 are taken to be eleven of 768 bytes
    av1PacketsBudget.maxPictureBytes = 4 << 10;
    struct Case {
        const char* name;
        const char* file;
        MovieLimits limits;
        const char* reason; // null: it plays
        size_t pictures;    // those it plays
    } cases[] = {
        {"its own budget", "clip.mp4", ownBudget,
         "its packet of 1039 bytes with what its decoding holds needs more than 1024 bytes of memory", 0},
        {"all movies' budget, with another open", "clip.mp4", allBudget,
         "its packet of 1039 bytes with what its decoding holds beside the other movies needs more than 1024 bytes "
         "of memory",
         0},
        {"its own budget, past its pictures", "clip.mp4", packetsBudget,
         "decoding it needs more than 16384 bytes of memory", 0},
        {"AV1, its own budget", "clip-av1.mkv", ownBudget, "decoding it needs more than 1024 bytes of memory", 0},
        {"AV1, all movies' budget", "clip-av1.mkv", allBudget,
         "its packet of 366 bytes with what its decoding holds beside the other movies needs more than 1024 bytes "
         "of memory",
         0},
        {"AV1, its own budget, past its pictures", "clip-av1.mkv", av1PacketsBudget,
         "decoding it needs more than 4096 bytes of memory", 0},
        {"AV1 within its budget", "clip-av1.mkv", MovieLimits(), nullptr, 4},
        {"the largest size, five references and B pictures, within its budget", "large.mp4", MovieLimits(), nullptr,
         8},
        {"one reference within a budget of a few pictures", "one-reference.mp4", aMegabyte, nullptr, 12},
        {"sixteen references past it: refused at the first", "sixteen-references.mp4", aMegabyte,
         "decoding it needs more than 1 MB of memory", 0},
        {"baseline JPEG within half a megabyte", "baseline.mkv", halfAMegabyte, nullptr, 3},
        {"progressive JPEG past it with its coefficients", "progressive.mkv", halfAMegabyte,
         "decoding it needs more than 524288 bytes of memory", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<MovieFile> file = MovieFile::openFile(dir.file(c.file), &why, nullptr, c.limits);
        ASSERT_NE(file, nullptr) << why;
        const Decoded decoded = decodeAll(*file);
        if (!c.reason) {
            EXPECT_EQ(decoded.last, MovieFile::Step::End) << decoded.why;
            EXPECT_EQ(decoded.pictureTimes.size(), c.pictures);
            continue;
        }
        EXPECT_EQ(decoded.last, MovieFile::Step::Failed);
        EXPECT_TRUE(decoded.pictureTimes.empty());
        EXPECT_EQ(decoded.why, c.reason);
    }
}

TEST(MovieFileTest, ClipsInEveryContainerPlayThroughTheirCheck)
{
    TempDir dir;
    ColourClip clip;
    clip.colours = {kRed, kGreen, kBlue, kWhite};
    clip.toneHertz = 440;
    for (const char* name : {"clip.mp4", "clip.mov", "clip.mkv", "clip.webm", "clip.ts", "clip.avi", "clip.ogv"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(writeColourClip(dir.file(name), clip));
        std::string why;
        std::unique_ptr<MovieFile> file = MovieFile::openFile(dir.file(name), &why);
        ASSERT_NE(file, nullptr) << why;
        EXPECT_TRUE(file->info().hasVideo);
        EXPECT_TRUE(file->info().hasAudio);
        const Decoded decoded = decodeAll(*file);
        EXPECT_EQ(decoded.last, MovieFile::Step::End) << decoded.why;
        ASSERT_EQ(decoded.centre.size(), clip.colours.size());
        for (size_t i = 0; i < decoded.centre.size(); ++i) {
            EXPECT_TRUE(near(decoded.centre[i], clip.colours[i])) << "picture " << i << " is " << decoded.centre[i];
        }
        EXPECT_GT(decoded.soundFrames, 0);
    }
}

TEST(MovieFileTest, AFifoIsRefusedAtOnce)
{
    TempDir dir;
    const std::string fifo = dir.file("movie.mp4");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::future<std::string> opened = std::async(std::launch::async, [fifo] {
        std::string why;
        return MovieFile::openFile(fifo, &why) ? std::string("opened") : why;
    });
    if (opened.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        // Let the blocked opening go (a writer arrives), then fail.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            close(writer);
        }
        FAIL() << "opening the FIFO waited for a writer";
    }
    EXPECT_EQ(opened.get(), "not a regular file");
}

TEST(MovieFileTest, ADamagedMiddleEndsWithoutACrash)
{
    TempDir dir;
    ColourClip clip;
    clip.colours.assign(20, kBlue);
    clip.toneHertz = 300;
    ASSERT_TRUE(writeColourClip(dir.file("clip.mp4"), clip));
    const std::string good = readFile(dir.file("clip.mp4"));
    // Every 7th byte after the first tenth changed, then the last third cut off.
    std::string damaged = good;
    for (size_t i = good.size() / 10; i < good.size(); i += 7) {
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    }
    const std::string cut = good.substr(0, good.size() * 2 / 3);
    for (const std::string* bytes : std::vector<const std::string*>{&damaged, &cut}) {
        std::string why;
        std::unique_ptr<MovieFile> file =
            MovieFile::openMemory(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), &why);
        if (!file) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        const Decoded decoded = decodeAll(*file, 10000);
        EXPECT_NE(decoded.last, MovieFile::Step::Picture) << "it ends";
        EXPECT_NE(decoded.last, MovieFile::Step::Sound) << "it ends";
        if (decoded.last == MovieFile::Step::Failed) {
            EXPECT_FALSE(decoded.why.empty());
        }
    }
}

// The processor time a step's budget counts includes the picture
// decoder's own threads: pictures of 1280 x 720 of noise are decoded by
// picture threads, which do nearly all the work (this thread converts and
// reads). What the file counts is compared with the whole process's time.
TEST(MovieFileTest, TheStepsBudgetCountsTheDecodersOwnThreads)
{
    // Pictures of noise, decoded by the decoder's own threads: FFmpeg's
    // (H.264), and a library's that names its threads itself (AV1's).
    struct Case {
        const char* name;
        const char* file;
        ClipOptions::Codec codec;
        int pictures;
    } cases[] = {
        {"H.264", "noise.mp4", ClipOptions::Codec::H264, 16},
        {"AV1", "noise.mkv", ClipOptions::Codec::AV1, 6},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipOptions noisy;
        noisy.width = 1280;
        noisy.height = 720;
        noisy.frames = c.pictures;
        noisy.codec = c.codec;
        noisy.h264Quality = 0;
        noisy.paint = [](int index, uint8_t* rgba) {
            uint32_t state = 2463534242u + static_cast<uint32_t>(index);
            for (size_t i = 0; i < 1280u * 720u * 4u; ++i) {
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                rgba[i] = (i & 3) == 3 ? 255 : static_cast<uint8_t>(state);
            }
        };
        std::string why;
        ASSERT_TRUE(host::video::writeClip(dir.file(c.file), noisy, &why)) << why;
        const auto file = MovieFile::openFile(dir.file(c.file), &why);
        ASSERT_TRUE(file) << why;
        auto processSeconds = [] {
            timespec now{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
            return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
        };
        const double processBefore = processSeconds();
        const double countedBefore = file->processorSeconds();
        MovieFrame picture;
        MovieSamples sound;
        int pictures = 0;
        for (MovieFile::Step step; (step = file->step(&picture, &sound, &why)) != MovieFile::Step::End;) {
            ASSERT_EQ(step, MovieFile::Step::Picture) << why;
            ++pictures;
        }
        const double process = processSeconds() - processBefore;
        const double counted = file->processorSeconds() - countedBefore;
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_GE(counted, 0.9 * process) << "counted " << counted << " s of the process's " << process << " s";
    }
}

} // namespace
} // namespace e2d::test
