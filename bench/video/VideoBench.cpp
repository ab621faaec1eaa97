// A 640 x 360 clip (H.264, 30 pictures a second, written into a temporary
// folder at start): what it costs the game's frames when the game plays it
// -- a video player over a headless GL view, the movie decoded on its own
// thread, each picture put into a texture and drawn by the director's frame,
// which ends with glFinish -- against FFmpeg decoding the same pictures
// alone (the same decoder with the same threads, nothing converted or
// drawn). Both go through every picture, the file opened first; each of the
// engine's frames steps the clock by one picture, once the next picture has
// been decoded (the decoding thread runs ahead of the frames, as in a game).
//
// The clip's cost per frame is the engine's frame with the clip less the
// same frame without it (an empty scene, also ending with glFinish): on a
// software rasteriser (llvmpipe) the empty frame alone -- clearing and
// finishing a 640 x 360 surface -- takes about as long as decoding a
// picture, and it is not the clip's. The three figures are all printed.
//
// The machine is shared, so the three run by turns, in rotating order, and
// the ratio is the median of the rounds' ratios.

#include "bench/support/BenchMain.h"
#include "bench/support/FrameLoops.h"

#include "engine/core/AutoreleasePool.h"
#include "engine/core/Log.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/VideoPlayer.h"
#include "engine/widgets/linux/UIVideoViewWrapperLinux.h"
#include "host/video/ClipWriter.h"
#include "host/video/MoviePlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <GLES2/gl2.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace e2d::bench {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFramesPerSecond = 30;
constexpr int kPictures = 90;
constexpr int kRounds = 7;
constexpr double kTargetRatio = 1.3;

using Clock = std::chrono::steady_clock;

// Something like a cut-scene filmed: a textured scene (grain over light
// that changes across it) panning slowly, and a disc that crosses it.
const std::vector<uint8_t>& grain()
{
    static const std::vector<uint8_t> texture = [] {
        std::vector<uint8_t> t(static_cast<size_t>(kWidth * 2) * kHeight);
        uint32_t seed = 7;
        for (uint8_t& v : t) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<uint8_t>(seed >> 26); // 0 ... 63
        }
        return t;
    }();
    return texture;
}

void paint(int index, uint8_t* rgba)
{
    const double t = static_cast<double>(index) / kFramesPerSecond;
    const double discX = 80 + 160 * t;
    const int pan = index * 3 / 2;
    const std::vector<uint8_t>& texture = grain();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = rgba + (static_cast<size_t>(y) * kWidth + x) * 4;
            const int g = texture[static_cast<size_t>(y) * kWidth * 2 + static_cast<size_t>(x + pan) % (kWidth * 2)];
            const double light = 0.6 + 0.4 * std::sin(x * 0.01 + y * 0.02 + t);
            int r = static_cast<int>((60 + g) * light);
            int gr = static_cast<int>((80 + g) * light);
            int b = static_cast<int>((120 + g / 2) * light);
            if (std::hypot(x - discX, y - 120.0) < 40) {
                r = 240;
                gr = 220;
                b = 120;
            }
            p[0] = static_cast<uint8_t>(r);
            p[1] = static_cast<uint8_t>(gr);
            p[2] = static_cast<uint8_t>(b);
            p[3] = 255;
        }
    }
}

// FFmpeg alone: open, then every picture decoded. Answers the pictures.
int decodeAlone(const std::string& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return -1;
    }
    int pictures = -1;
    AVCodecContext* context = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const AVCodec* codec = nullptr;
    const int stream = avformat_find_stream_info(format, nullptr) >= 0
                           ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0)
                           : -1;
    if (stream >= 0 && (context = avcodec_alloc_context3(codec)) &&
        avcodec_parameters_to_context(context, format->streams[stream]->codecpar) >= 0) {
        // As the movie player sets its decoder up.
        context->thread_count = 2;
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        if (avcodec_open2(context, codec, nullptr) >= 0) {
            pictures = 0;
            bool ended = false;
            while (!ended) {
                const bool more = av_read_frame(format, packet) >= 0;
                if (more && packet->stream_index != stream) {
                    av_packet_unref(packet);
                    continue;
                }
                avcodec_send_packet(context, more ? packet : nullptr);
                av_packet_unref(packet);
                int status = 0;
                while ((status = avcodec_receive_frame(context, frame)) == 0) {
                    ++pictures;
                }
                ended = !more;
            }
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return pictures;
}

// The game: a video player over the whole view plays the clip to its end.
// Answers the pictures shown.
int playInTheEngine(const std::string& path)
{
    Director* director = Director::getInstance();
    Scene* scene = Scene::create();
    auto* player = experimental::ui::VideoPlayer::create();
    player->setContentSize(Size(kWidth, kHeight));
    player->setPosition(Vec2(kWidth / 2.0f, kHeight / 2.0f));
    player->setFileName(path);
    bool completed = false;
    player->addEventListener([&completed](Ref*, experimental::ui::VideoPlayer::EventType event) {
        completed = completed || event == experimental::ui::VideoPlayer::EventType::COMPLETED;
    });
    scene->addChild(player);
    director->replaceScene(scene);
    host::video::MoviePlayer* movie = player->getVideoView()->getMoviePlayer();
    player->play();
    int pictures = 0;
    double shown = -1;
    for (int frame = 0; frame < kPictures * 4 && !completed; ++frame) {
        movie->waitForPicture(5.0);
        SteppedClock::step(1.0 / kFramesPerSecond);
        director->mainLoop();
        glFinish();
        if (movie->view().picture().hasPicture() && movie->view().picture().time() != shown) {
            shown = movie->view().picture().time();
            ++pictures;
        }
    }
    director->replaceScene(Scene::create());
    director->mainLoop(); // the player leaves
    PoolManager::getInstance()->getCurrentPool()->clear();
    return completed ? pictures : -1;
}

// The same frames without the clip: an empty scene. Answers the frames.
int emptyFrames()
{
    Director* director = Director::getInstance();
    director->replaceScene(Scene::create());
    director->mainLoop();
    for (int frame = 0; frame < kPictures; ++frame) {
        SteppedClock::step(1.0 / kFramesPerSecond);
        director->mainLoop();
        glFinish();
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
    return kPictures;
}

} // namespace
} // namespace e2d::bench

int main(int argc, char** argv)
{
    using namespace e2d;
    using namespace e2d::bench;
    const int status = runBenchmarks(argc, argv);
    setenv("ALSOFT_DRIVERS", "null", 0);

    std::string folder = (std::filesystem::temp_directory_path() / "e2d-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        log("bench_video: no temporary folder");
        return 1;
    }
    const std::string clip = folder + "/clip.mp4";
    host::video::ClipOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.framesPerSecond = kFramesPerSecond;
    options.frames = kPictures;
    options.keyInterval = kFramesPerSecond * 2;
    options.paint = paint;
    options.h264Quality = 20;
    std::string why;
    if (!host::video::writeClip(clip, options, &why)) {
        log("bench_video: cannot write the clip: %s", why.c_str());
        return 1;
    }

    SteppedClock::install();
    Director* director = Director::getInstance();
    GLViewImpl* view = GLViewImpl::createHeadless("bench_video", Rect(0, 0, kWidth, kHeight));
    if (!view) {
        log("bench_video: no headless GL view");
        return 1;
    }
    director->setOpenGLView(view);
    director->setProjection(Director::PROJECTION_2D);
    director->runWithScene(Scene::create());
    director->mainLoop();

    // A round of each to warm the file cache, the decoder and the driver.
    decodeAlone(clip);
    playInTheEngine(clip);

    std::vector<double> alone, withClip, withoutClip, ratios;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        double a = 0, b = 0, c = 0;
        for (int turn = 0; turn < 3; ++turn) {
            const int side = (turn + round) % 3;
            const auto start = Clock::now();
            if (side == 0) {
                failures += decodeAlone(clip) != kPictures;
                a = millis(Clock::now() - start) / kPictures;
            } else if (side == 1) {
                failures += playInTheEngine(clip) != kPictures;
                b = millis(Clock::now() - start) / kPictures;
            } else {
                emptyFrames();
                c = millis(Clock::now() - start) / kPictures;
            }
        }
        alone.push_back(a);
        withClip.push_back(b);
        withoutClip.push_back(c);
        ratios.push_back((b - c) / a);
    }
    report("video_640x360_ffmpeg_decode_per_picture", median(alone), "ms");
    report("video_640x360_engine_frame_with_clip", median(withClip), "ms");
    report("video_640x360_engine_frame_without_clip", median(withoutClip), "ms");
    ratio("video_640x360_decode_and_draw_over_ffmpeg_decode", median(ratios), "<=", kTargetRatio);

    Director::destroyInstance();
    PoolManager::getInstance()->getCurrentPool()->clear();
    SteppedClock::uninstall();
    std::filesystem::remove_all(folder);
    if (failures) {
        log("bench_video: %d rounds did not go through every picture", failures);
        return 1;
    }
    return status;
}
