// MovieDecoder's queue of pictures over a movie whose pictures grow
// mid-stream from 16 x 16 to 4096 x 2304 (twelve, then eight, with and
// without sound): every
// picture comes out, in order, none passed over however full the queue
// is, as the clock goes through them a picture at a time (the sound, when
// it is played, plays on as it comes); while a large picture taken is
// still out, no other joins the queue.

#include "host/video/MovieDecoder.h"
#include "host/video/MovieSound.h"
#include "tests/support/StreamMovies.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

using host::video::MovieDecoder;

const bool s_nullOutput = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

// A guard against a hang, not a measure of speed.
constexpr double kHangSeconds = 120;

TEST(MovieDecoderTest, PicturesThatGrowMidStreamAllComeOutInOrder)
{
    ASSERT_TRUE(s_nullOutput);
    TempDir dir;
    for (const bool withSound : {false, true}) {
        SCOPED_TRACE(withSound ? "with sound" : "without sound");
        const std::string path = dir.file(withSound ? "switch-sound.ts" : "switch.ts");
        std::string why;
        ASSERT_TRUE(writeSizeSwitch(path, withSound, &why, 8)) << why;
        MovieDecoder decoder(path, withSound);
        ASSERT_TRUE(decoder.waitUntilIdle(kHangSeconds));
        ASSERT_EQ(decoder.status(), MovieDecoder::Status::Ready) << decoder.failure();
        if (decoder.sound()) {
            // The sound plays on (in real time), so that the thread reads on.
            decoder.sound()->setPlaying(true);
        }
        // Ten pictures a second: the clock goes on a picture at a time, so
        // each due picture is the next one.
        std::vector<double> times;
        std::vector<int> widths;
        for (int index = 0; index < 200 && !decoder.finished(); ++index) {
            ASSERT_TRUE(decoder.waitForPicture(kHangSeconds));
            if (decoder.finished()) {
                break;
            }
            const host::video::MovieFrame picture = decoder.takeDue(index * 0.1 + 0.01);
            ASSERT_FALSE(picture.empty()) << "no picture at " << index * 0.1 << " s";
            times.push_back(picture.pts());
            widths.push_back(picture.width());
            if (picture.width() == 4096) {
                // Until its pixels go back, the next is not converted.
                ASSERT_TRUE(decoder.waitUntilIdle(kHangSeconds));
                EXPECT_FALSE(decoder.hasPictures()) << "a picture joined while picture " << index << " was out";
            }
        }
        ASSERT_EQ(times.size(), 20u);
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_NEAR(times[i], static_cast<double>(i) * 0.1, 0.01) << "picture " << i;
            EXPECT_EQ(widths[i], i < 12 ? 16 : 4096) << "picture " << i;
        }
    }
}

} // namespace
} // namespace e2d::test
