/*
 * Builds the text of TMX test maps and the tile data inside them. GIDs are packed as little-endian
 * bytes, then optionally deflated through zlib, then base64-encoded, then wrapped in a <data>
 * element. The whole-map builders put tilesets and layers together from such elements.
 * compressedZeros instead assembles a large zlib stream from one repeated flushed block.
 * scatteredCells runs its own generator, so a given seed always yields the same layer.
 */
#include "tests/support/TmxData.h"

#include "engine/core/Base64.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace e2d::test {

std::string gidBytes(const std::vector<uint32_t>& gids)
{
    std::string bytes;
    for (uint32_t gid : gids) {
        // Low byte first: GID 0x01020304 becomes bytes 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<char>((gid >> shift) & 0xFF));
        }
    }
    return bytes;
}

std::string base64Of(const std::string& bytes)
{
    char* text = nullptr;
    const int length =
        base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()), &text);
    std::string result(text ? text : "", static_cast<size_t>(length));
    // The encoder's buffer is released with std::free once it has been copied into result.
    std::free(text);
    return result;
}

std::string compressed(const std::string& bytes, bool gzip)
{
    z_stream stream{};
    // 15 window bits make a zlib stream; 16 more make gzip.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // deflateBound is the worst case for one Z_FINISH call, plus slack, so a single deflate call
    // is expected to finish; if it does not, status is not Z_STREAM_END and the function throws.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    // total_out counts the bytes written, so the buffer is cut to them before deflateEnd releases
    // the stream.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return out;
}

std::string compressedZeros(size_t mebibytes)
{
    const std::string zeros(size_t{1} << 20, '\0');
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    // After a full flush deflate starts afresh: every mebibyte after the
    // first compresses to the same bytes, the first one has the header too.
    auto flushed = [&]() {
        std::string out(deflateBound(&stream, zeros.size()) + 64, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        // A full flush byte-aligns the output and resets the history, so the next block never
        // refers back into this one.
        deflate(&stream, Z_FULL_FLUSH);
        out.resize(out.size() - stream.avail_out);
        return out;
    };
    std::string packed = flushed();
    // Both calls run in this order on the one stream: the second output is free of the header only
    // because the first call already emitted it.
    const std::string block = flushed();
    deflateEnd(&stream);
    // The Adler-32 of n mebibytes is built by combining one mebibyte's checksum n times rather
    // than scanning n mebibytes. The first combine covers the mebibyte already in packed, so
    // mebibytes 0 or 1 both yield one mebibyte.
    uLong adler = adler32(0, nullptr, 0);
    const uLong oneAdler =
        adler32(adler, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    adler = adler32_combine(adler, oneAdler, static_cast<z_off_t>(zeros.size()));
    for (size_t i = 1; i < mebibytes; ++i) {
        packed += block;
        adler = adler32_combine(adler, oneAdler, static_cast<z_off_t>(zeros.size()));
    }
    // An empty last block of fixed codes, then the checksum, high byte first.
    packed += std::string("\x03\x00", 2);
    for (int shift = 24; shift >= 0; shift -= 8) {
        packed.push_back(static_cast<char>((adler >> shift) & 0xFF));
    }
    return packed;
}

std::string pathSpelling(const std::string& name, int i)
{
    // Each bit of i adds its own way round.
    static const char* const kDetours[] = {"./", ".//", "d/../", "./d/../", "d//..//", "d/./../"};
    std::string path;
    for (int bit = 0; bit < 6; ++bit) {
        // Bits are read from low to high, so i = 5 (bits 0 and 2) gives "./d/../name", and i = 0
        // gives the bare name.
        if (i & (1 << bit)) {
            path += kDetours[bit];
        }
    }
    return path + name;
}

std::string spelledImageMap(const std::string& image, int side)
{
    const std::string size = "tilewidth=\"" + std::to_string(side) + "\" tileheight=\"" + std::to_string(side) + "\"";
    std::string text = "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" width=\"64\" "
                       "height=\"1\" " + size + ">\n";
    for (int i = 0; i < 64; ++i) {
        // Tileset i gets firstgid i + 1, so GID i + 1 names exactly its single tile.
        text += "<tileset firstgid=\"" + std::to_string(i + 1) + "\" name=\"t\" " + size + "><image source=\""
                + pathSpelling(image, i) + "\"/></tileset>\n";
    }
    for (int i = 0; i < 64; ++i) {
        std::vector<uint32_t> cells(64, 0);
        // Layer i is empty except for cell i, so each spelling is used by exactly one layer.
        cells[static_cast<size_t>(i)] = static_cast<uint32_t>(i + 1);
        text += "<layer name=\"l" + std::to_string(i) + "\" width=\"64\" height=\"1\">" + tmxData(cells, "zlib")
                + "</layer>\n";
    }
    return text + "</map>\n";
}

std::vector<uint32_t> scatteredCells(int width, int height, int percent, uint32_t gid, uint32_t seed)
{
    std::vector<uint32_t> cells(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (uint32_t& cell : cells) {
        // A linear congruential step taken modulo 2^32 through unsigned wraparound. seed is a
        // by-value copy, so the caller's value never advances.
        seed = seed * 1664525u + 1013904223u;
        // The low 8 bits are dropped because they cycle quickly. The remainder is 0 to 99, so
        // percent 0 leaves every cell empty and 100 or more fills every cell.
        if ((seed >> 8) % 100 < static_cast<uint32_t>(percent)) {
            cell = gid;
        }
    }
    return cells;
}

std::string tmxData(const std::vector<uint32_t>& gids, const std::string& encoding)
{
    // Encoding names must match exactly; any other name reaches the invalid_argument throw.
    if (encoding == "xml") {
        std::string data = "<data>\n";
        for (uint32_t gid : gids) {
            data += "  <tile gid=\"" + std::to_string(gid) + "\"/>\n";
        }
        return data + "</data>";
    }
    if (encoding == "csv") {
        std::string text;
        for (size_t i = 0; i < gids.size(); ++i) {
            // A separator goes before every value but the first: {1,2,3} gives "1,2,3".
            text += (i ? "," : "") + std::to_string(gids[i]);
        }
        return "<data encoding=\"csv\">\n" + text + "\n</data>";
    }
    if (encoding == "base64") {
        return "<data encoding=\"base64\">\n   " + base64Of(gidBytes(gids)) + "\n</data>";
    }
    if (encoding == "zlib" || encoding == "gzip") {
        return "<data encoding=\"base64\" compression=\"" + encoding + "\">\n   "
               + base64Of(compressed(gidBytes(gids), encoding == "gzip")) + "\n</data>";
    }
    throw std::invalid_argument("unknown TMX encoding " + encoding);
}

std::string decoratedMap(int percent, const std::function<void(int, std::vector<uint32_t>&)>& edit)
{
    auto layer = [](const std::string& name, const std::vector<uint32_t>& cells) {
        // Every layer is 120 x 80 = 9600 cells, zlib-compressed.
        return "<layer name=\"" + name + "\" width=\"120\" height=\"80\">" + tmxData(cells, "zlib") + "</layer>\n";
    };
    std::string text = "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" width=\"120\" "
                       "height=\"80\" tilewidth=\"16\" tileheight=\"16\">\n"
                       "<tileset firstgid=\"1\" name=\"ground\" tilewidth=\"16\" tileheight=\"16\">"
                       "<image source=\"ground.png\"/></tileset>\n"
                       "<tileset firstgid=\"2\" name=\"things\" tilewidth=\"64\" tileheight=\"64\">"
                       "<image source=\"things.png\"/></tileset>\n"
                       + layer("ground", std::vector<uint32_t>(120 * 80, 1));
    for (int i = 1; i <= 4; ++i) {
        // The layer number doubles as the seed, so the four layers differ from one another yet
        // repeat from run to run.
        std::vector<uint32_t> things = scatteredCells(120, 80, percent, 2, static_cast<uint32_t>(i));
        // An empty edit is skipped; calling an empty std::function would throw bad_function_call.
        if (edit) {
            edit(i, things);
        }
        text += layer("things" + std::to_string(i), things);
    }
    return text + "</map>\n";
}

} // namespace e2d::test
