#include "host/video/MovieContainer.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace host {
namespace video {

namespace {

// The containers a movie may come in: the QuickTime / MPEG-4 family, MPEG
// transport streams, Matroska / WebM, Ogg and AVI.
const char* const kContainers = "mov,mp4,m4a,3gp,3g2,mj2,mpegts,matroska,webm,ogg,avi";

// Streams one movie may hold.
constexpr int kMostStreams = 16;

// The file's reader may not open anything further (another file, a URL, a
// playlist's entries).
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

} // namespace

void setUpMovieLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kMaxAllocation);
    });
}

AVFormatContext* openMovieContainer(AVIOContext* io, const AVIOInterruptCB& interrupt, int* status)
{
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        *status = AVERROR(ENOMEM);
        return nullptr;
    }
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback = interrupt;
    format->io_open = &refuseOpen;
    format->max_streams = kMostStreams;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    // On failure the libraries free the context.
    *status = avformat_open_input(&format, nullptr, nullptr, &options);
    av_dict_free(&options);
    return *status < 0 ? nullptr : format;
}

int64_t movieSeekAnswer(int64_t position, int64_t size, int64_t offset, int whence, bool* moves)
{
    whence &= ~AVSEEK_FORCE;
    *moves = whence != AVSEEK_SIZE;
    if (!*moves) {
        return size;
    }
    int64_t target = -1;
    if (whence == SEEK_SET) {
        target = offset;
    } else if (whence == SEEK_CUR) {
        target = position + offset;
    } else if (whence == SEEK_END) {
        target = size + offset;
    }
    return target < 0 || target > size ? -1 : target;
}

} // namespace video
} // namespace host
