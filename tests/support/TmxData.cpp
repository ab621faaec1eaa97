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
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        throw std::runtime_error("deflate did not finish");
    }
    return out;
}

std::string tmxData(const std::vector<uint32_t>& gids, const std::string& encoding)
{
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

} // namespace e2d::test
