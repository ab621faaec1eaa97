/*
 * Holds one static table that maps each pixel format a texture can be made in to its GL internal
 * format, format, type, bits per pixel, and compressed and alpha flags, plus a lookup into that
 * table. The table is built on the first call of pixelFormatInfoMap, which C++ runs once even when
 * first calls overlap. Every later call, including each one through findPixelFormatInfo, shares
 * the same table.
 */
#include "engine/platform/PixelFormat.h"

namespace e2d {

namespace {

constexpr uint32_t kGLBGRA = 0x80E1;
constexpr uint32_t kGLRGBA = 0x1908;
constexpr uint32_t kGLRGB = 0x1907;
constexpr uint32_t kGLAlpha = 0x1906;
constexpr uint32_t kGLLuminance = 0x1909;
constexpr uint32_t kGLLuminanceAlpha = 0x190A;
constexpr uint32_t kGLUnsignedByte = 0x1401;
constexpr uint32_t kGLUnsignedShort4444 = 0x8033;
constexpr uint32_t kGLUnsignedShort5551 = 0x8034;
constexpr uint32_t kGLUnsignedShort565 = 0x8363;
constexpr uint32_t kGLPVRTC4RGB = 0x8C00;
constexpr uint32_t kGLPVRTC2RGB = 0x8C01;
constexpr uint32_t kGLPVRTC4RGBA = 0x8C02;
constexpr uint32_t kGLPVRTC2RGBA = 0x8C03;
// Fills the format and type columns of the PVRTC rows. Compressed data is uploaded with an
// internal format alone, so those columns carry no GL value.
constexpr uint32_t kNoGLValue = 0xFFFFFFFF;

} // namespace

const PixelFormatInfoMap& pixelFormatInfoMap()
{
    // Each row gives internal format, format, type, bits per pixel, compressed, then alpha. The
    // PVRTC rows give 2 or 4 bits per pixel.
    static const PixelFormatInfoMap table = {
        {PixelFormat::BGRA8888, {kGLBGRA, kGLBGRA, kGLUnsignedByte, 32, false, true}},
        {PixelFormat::RGBA8888, {kGLRGBA, kGLRGBA, kGLUnsignedByte, 32, false, true}},
        {PixelFormat::RGBA4444, {kGLRGBA, kGLRGBA, kGLUnsignedShort4444, 16, false, true}},
        {PixelFormat::RGB5A1, {kGLRGBA, kGLRGBA, kGLUnsignedShort5551, 16, false, true}},
        {PixelFormat::RGB565, {kGLRGB, kGLRGB, kGLUnsignedShort565, 16, false, false}},
        {PixelFormat::RGB888, {kGLRGB, kGLRGB, kGLUnsignedByte, 24, false, false}},
        {PixelFormat::A8, {kGLAlpha, kGLAlpha, kGLUnsignedByte, 8, false, false}},
        {PixelFormat::I8, {kGLLuminance, kGLLuminance, kGLUnsignedByte, 8, false, false}},
        {PixelFormat::AI88, {kGLLuminanceAlpha, kGLLuminanceAlpha, kGLUnsignedByte, 16, false, true}},
        {PixelFormat::PVRTC2, {kGLPVRTC2RGB, kNoGLValue, kNoGLValue, 2, true, false}},
        {PixelFormat::PVRTC2A, {kGLPVRTC2RGBA, kNoGLValue, kNoGLValue, 2, true, true}},
        {PixelFormat::PVRTC4, {kGLPVRTC4RGB, kNoGLValue, kNoGLValue, 4, true, false}},
        {PixelFormat::PVRTC4A, {kGLPVRTC4RGBA, kNoGLValue, kNoGLValue, 4, true, true}},
    };
    return table;
}

const PixelFormatInfo* findPixelFormatInfo(PixelFormat format)
{
    const PixelFormatInfoMap& table = pixelFormatInfoMap();
    auto it = table.find(format);
    // Points into the function-local static table, so it stays valid for the rest of the program.
    // Formats without a row, such as AUTO, NONE, ETC, S3TC or ATC, give null.
    return it == table.end() ? nullptr : &it->second;
}

} // namespace e2d
