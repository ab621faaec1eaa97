#pragma once
// Movies whose streams say more than their containers, made at test time
// with FFmpeg's libraries (the clip writer's encoders, then the tracks
// copied packet by packet into the container wanted):
// - Theora tracks whose own header says 9472 x 9440 where the container
//   (Matroska) says 320 x 240, one, four or sixteen of them, in Matroska
//   and in Ogg (whose reader takes the header's size);
// - sixteen Opus tracks of 255 channels each (a few bytes of header each);
// - sound said to be at 96,000,048 and 192,000,048 samples a second;
// - H.264 in MPEG-TS whose pictures change size mid-stream: twelve of
//   16 x 16, then forty-eight of 4096 x 2304, with and without sound;
// - AV1 in Matroska whose pictures grow past the largest width after the
//   first;
// - clips whose sound ends before their pictures, and clips whose sound
//   lies ahead of their pictures in the file (seconds ahead, or all of it
//   first, or tens of thousands of tiny packets first);
// - H.264 clips with picture packets grown by filler units to tens of MB;
// - Motion JPEG of 4:4:4 pictures, baseline or progressive (libjpeg).
// Each writer answers false with `why` when the movie cannot be written.

#include "host/video/ClipWriter.h"

#include <jpeglib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace e2d::test {

namespace stream_movie {

struct ParametersDeleter {
    void operator()(AVCodecParameters* parameters) const { avcodec_parameters_free(&parameters); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Parameters = std::shared_ptr<AVCodecParameters>;
using Packet = std::shared_ptr<AVPacket>;

// One track: what it is, its time base and its packets in order.
struct Track {
    Parameters parameters;
    AVRational timeBase{1, 1000};
    std::vector<Packet> packets;
};

inline Parameters newParameters()
{
    return Parameters(avcodec_parameters_alloc(), ParametersDeleter());
}

// Uncompressed 16-bit sound of `channels` channels at `rate` samples a
// second; null when out of memory.
inline Parameters pcmParameters(int rate, int channels)
{
    Parameters parameters = newParameters();
    if (AVCodecParameters* pcm = parameters.get()) {
        pcm->codec_type = AVMEDIA_TYPE_AUDIO;
        pcm->codec_id = AV_CODEC_ID_PCM_S16LE;
        pcm->sample_rate = rate;
        av_channel_layout_default(&pcm->ch_layout, channels);
        pcm->bits_per_coded_sample = 16;
        pcm->block_align = 2 * channels;
    }
    return parameters;
}

inline Parameters copyParameters(const AVCodecParameters* from)
{
    Parameters copy = newParameters();
    if (copy && avcodec_parameters_copy(copy.get(), from) < 0) {
        copy.reset();
    }
    return copy;
}

inline bool fail(std::string* why, const std::string& what)
{
    *why = what;
    return false;
}

// Every track of the movie at `path` with its packets.
inline bool readTracks(const std::string& path, std::vector<Track>* tracks, std::string* why)
{
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        return fail(why, "cannot read " + path);
    }
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> close(input, [](AVFormatContext* f) {
        avformat_close_input(&f);
    });
    if (avformat_find_stream_info(input, nullptr) < 0) {
        return fail(why, "cannot read the streams of " + path);
    }
    tracks->clear();
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        Track track;
        track.parameters = copyParameters(input->streams[i]->codecpar);
        track.timeBase = input->streams[i]->time_base;
        if (!track.parameters) {
            return fail(why, "out of memory");
        }
        tracks->push_back(track);
    }
    for (;;) {
        Packet packet(av_packet_alloc(), PacketDeleter());
        if (!packet) {
            return fail(why, "out of memory");
        }
        if (av_read_frame(input, packet.get()) < 0) {
            break;
        }
        (*tracks)[static_cast<size_t>(packet->stream_index)].packets.push_back(packet);
    }
    return true;
}

// Writes `tracks` into the container that `path`'s extension names,
// interleaved by time; with `leads` (seconds, one for each track), in the
// order of each packet's time less its track's lead instead, as they come.
inline bool writeTracks(const std::string& path, const std::vector<Track>& tracks, std::string* why,
                        const std::vector<double>& leads = {})
{
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, nullptr, path.c_str()) < 0 || !output) {
        return fail(why, "no container for " + path);
    }
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> free(output, [](AVFormatContext* f) {
        if (f->pb) {
            avio_closep(&f->pb);
        }
        avformat_free_context(f);
    });
    for (const Track& track : tracks) {
        AVStream* stream = avformat_new_stream(output, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, track.parameters.get()) < 0) {
            return fail(why, "out of memory");
        }
        stream->codecpar->codec_tag = 0;
        stream->time_base = track.timeBase;
    }
    if (avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        return fail(why, "cannot write " + path);
    }
    if (avformat_write_header(output, nullptr) < 0) {
        return fail(why, "the container refuses the tracks of " + path);
    }
    // Each packet with its track, in the order written.
    std::vector<std::pair<size_t, const Packet*>> order;
    for (size_t t = 0; t < tracks.size(); ++t) {
        for (const Packet& packet : tracks[t].packets) {
            order.emplace_back(t, &packet);
        }
    }
    if (!leads.empty()) {
        auto placed = [&](const std::pair<size_t, const Packet*>& item) {
            return static_cast<double>((*item.second)->dts) * av_q2d(tracks[item.first].timeBase) - leads[item.first];
        };
        std::stable_sort(order.begin(), order.end(),
                         [&](const auto& a, const auto& b) { return placed(a) < placed(b); });
    }
    for (const auto& [t, packet] : order) {
        AVPacket* copy = av_packet_clone(packet->get());
        if (!copy) {
            return fail(why, "out of memory");
        }
        copy->stream_index = static_cast<int>(t);
        av_packet_rescale_ts(copy, tracks[t].timeBase, output->streams[t]->time_base);
        const int status = leads.empty() ? av_interleaved_write_frame(output, copy) : av_write_frame(output, copy);
        av_packet_free(&copy);
        if (status < 0) {
            return fail(why, "cannot write a packet of " + path);
        }
    }
    if (av_write_trailer(output) < 0) {
        return fail(why, "cannot end " + path);
    }
    return true;
}

// A light square crossing a grey ground.
inline std::function<void(int, uint8_t*)> crossingSquare(int width, int height)
{
    return [width, height](int index, uint8_t* rgba) {
        const int left = index * 8 % width;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* pixel = rgba + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
                const bool square = x >= left && x < left + width / 8 + 1 && y >= height / 4 && y < height / 2;
                pixel[0] = pixel[1] = pixel[2] = square ? 240 : 96;
                pixel[3] = 255;
            }
        }
    };
}

inline float tone(double seconds, int)
{
    return static_cast<float>(0.4 * std::sin(2 * M_PI * 440 * seconds));
}

// A scratch file beside `path`, removed as the object goes.
struct Scratch {
    std::string path;
    explicit Scratch(const std::string& beside, const char* extension) : path(beside + ".part" + extension) {}
    ~Scratch() { unlink(path.c_str()); }
};

} // namespace stream_movie

// `tracks` copies of a Theora track of two 320 x 240 pictures whose own
// header says 9472 x 9440, in Matroska (".mkv": the container says
// 320 x 240) or Ogg (".ogg").
inline bool writeTheoraTracks(const std::string& path, int tracks, std::string* why)
{
    using namespace stream_movie;
    Scratch clip(path, ".ogv");
    host::video::ClipOptions options;
    options.width = 320;
    options.height = 240;
    options.frames = 2;
    options.paint = crossingSquare(options.width, options.height);
    std::vector<Track> read;
    if (!host::video::writeClip(clip.path, options, why) || !readTracks(clip.path, &read, why)) {
        return false;
    }
    if (read.size() != 1 || read[0].parameters->codec_id != AV_CODEC_ID_THEORA) {
        return fail(why, "the clip holds no Theora track");
    }
    // The headers as the encoder gives them: each behind its length (two
    // bytes); the first names the size in macroblocks, then in pixels.
    AVCodecParameters* theora = read[0].parameters.get();
    uint8_t* header = theora->extradata + 2;
    if (theora->extradata_size < 2 + 22 || header[0] != 0x80) {
        return fail(why, "the Theora headers are not as expected");
    }
    const int width = 9472;
    const int height = 9440;
    header[10] = static_cast<uint8_t>((width / 16) >> 8);
    header[11] = static_cast<uint8_t>(width / 16);
    header[12] = static_cast<uint8_t>((height / 16) >> 8);
    header[13] = static_cast<uint8_t>(height / 16);
    for (int i = 0; i < 3; ++i) {
        header[14 + i] = static_cast<uint8_t>(width >> (16 - 8 * i));
        header[17 + i] = static_cast<uint8_t>(height >> (16 - 8 * i));
    }
    header[20] = header[21] = 0; // no offset
    return writeTracks(path, std::vector<Track>(static_cast<size_t>(tracks), read[0]), why);
}

// `tracks` Opus tracks of `channels` channels each, in Matroska: a header
// and a few small packets each.
inline bool writeOpusTracks(const std::string& path, int tracks, int channels, std::string* why)
{
    using namespace stream_movie;
    Track track;
    track.parameters = newParameters();
    if (!track.parameters) {
        return fail(why, "out of memory");
    }
    AVCodecParameters* opus = track.parameters.get();
    opus->codec_type = AVMEDIA_TYPE_AUDIO;
    opus->codec_id = AV_CODEC_ID_OPUS;
    opus->sample_rate = 48000;
    av_channel_layout_uninit(&opus->ch_layout);
    opus->ch_layout.order = AV_CHANNEL_ORDER_UNSPEC;
    opus->ch_layout.nb_channels = channels;
    // "OpusHead": version, channels, pre-skip, rate, gain, mapping family
    // 255 (each channel a stream of its own), streams, coupled, mapping.
    std::string head = "OpusHead";
    head += static_cast<char>(1);
    head += static_cast<char>(channels);
    head += std::string("\x38\x01", 2);
    head += std::string("\x80\xbb\x00\x00", 4);
    head += std::string("\x00\x00", 2);
    head += static_cast<char>(255);
    head += static_cast<char>(channels);
    head += static_cast<char>(0);
    for (int i = 0; i < channels; ++i) {
        head += static_cast<char>(i);
    }
    opus->extradata = static_cast<uint8_t*>(av_mallocz(head.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!opus->extradata) {
        return fail(why, "out of memory");
    }
    std::copy(head.begin(), head.end(), opus->extradata);
    opus->extradata_size = static_cast<int>(head.size());
    track.timeBase = AVRational{1, 1000};
    for (int i = 0; i < 4; ++i) {
        Packet packet(av_packet_alloc(), PacketDeleter());
        if (!packet || av_new_packet(packet.get(), 8) < 0) {
            return fail(why, "out of memory");
        }
        std::fill(packet->data, packet->data + 8, static_cast<uint8_t>(0xf8));
        packet->pts = packet->dts = i * 20;
        packet->duration = 20;
        packet->flags = AV_PKT_FLAG_KEY;
        track.packets.push_back(packet);
    }
    return writeTracks(path, std::vector<Track>(static_cast<size_t>(tracks), track), why);
}

// Sound alone, 16-bit and one channel, said to be at `rate` samples a
// second, in Matroska: seven packets of 4 KB.
inline bool writeSoundAtRate(const std::string& path, int rate, std::string* why)
{
    using namespace stream_movie;
    Track track;
    track.parameters = pcmParameters(rate, 1);
    if (!track.parameters) {
        return fail(why, "out of memory");
    }
    track.timeBase = AVRational{1, 1000};
    for (int i = 0; i < 7; ++i) {
        Packet packet(av_packet_alloc(), PacketDeleter());
        if (!packet || av_new_packet(packet.get(), 4096) < 0) {
            return fail(why, "out of memory");
        }
        for (int s = 0; s < 2048; ++s) {
            const auto sample = static_cast<int16_t>(8000 * std::sin(s * 0.05));
            packet->data[2 * s] = static_cast<uint8_t>(sample);
            packet->data[2 * s + 1] = static_cast<uint8_t>(sample >> 8);
        }
        packet->pts = packet->dts = i; // a thousandth of a second or less each
        packet->duration = 1;
        packet->flags = AV_PKT_FLAG_KEY;
        track.packets.push_back(packet);
    }
    return writeTracks(path, {track}, why);
}

// One part of a movie joined from parts: its pictures' size and number.
struct Part {
    int width, height, frames;
};

// The parts one after another in `path` (whose extension names the
// container), each written first by the clip writer in the container
// `partExtension` names, in `codec`, ten pictures a second, and beginning
// with a key picture with what its codec's packets carry of its size; with
// `withSound`, a tone (AAC) over all of it. The container keeps the first
// part's description of the stream.
inline bool writeJoinedParts(const std::string& path, const std::vector<Part>& parts,
                             host::video::ClipOptions::Codec codec, const char* partExtension, bool withSound,
                             std::string* why)
{
    using namespace stream_movie;
    std::vector<Track> joined;
    double start = 0;
    for (const Part& part : parts) {
        Scratch clip(path, partExtension);
        host::video::ClipOptions options;
        options.width = part.width;
        options.height = part.height;
        options.frames = part.frames;
        options.keyInterval = part.frames;
        options.bPictures = false;
        options.codec = codec;
        options.paint = crossingSquare(part.width, part.height);
        if (withSound) {
            options.sound = tone;
        }
        std::vector<Track> read;
        if (!host::video::writeClip(clip.path, options, why) || !readTracks(clip.path, &read, why)) {
            return false;
        }
        if (joined.empty()) {
            joined = read;
            for (Track& track : joined) {
                track.packets.clear();
            }
        }
        if (read.size() != joined.size()) {
            return fail(why, "the parts hold different tracks");
        }
        for (size_t t = 0; t < read.size(); ++t) {
            // Each part's times after the last's (its own first time as
            // where the part begins, or just past the last packet before).
            const int64_t first = read[t].packets.empty() ? 0 : read[t].packets.front()->dts;
            int64_t shift = av_rescale_q(std::llround(start * 90000), AVRational{1, 90000}, read[t].timeBase) - first;
            if (!joined[t].packets.empty()) {
                const AVPacket& last = *joined[t].packets.back();
                const int64_t after = av_rescale_q(last.dts + std::max<int64_t>(last.duration, 1), joined[t].timeBase,
                                                   read[t].timeBase);
                shift = std::max(shift, after - first);
            }
            for (const Packet& packet : read[t].packets) {
                Packet moved(av_packet_clone(packet.get()), PacketDeleter());
                if (!moved) {
                    return fail(why, "out of memory");
                }
                moved->pts += shift;
                moved->dts += shift;
                av_packet_rescale_ts(moved.get(), read[t].timeBase, joined[t].timeBase);
                joined[t].packets.push_back(moved);
            }
        }
        start += static_cast<double>(part.frames) / options.framesPerSecond;
    }
    return writeTracks(path, joined, why);
}

// H.264 in MPEG-TS (".ts"), ten pictures a second: twelve of 16 x 16, then
// `large` (forty-eight) of 4096 x 2304, each part beginning with a key
// picture and its own parameter sets; with `withSound`, a tone (AAC) over
// all of it.
inline bool writeSizeSwitch(const std::string& path, bool withSound, std::string* why, int large = 48)
{
    return writeJoinedParts(path, {{16, 16, 12}, {4096, 2304, large}}, host::video::ClipOptions::Codec::H264, ".ts",
                            withSound, why);
}

// AV1 in Matroska (".mkv"), ten pictures a second: one of 1280 x 720 (the
// size the stream's description says), then `large` of 4100 x 2300 --
// fewer pixels than the largest size, but wider -- each beginning with a
// key picture and its own sequence header.
inline bool writeGrowingAv1(const std::string& path, int large, std::string* why)
{
    return writeJoinedParts(path, {{1280, 720, 1}, {4100, 2300, large}}, host::video::ClipOptions::Codec::AV1, ".mkv",
                            false, why);
}

// A plain H.264 clip in MP4 (".mp4"; the crossing square, ten pictures a
// second) of `frames` pictures of `width` x `height` whose picture packets
// at the indices `grown` names are that many bytes longer: a filler unit
// (which decoders read and pass over) ends each.
inline bool writeFillerPackets(const std::string& path, int width, int height, int frames,
                               const std::vector<std::pair<int, int64_t>>& grown, std::string* why)
{
    using namespace stream_movie;
    Scratch clip(path, ".mp4");
    host::video::ClipOptions options;
    options.width = width;
    options.height = height;
    options.frames = frames;
    options.keyInterval = frames;
    options.encoderThreads = 1;
    options.paint = crossingSquare(width, height);
    std::vector<Track> tracks;
    if (!host::video::writeClip(clip.path, options, why) || !readTracks(clip.path, &tracks, why)) {
        return false;
    }
    if (tracks.size() != 1 || tracks[0].parameters->codec_id != AV_CODEC_ID_H264) {
        return fail(why, "the clip holds no H.264 track");
    }
    for (const auto& [index, bytes] : grown) {
        if (index < 0 || static_cast<size_t>(index) >= tracks[0].packets.size() || bytes < 3) {
            return fail(why, "no picture packet " + std::to_string(index));
        }
        const Packet& packet = tracks[0].packets[static_cast<size_t>(index)];
        const int before = packet->size;
        // The unit: its length (four bytes, as the clip's units have), its
        // type (12, filler data), filler bytes and the closing bit.
        if (av_grow_packet(packet.get(), static_cast<int>(bytes)) < 0) {
            return fail(why, "out of memory");
        }
        uint8_t* unit = packet->data + before;
        const uint32_t length = static_cast<uint32_t>(bytes - 4);
        unit[0] = static_cast<uint8_t>(length >> 24);
        unit[1] = static_cast<uint8_t>(length >> 16);
        unit[2] = static_cast<uint8_t>(length >> 8);
        unit[3] = static_cast<uint8_t>(length);
        unit[4] = 12;
        std::fill(unit + 5, unit + bytes - 1, static_cast<uint8_t>(0xff));
        unit[bytes - 1] = 0x80;
    }
    return writeTracks(path, tracks, why);
}

// The colour that says a picture's index (0 ... 39), and the index that a
// colour read back says (-1 when it says none): red rises by six and green
// falls by six with each picture, blue stays at 128.
inline void indexColour(int index, uint8_t* rgb)
{
    rgb[0] = static_cast<uint8_t>(6 * index);
    rgb[1] = static_cast<uint8_t>(240 - 6 * index);
    rgb[2] = 128;
}

inline int indexOfColour(const uint8_t* rgb)
{
    const int index = (rgb[0] + 3) / 6;
    return std::abs(rgb[1] - (240 - 6 * index)) <= 12 && std::abs(rgb[2] - 128) <= 12 && index < 40 ? index : -1;
}

// `frames` 64 x 36 pictures, one a second, each of its index's colour
// (indexColour), a key picture every ten.
inline host::video::ClipOptions indexedPictures(int frames)
{
    host::video::ClipOptions options;
    options.width = 64;
    options.height = 36;
    options.framesPerSecond = 1;
    options.frames = frames;
    options.keyInterval = 10;
    options.paint = [](int index, uint8_t* rgba) {
        for (int i = 0; i < 64 * 36; ++i) {
            indexColour(index, rgba + i * 4);
            rgba[i * 4 + 3] = 255;
        }
    };
    return options;
}

// `seconds` (at most forty) pictures of 64 x 36, one a second, each of the
// colour that says its index, with a tone, in Matroska (".mkv"), whose
// sound lies `leadSeconds` ahead of the pictures in the file: each sound
// packet is written beside the pictures of `leadSeconds` later. With a
// negative lead, every sound packet comes before the first picture.
inline bool writeSoundLead(const std::string& path, int seconds, double leadSeconds, std::string* why)
{
    using namespace stream_movie;
    Scratch clip(path, ".mkv");
    host::video::ClipOptions options = indexedPictures(seconds);
    options.sound = tone;
    std::vector<Track> tracks;
    if (!host::video::writeClip(clip.path, options, why) || !readTracks(clip.path, &tracks, why)) {
        return false;
    }
    std::vector<double> leads;
    for (const Track& track : tracks) {
        const bool sound = track.parameters->codec_type == AVMEDIA_TYPE_AUDIO;
        leads.push_back(!sound ? 0.0 : leadSeconds < 0 ? 1e9 : leadSeconds);
    }
    return writeTracks(path, tracks, why, leads);
}

// A sound track of `count` packets of one 16-bit stereo sample each, at
// 48 kHz, in Matroska, before a picture track of the 64 x 36 clip that
// follows it: the packets a reader puts by on its way to the first picture
// with their bookkeeping (a packet and its buffer's references each) take
// far more than their bytes.
inline bool writeTinySoundPackets(const std::string& path, int count, std::string* why)
{
    using namespace stream_movie;
    Scratch clip(path, ".mkv");
    host::video::ClipOptions options;
    options.width = 64;
    options.height = 36;
    options.frames = 10;
    options.paint = crossingSquare(options.width, options.height);
    std::vector<Track> tracks;
    if (!host::video::writeClip(clip.path, options, why) || !readTracks(clip.path, &tracks, why)) {
        return false;
    }
    Track sound;
    sound.parameters = pcmParameters(48000, 2);
    if (!sound.parameters) {
        return fail(why, "out of memory");
    }
    sound.timeBase = AVRational{1, 48000};
    for (int i = 0; i < count; ++i) {
        Packet packet(av_packet_alloc(), PacketDeleter());
        if (!packet || av_new_packet(packet.get(), 4) < 0) {
            return fail(why, "out of memory");
        }
        std::fill(packet->data, packet->data + 4, static_cast<uint8_t>(i));
        packet->pts = packet->dts = i;
        packet->duration = 1;
        packet->flags = AV_PKT_FLAG_KEY;
        sound.packets.push_back(packet);
    }
    tracks.push_back(sound);
    std::vector<double> leads(tracks.size(), 0.0);
    leads.back() = 1e9; // every sound packet first
    return writeTracks(path, tracks, why, leads);
}

// `pictures` pictures of 64 x 36 (H.264), one a second, each of the colour
// that says its index, with `soundBytes` of 16-bit stereo sound at 48 kHz
// (a square wave) in AVI (".avi") or Matroska (".mkv"), in chunks or
// blocks of `chunkBytes` each (the last may be shorter; AVI's reader hands
// uncompressed sound in packets of a few KB however long its chunks,
// Matroska's a block whole), interleaved with the pictures by time. With
// `lyingEntry`, an AVI file's index says that the second picture's chunk
// is 50,000,000 bytes long (its reader takes each chunk by its own header
// where the file is interleaved).
inline bool writeSoundChunks(const std::string& path, int pictures, int64_t soundBytes, int64_t chunkBytes,
                             bool lyingEntry, std::string* why)
{
    using namespace stream_movie;
    const bool avi = path.size() >= 4 && path.compare(path.size() - 4, 4, ".avi") == 0;
    Scratch clip(path, avi ? ".avi" : ".mkv");
    host::video::ClipOptions options = indexedPictures(pictures);
    std::vector<Track> tracks;
    if (!host::video::writeClip(clip.path, options, why) || !readTracks(clip.path, &tracks, why)) {
        return false;
    }
    if (tracks.size() != 1 || chunkBytes < 4 || soundBytes < 4) {
        return fail(why, "the clip holds other than one picture track, or the sound is empty");
    }
    Track sound;
    sound.parameters = pcmParameters(48000, 2);
    if (!sound.parameters) {
        return fail(why, "out of memory");
    }
    sound.parameters->bit_rate = 48000 * 4 * 8;
    sound.timeBase = AVRational{1, 48000};
    for (int64_t done = 0; done + 4 <= soundBytes;) {
        const int64_t bytes = std::min(chunkBytes, soundBytes - done) / 4 * 4;
        Packet packet(av_packet_alloc(), PacketDeleter());
        if (!packet || av_new_packet(packet.get(), static_cast<int>(bytes)) < 0) {
            return fail(why, "out of memory");
        }
        // 480 Hz: a hundred samples a period, each sample in both channels.
        auto* samples = reinterpret_cast<int16_t*>(packet->data);
        for (int64_t i = 0; i < bytes / 2; ++i) {
            samples[i] = ((done / 4 + i / 2) % 100) < 50 ? 8000 : -8000;
        }
        packet->pts = packet->dts = done / 4;
        packet->duration = bytes / 4;
        packet->flags = AV_PKT_FLAG_KEY;
        sound.packets.push_back(packet);
        done += bytes;
    }
    tracks.push_back(sound);
    if (!writeTracks(path, tracks, why)) {
        return false;
    }
    if (!lyingEntry) {
        return true;
    }
    // The index: "idx1", its length, then entries of 16 bytes (the chunk's
    // name, flags, place and length); the pictures' chunks are "00dc".
    FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) {
        return fail(why, "cannot open " + path + " again");
    }
    std::string bytes;
    char block[65536];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
        bytes.append(block, got);
    }
    const size_t index = bytes.rfind("idx1");
    int seen = 0;
    bool lied = false;
    for (size_t at = index == std::string::npos ? bytes.size() : index + 8; at + 16 <= bytes.size() && !lied;
         at += 16) {
        if (bytes.compare(at, 4, "00dc") == 0 && ++seen == 2) {
            const uint32_t length = 50000000;
            const char little[4] = {static_cast<char>(length), static_cast<char>(length >> 8),
                                    static_cast<char>(length >> 16), static_cast<char>(length >> 24)};
            lied = std::fseek(file, static_cast<long>(at + 12), SEEK_SET) == 0 && std::fwrite(little, 1, 4, file) == 4;
        }
    }
    lied = std::fclose(file) == 0 && lied;
    return lied ? true : fail(why, "no index entry of a second picture in " + path);
}

// A clip of `seconds` seconds of 640 x 360 pictures, two a second, whose
// sound (a tone) lasts `soundSeconds`.
inline bool writeShortSoundClip(const std::string& path, int seconds, double soundSeconds, std::string* why)
{
    host::video::ClipOptions options;
    options.width = 640;
    options.height = 360;
    options.framesPerSecond = 2;
    options.frames = seconds * 2;
    options.keyInterval = 20;
    options.paint = stream_movie::crossingSquare(options.width, options.height);
    options.sound = stream_movie::tone;
    options.soundSeconds = soundSeconds;
    return host::video::writeClip(path, options, why);
}

// `frames` JPEG pictures of `size` x `size` (4:4:4, grainy), baseline or
// progressive, as Motion JPEG in Matroska, ten a second.
inline bool writeJpegMovie(const std::string& path, int size, int frames, bool progressive, std::string* why)
{
    using namespace stream_movie;
    Track track;
    track.parameters = newParameters();
    if (!track.parameters) {
        return fail(why, "out of memory");
    }
    AVCodecParameters* mjpeg = track.parameters.get();
    mjpeg->codec_type = AVMEDIA_TYPE_VIDEO;
    mjpeg->codec_id = AV_CODEC_ID_MJPEG;
    mjpeg->width = size;
    mjpeg->height = size;
    track.timeBase = AVRational{1, 10};
    std::vector<uint8_t> rgb(static_cast<size_t>(size) * static_cast<size_t>(size) * 3);
    for (int index = 0; index < frames; ++index) {
        for (size_t i = 0; i < rgb.size(); ++i) {
            rgb[i] = static_cast<uint8_t>(64 + ((i * 7 + (i / 97) * 13 + static_cast<size_t>(index) * 29) & 127));
        }
        jpeg_compress_struct compress{};
        jpeg_error_mgr errors{};
        compress.err = jpeg_std_error(&errors);
        jpeg_create_compress(&compress);
        unsigned char* bytes = nullptr;
        unsigned long length = 0;
        jpeg_mem_dest(&compress, &bytes, &length);
        compress.image_width = static_cast<JDIMENSION>(size);
        compress.image_height = static_cast<JDIMENSION>(size);
        compress.input_components = 3;
        compress.in_color_space = JCS_RGB;
        jpeg_set_defaults(&compress);
        jpeg_set_quality(&compress, 90, TRUE);
        for (int c = 0; c < 3; ++c) {
            compress.comp_info[c].h_samp_factor = 1;
            compress.comp_info[c].v_samp_factor = 1;
        }
        if (progressive) {
            jpeg_simple_progression(&compress);
        }
        jpeg_start_compress(&compress, TRUE);
        while (compress.next_scanline < compress.image_height) {
            JSAMPROW row = &rgb[static_cast<size_t>(compress.next_scanline) * static_cast<size_t>(size) * 3];
            jpeg_write_scanlines(&compress, &row, 1);
        }
        jpeg_finish_compress(&compress);
        jpeg_destroy_compress(&compress);
        Packet packet(av_packet_alloc(), PacketDeleter());
        const bool made = packet && av_new_packet(packet.get(), static_cast<int>(length)) == 0;
        if (made) {
            std::copy(bytes, bytes + length, packet->data);
        }
        std::free(bytes);
        if (!made) {
            return fail(why, "out of memory");
        }
        packet->pts = packet->dts = index;
        packet->duration = 1;
        packet->flags = AV_PKT_FLAG_KEY;
        track.packets.push_back(packet);
    }
    return writeTracks(path, {track}, why);
}

// The movies above, each with what a player says of it: its refusal's
// reason, or null when it plays to its end. The size switches have
// `largePictures` pictures of the largest size.
struct StreamMovie {
    const char* fileName;
    std::function<bool(const std::string& path, std::string* why)> write;
    const char* refusal;
};

inline std::vector<StreamMovie> streamMovies(int largePictures = 48)
{
    const char* const nothing = "holds no picture or sound that can be decoded";
    auto theora = [](int tracks) {
        return [tracks](const std::string& path, std::string* why) { return writeTheoraTracks(path, tracks, why); };
    };
    return {
        {"theora-1.mkv", theora(1), nothing},
        {"theora-4.mkv", theora(4), nothing},
        {"theora-16.mkv", theora(16), nothing},
        {"theora-1.ogg", theora(1), nothing},
        {"theora-4.ogg", theora(4), nothing},
        {"theora-16.ogg", theora(16), nothing},
        {"opus-16x255.mkv", [](const std::string& path, std::string* why) { return writeOpusTracks(path, 16, 255, why); },
         "its sound (48000 Hz, 255 channels) cannot be played"},
        {"rate-96M.mkv", [](const std::string& path, std::string* why) { return writeSoundAtRate(path, 96000048, why); },
         "its sound (96000048 Hz, 1 channel) cannot be played"},
        {"rate-192M.mkv",
         [](const std::string& path, std::string* why) { return writeSoundAtRate(path, 192000048, why); },
         "its sound (192000048 Hz, 1 channel) cannot be played"},
        {"switch.ts",
         [largePictures](const std::string& path, std::string* why) {
             return writeSizeSwitch(path, false, why, largePictures);
         },
         nullptr},
        {"switch-sound.ts",
         [largePictures](const std::string& path, std::string* why) {
             return writeSizeSwitch(path, true, why, largePictures);
         },
         nullptr},
    };
}

} // namespace e2d::test
