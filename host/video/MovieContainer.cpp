#include "host/video/MovieContainer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>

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

// The codecs whose decoders the stream-information pass may open: sound
// decoders of a fixed small layout (at most six channels, a few thousand
// samples a frame) that need no more than their first frames to say it.
const AVCodecID kPassCodecs[] = {
    AV_CODEC_ID_AAC, AV_CODEC_ID_MP3, AV_CODEC_ID_MP2, AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3,
};

// Their decoders' names, comma-separated (the format context's codec
// whitelist).
const std::string& passDecoderNames()
{
    static const std::string names = [] {
        std::string list;
        void* at = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&at)) {
            if (av_codec_is_decoder(codec) &&
                std::find(std::begin(kPassCodecs), std::end(kPassCodecs), codec->id) != std::end(kPassCodecs)) {
                list += (list.empty() ? "" : ",") + std::string(codec->name);
            }
        }
        return list;
    }();
    return names;
}

} // namespace

void setUpMovieLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kMaxAllocation);
        // Made here once, not by each process forked later to read a
        // movie (the check's), each of which would go through every codec.
        passDecoderNames();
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

int findMovieStreams(AVFormatContext* format, MovieStreams* streams)
{
    *streams = MovieStreams();
    int picture = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (picture >= 0 && (format->streams[picture]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        picture = -1; // cover art, not a movie
    }
    int sound = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, picture, nullptr, 0);
    if (sound < 0) {
        // A sound stream whose layout is left to the pass (AAC in MPEG-TS)
        // is passed over by the choice above: the first there is.
        for (unsigned i = 0; i < format->nb_streams && sound < 0; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                sound = static_cast<int>(i);
            }
        }
    }
    streams->picture = picture >= 0 ? picture : -1;
    streams->sound = sound >= 0 ? sound : -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != streams->picture && static_cast<int>(i) != streams->sound) {
            format->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    av_freep(&format->codec_whitelist);
    format->codec_whitelist = av_strdup(passDecoderNames().c_str());
    if (!format->codec_whitelist) {
        return AVERROR(ENOMEM);
    }
    return avformat_find_stream_info(format, nullptr);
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
