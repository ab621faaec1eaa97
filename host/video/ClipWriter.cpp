/*
 * Writes one clip: it checks the options, picks the container from the file name and encoders that
 * fit it, then opens the file and writes the header. Pictures painted in RGBA are converted to the
 * encoder's pixel format, and sound samples come from the caller's function. Both go to their
 * encoders in order of time, and the encoded packets are written to every stream they belong to.
 * Last it drains both encoders and writes the trailer. The Writer holds every FFmpeg object, so
 * each early `fail` return frees them all, and a file that was already opened is closed with what
 * was written so far.
 */
#include "host/video/ClipWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace host {
namespace video {

namespace {

// Everything one clip's writing holds, freed in one place.
struct Writer {
    AVFormatContext* output = nullptr;
    AVCodecContext* picture = nullptr;
    AVCodecContext* sound = nullptr;
    std::vector<AVStream*> pictureStreams; // each gets every picture
    AVStream* soundStream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool opened = false;

    // av_packet_free, av_frame_free, sws_freeContext and avcodec_free_context all accept null, so
    // a Writer that stopped part way through setup is freed the same way. `output->pb` is closed
    // only once `opened` says avio_open succeeded.
    ~Writer()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(scaler);
        avcodec_free_context(&picture);
        avcodec_free_context(&sound);
        if (output) {
            if (opened) {
                avio_closep(&output->pb);
            }
            avformat_free_context(output);
        }
    }

    // Sends `input` (null: the end) and writes what comes out into each of
    // `streams`.
    bool encode(AVCodecContext* codec, const std::vector<AVStream*>& streams, AVFrame* input)
    {
        // EAGAIN means the encoder wants more input, and EOF comes only after a null `input` has
        // drained it. Both end the loop as a success.
        if (avcodec_send_frame(codec, input) < 0) {
            return false;
        }
        for (;;) {
            const int status = avcodec_receive_packet(codec, packet);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) {
                return true;
            }
            if (status < 0) {
                return false;
            }
            if (packet->duration <= 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO) {
                // A picture lasts one tick of the picture rate (without it the
                // container would end the last picture as it starts).
                packet->duration = 1;
            }
            // av_interleaved_write_frame takes over the packet's reference and blanks it, so each
            // stream gets its own clone. The stream's time base may have been changed by
            // avformat_write_header, so timestamps are rescaled per stream.
            for (AVStream* stream : streams) {
                AVPacket* copy = av_packet_clone(packet);
                if (!copy) {
                    return false;
                }
                av_packet_rescale_ts(copy, codec->time_base, stream->time_base);
                copy->stream_index = stream->index;
                const int written = av_interleaved_write_frame(output, copy);
                av_packet_free(&copy);
                if (written < 0) {
                    return false;
                }
            }
            // The encoder's packet is released here so that avcodec_receive_packet can fill it
            // again.
            av_packet_unref(packet);
        }
    }
};

// `why` must not be null. Always returns false, so each error path is a single `return fail(...)`.
bool fail(std::string* why, const std::string& text)
{
    *why = text;
    return false;
}

} // namespace

bool writeClip(const std::string& path, const ClipOptions& options, std::string* why)
{
    av_log_set_level(AV_LOG_QUIET); // failures are told through `why`
    // Odd sizes are refused because 4:2:0 formats halve both sides for colour. For example, a
    // width of 65 fails here, while 64 passes on to the later checks.
    if (options.width <= 0 || options.height <= 0 || options.width % 2 || options.height % 2 ||
        options.framesPerSecond <= 0 || options.frames <= 0 || !options.paint) {
        return fail(why, "bad clip description");
    }
    Writer w;
    // With neither a format nor a format name given, FFmpeg guesses the muxer from the extension
    // of `path`.
    if (avformat_alloc_output_context2(&w.output, nullptr, nullptr, path.c_str()) < 0 || !w.output) {
        return fail(why, "no container for " + path);
    }
    // Containers with this flag keep the codecs' setup data in their header. Each encoder must be
    // told before avcodec_open2 so that it produces that data.
    const bool globalHeader = (w.output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    // WebM and Ogg take neither H.264 / MPEG-4 part 2 nor AAC: they get
    // codecs of their own.
    const std::string container = w.output->oformat->name;
    const bool webm = container == "webm";
    const bool ogg = container == "ogg" || container == "ogv";

    // Pictures.
    const AVPixelFormat pixelFormat = av_get_pix_fmt(options.pixelFormat.c_str());
    if (pixelFormat == AV_PIX_FMT_NONE || options.pictureStreams < 1) {
        return fail(why, "bad clip description");
    }
    // The container is checked first, then the codec. Ogg always gets Theora, and VP9 or AV1 get
    // their encoders in any other container. WebM gets VP8 when asked for H264, MPEG4 or HEVC.
    // MPEG4 gets no encoder in this chain and is left to the fallback below.
    const AVCodec* pictureCodec = nullptr;
    if (ogg) {
        pictureCodec = avcodec_find_encoder_by_name("libtheora");
    } else if (options.codec == ClipOptions::Codec::VP9) {
        pictureCodec = avcodec_find_encoder_by_name("libvpx-vp9");
    } else if (options.codec == ClipOptions::Codec::AV1) {
        pictureCodec = avcodec_find_encoder_by_name("libaom-av1");
    } else if (webm) {
        pictureCodec = avcodec_find_encoder_by_name("libvpx");
    } else if (options.codec == ClipOptions::Codec::H264) {
        pictureCodec = avcodec_find_encoder_by_name("libx264");
    } else if (options.codec == ClipOptions::Codec::HEVC) {
        pictureCodec = avcodec_find_encoder_by_name("libx265");
    }
    // For example, ".mp4" with Codec::MPEG4, or with H264 where libx264 is not built in, gets
    // FFmpeg's MPEG-4 part 2 encoder. HEVC without libx265 ends at "no picture encoder".
    if (!pictureCodec && !webm && !ogg &&
        (options.codec == ClipOptions::Codec::H264 || options.codec == ClipOptions::Codec::MPEG4)) {
        pictureCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    }
    w.picture = pictureCodec ? avcodec_alloc_context3(pictureCodec) : nullptr;
    if (!w.picture) {
        return fail(why, "no picture encoder");
    }
    // All picture streams share one encoder: its parameters are copied into each stream after it
    // opens, and encode writes each packet to each stream.
    for (int i = 0; i < options.pictureStreams; ++i) {
        AVStream* stream = avformat_new_stream(w.output, nullptr);
        if (!stream) {
            return fail(why, "no picture stream");
        }
        w.pictureStreams.push_back(stream);
    }
    w.picture->width = options.width;
    w.picture->height = options.height;
    w.picture->time_base = AVRational{1, options.framesPerSecond};
    w.picture->framerate = AVRational{options.framesPerSecond, 1};
    w.picture->pix_fmt = pixelFormat;
    w.picture->gop_size = options.keyInterval;
    w.picture->thread_count = options.encoderThreads;
    w.picture->color_range = AVCOL_RANGE_MPEG;
    w.picture->colorspace = AVCOL_SPC_BT470BG;
    // The encoder's own parameters, beyond its preset's.
    std::string parameters;
    // Each option is prefixed with ':'. For example, references 4 with no B pictures gives
    // ":ref=4:bframes=0". x264 gets "ref=4:bframes=0" once the first character is dropped. x265
    // gets "log-level=none:allow-non-conformance=1:ref=4:bframes=0".
    if (options.references > 0) {
        parameters += ":ref=" + std::to_string(options.references);
    }
    if (!options.bPictures) {
        parameters += ":bframes=0";
    }
    if (pictureCodec->id == AV_CODEC_ID_H264) {
        av_opt_set(w.picture->priv_data, "preset", "veryfast", 0);
        av_opt_set_int(w.picture->priv_data, "crf", options.h264Quality, 0);
        if (!parameters.empty()) {
            av_opt_set(w.picture->priv_data, "x264-params", parameters.substr(1).c_str(), 0);
        }
    } else if (pictureCodec->id == AV_CODEC_ID_HEVC) {
        av_opt_set(w.picture->priv_data, "preset", "ultrafast", 0);
        av_opt_set_int(w.picture->priv_data, "crf", options.h264Quality, 0);
        // More references than the levels allow a picture of its size, as asked.
        parameters = "log-level=none" + std::string(options.references > 0 ? ":allow-non-conformance=1" : "") + parameters;
        av_opt_set(w.picture->priv_data, "x265-params", parameters.c_str(), 0);
    } else if (pictureCodec->id == AV_CODEC_ID_AV1) {
        // Constant quality, as fast as it goes.
        w.picture->bit_rate = 0;
        av_opt_set_int(w.picture->priv_data, "crf", 30, 0);
        av_opt_set_int(w.picture->priv_data, "cpu-used", 8, 0);
        av_opt_set(w.picture->priv_data, "usage", "realtime", 0);
    } else if (pictureCodec->id == AV_CODEC_ID_VP9) {
        // Constant quality, as fast as it goes.
        w.picture->bit_rate = 0;
        av_opt_set_int(w.picture->priv_data, "crf", 10, 0);
        av_opt_set(w.picture->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(w.picture->priv_data, "cpu-used", 8, 0);
    } else if (pictureCodec->id == AV_CODEC_ID_VP8) {
        // A rate far above what flat pictures need, at the best quality.
        w.picture->bit_rate = 4000000;
        av_opt_set_int(w.picture->priv_data, "crf", 4, 0);
    } else if (pictureCodec->id == AV_CODEC_ID_THEORA) {
        w.picture->flags |= AV_CODEC_FLAG_QSCALE;
        w.picture->global_quality = FF_QP2LAMBDA * 10; // its best
    } else {
        // Near the best quality MPEG-4 part 2 has.
        w.picture->flags |= AV_CODEC_FLAG_QSCALE;
        w.picture->global_quality = FF_QP2LAMBDA * 2;
    }
    if (globalHeader) {
        w.picture->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    // The encoder can refuse settings here, for example a `pixelFormat` it does not take.
    if (avcodec_open2(w.picture, pictureCodec, nullptr) < 0) {
        return fail(why, "the picture encoder refuses the clip");
    }
    for (AVStream* stream : w.pictureStreams) {
        if (avcodec_parameters_from_context(stream->codecpar, w.picture) < 0) {
            return fail(why, "the picture encoder refuses the clip");
        }
        stream->time_base = w.picture->time_base;
    }

    // Sound.
    int64_t soundFrames = 0;
    if (options.sound) {
        const AVCodec* soundCodec =
            webm || ogg ? avcodec_find_encoder_by_name("libvorbis") : avcodec_find_encoder(AV_CODEC_ID_AAC);
        w.sound = soundCodec ? avcodec_alloc_context3(soundCodec) : nullptr;
        w.soundStream = avformat_new_stream(w.output, nullptr);
        if (!w.sound || !w.soundStream) {
            return fail(why, "no sound encoder");
        }
        w.sound->sample_fmt = AV_SAMPLE_FMT_FLTP;
        w.sound->sample_rate = options.sampleRate;
        av_channel_layout_default(&w.sound->ch_layout, options.channels);
        // The bit rate grows with the channel count: two channels get 128000.
        w.sound->bit_rate = 64000 * options.channels;
        w.sound->time_base = AVRational{1, options.sampleRate};
        if (globalHeader) {
            w.sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (avcodec_open2(w.sound, soundCodec, nullptr) < 0 ||
            avcodec_parameters_from_context(w.soundStream->codecpar, w.sound) < 0) {
            return fail(why, "the sound encoder refuses the clip");
        }
        w.soundStream->time_base = w.sound->time_base;
        // A negative soundSeconds takes the pictures' length. For example, 10 frames at 10 per
        // second give 1 second, which at 44100 Hz is 44100 sample frames.
        const double seconds = options.soundSeconds >= 0 ? options.soundSeconds
                                                      : static_cast<double>(options.frames) / options.framesPerSecond;
        soundFrames = std::llround(seconds * options.sampleRate);
    }

    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    // Source and target have the same size, so the scaler only converts RGBA into the encoded
    // pixel format.
    w.scaler = sws_getContext(options.width, options.height, AV_PIX_FMT_RGBA, options.width, options.height,
                              pixelFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!w.frame || !w.packet || !w.scaler) {
        return fail(why, "out of memory");
    }
    // Nothing is created on disk before this point, so a bad description or a refused encoder
    // leaves no file. A failure after it leaves the file with what was written.
    if (avio_open(&w.output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        return fail(why, "cannot write " + path);
    }
    w.opened = true;
    // MPEG-4 files put their index first, so a cut-off file still opens.
    AVDictionary* muxerOptions = nullptr;
    // Options the muxer does not know are left in the dictionary by avformat_write_header and
    // freed with it, so non-MPEG-4 containers ignore movflags.
    av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    const int header = avformat_write_header(w.output, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (header < 0) {
        return fail(why, "cannot write the container's header");
    }

    // The same RGBA buffer is handed to `paint` for every picture and is not cleared between them.
    std::vector<uint8_t> rgba(static_cast<size_t>(options.width) * options.height * 4);
    int picturesDone = 0;
    int64_t soundDone = 0;
    // A frame_size of 0 means the encoder takes any number of samples, so 1024 are sent at a time.
    // Without sound the chunk size is unused.
    const int soundChunk = w.sound ? (w.sound->frame_size > 0 ? w.sound->frame_size : 1024) : 0;
    // Pictures and sound go in, in the order of their times.
    while (picturesDone < options.frames || soundDone < soundFrames) {
        // Without sound soundFrames is 0, so the first test is always true and the sound time base
        // is never read. At 10 pictures per second and 44100 Hz, picture 1 (0.1 s) comes after the
        // sound chunk at sample 4096 (about 0.093 s). Ties go to the picture.
        const bool pictureNext =
            soundDone >= soundFrames ||
            (picturesDone < options.frames && av_compare_ts(picturesDone, w.picture->time_base, soundDone,
                                                         w.sound->time_base) <= 0);
        // Each frame gets a new buffer rather than reusing the last one, since the encoder may
        // still hold a reference to it.
        av_frame_unref(w.frame);
        if (pictureNext) {
            options.paint(picturesDone, rgba.data());
            w.frame->format = pixelFormat;
            w.frame->width = options.width;
            w.frame->height = options.height;
            if (av_frame_get_buffer(w.frame, 0) < 0) {
                return fail(why, "out of memory");
            }
            const uint8_t* source[1] = {rgba.data()};
            const int sourceStride[1] = {options.width * 4};
            sws_scale(w.scaler, source, sourceStride, 0, options.height, w.frame->data, w.frame->linesize);
            w.frame->pts = picturesDone++;
            if (!w.encode(w.picture, w.pictureStreams, w.frame)) {
                return fail(why, "the picture encoder failed");
            }
        } else {
            // The last chunk may be shorter: 44100 samples in chunks of 1024 end with one of 68.
            const int count = static_cast<int>(std::min<int64_t>(soundChunk, soundFrames - soundDone));
            w.frame->format = w.sound->sample_fmt;
            w.frame->sample_rate = options.sampleRate;
            w.frame->nb_samples = count;
            av_channel_layout_copy(&w.frame->ch_layout, &w.sound->ch_layout);
            if (av_frame_get_buffer(w.frame, 0) < 0) {
                return fail(why, "out of memory");
            }
            // FLTP is planar, so each channel fills its own plane. Sample i of the chunk is at
            // (soundDone + i) / sampleRate seconds.
            for (int channel = 0; channel < options.channels; ++channel) {
                auto* samples = reinterpret_cast<float*>(w.frame->data[channel]);
                for (int i = 0; i < count; ++i) {
                    samples[i] = options.sound(static_cast<double>(soundDone + i) / options.sampleRate, channel);
                }
            }
            // The sound time base is one sample, so the timestamp is the count of samples already
            // sent.
            w.frame->pts = soundDone;
            soundDone += count;
            if (!w.encode(w.sound, {w.soundStream}, w.frame)) {
                return fail(why, "the sound encoder failed");
            }
        }
    }
    // A null frame drains what each encoder still holds, such as reordered B pictures or
    // lookahead, before the trailer is written.
    if (!w.encode(w.picture, w.pictureStreams, nullptr) ||
        (w.sound && !w.encode(w.sound, {w.soundStream}, nullptr))) {
        return fail(why, "the encoders failed at the end");
    }
    if (av_write_trailer(w.output) < 0) {
        return fail(why, "cannot finish " + path);
    }
    return true;
}

} // namespace video
} // namespace host
