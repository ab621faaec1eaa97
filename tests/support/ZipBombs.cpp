#include "tests/support/ZipBombs.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <vector>

namespace e2d::test {

namespace {

// Raw deflate (no header) at zlib's default window.
constexpr int kRawWindowBits = -15;
constexpr uint64_t kLargestPlainZipSize = 0xFFFFFFFEu;

// What a fresh raw deflate stream makes of `input` ending with `flush`.
std::string deflateRaw(const std::string& input, int flush)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> out(deflateBound(&stream, input.size()) + 64);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, flush);
    const std::string made(reinterpret_cast<const char*>(out.data()), stream.total_out);
    deflateEnd(&stream);
    return made;
}

// A mebibyte of zeros as a block that ends on a byte boundary and is not
// the last; and the empty last block.
const std::string& mebibyteBlock()
{
    static const std::string block = deflateRaw(std::string(kMebibyte, '\0'), Z_FULL_FLUSH);
    return block;
}

const std::string& lastBlock()
{
    static const std::string block = deflateRaw(std::string(), Z_FINISH);
    return block;
}

uint32_t crcOfZeros(uint64_t mebibytes)
{
    const std::string zeros(kMebibyte, '\0');
    const uLong one = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    const uLong appendMebibyte = crc32_combine_gen(static_cast<z_off_t>(kMebibyte));
    uLong crc = 0;
    for (uint64_t i = 0; i < mebibytes; ++i) {
        crc = crc32_combine_op(crc, one, appendMebibyte);
    }
    return static_cast<uint32_t>(crc);
}

void putLE32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>(value >> shift);
    }
}

std::string deflatedZerosWhole(uint64_t mebibytes)
{
    std::string stream;
    stream.reserve(mebibytes * mebibyteBlock().size() + lastBlock().size());
    deflatedZeros(mebibytes, [&](const std::string& piece) { stream += piece; });
    return stream;
}

} // namespace

void deflatedZeros(uint64_t mebibytes, const std::function<void(const std::string& piece)>& put)
{
    for (uint64_t i = 0; i < mebibytes; ++i) {
        put(mebibyteBlock());
    }
    put(lastBlock());
}

std::string gzippedZeros(uint64_t mebibytes)
{
    // ID1 ID2, deflate, no flags, no time, no extra flags, Unix.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += deflatedZerosWhole(mebibytes);
    putLE32(out, crcOfZeros(mebibytes));
    putLE32(out, static_cast<uint32_t>(mebibytes * kMebibyte));
    return out;
}

std::string zlibZeros(uint64_t mebibytes)
{
    // Deflate with a 32 KB window at the best compression (0x78 0xDA).
    std::string out("\x78\xda", 2);
    out += deflatedZerosWhole(mebibytes);
    // Adler-32 of zeros: the sum of bytes stays 1, the sum of sums counts them.
    constexpr uint64_t kAdlerBase = 65521;
    const uint32_t adler = static_cast<uint32_t>((mebibytes * kMebibyte) % kAdlerBase) << 16 | 1;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>(adler >> shift);
    }
    return out;
}

bool writeZipOfZeros(const std::string& path, const std::string& name, uint64_t mebibytes, uint64_t claimedBytes)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    const bool zip64 = claimedBytes > kLargestPlainZipSize || mebibytes * kMebibyte > kLargestPlainZipSize;
    zip_fileinfo info{};
    bool ok = zipOpenNewFileInZip2_64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                      Z_BEST_COMPRESSION, 1, zip64 ? 1 : 0) == ZIP_OK;
    if (ok) {
        deflatedZeros(mebibytes, [&](const std::string& piece) {
            ok = ok && zipWriteInFileInZip(zip, piece.data(), static_cast<unsigned>(piece.size())) == ZIP_OK;
        });
        ok = zipCloseFileInZipRaw64(zip, claimedBytes, crcOfZeros(mebibytes)) == ZIP_OK && ok;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace e2d::test
