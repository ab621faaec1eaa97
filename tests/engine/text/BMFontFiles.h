/*
 * Supplies the fixture font twice, once as text with four letters including one id above 0xFFFF
 * and three kerning pairs, once built byte by byte in the binary form. BinaryFont appends typed,
 * length-prefixed blocks to a growing buffer, and its static helpers encode record bodies
 * little-endian so tests can assemble whole, cut-short or damaged files.
 */
#pragma once
// One small bitmap font in the text and the binary form, and a writer of
// binary font files block by block (the font tests and the fuzz seeds).

#include <cstdint>
#include <string>

namespace e2d::test {

inline const char* const kTextFont =
    "info face=\"Test\" size=16 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=1 aa=1 "
    "padding=1,2,3,4 spacing=1,1 outline=0\n"
    "common lineHeight=20 base=16 scaleW=64 scaleH=32 pages=1 packed=0\n"
    "page id=0 file=\"glyphs.png\"\n"
    "chars count=4\n"
    "char id=65   x=0     y=0     width=10    height=12    xoffset=1     yoffset=2     xadvance=11    page=0  chnl=15\n"
    "char id=86   x=10    y=0     width=10    height=12    xoffset=0     yoffset=-2    xadvance=10    page=0  chnl=15\n"
    "char id=32   x=0     y=0     width=0     height=0     xoffset=0     yoffset=0     xadvance=5     page=0  chnl=15\n"
    "char id=70000 x=20 y=12 width=8 height=8 xoffset=0 yoffset=0 xadvance=9 page=0 chnl=15\n"
    "kernings count=3\n"
    "kerning first=65  second=86  amount=-2\n"
    "kerning first=86  second=65  amount=-1\n"
    "kerning first=65  second=65  amount=1"; // no line feed at the end

// The same font in the binary form.
class BinaryFont {
public:
    // Every file starts with these four header bytes; blocks are appended after them in call
    // order.
    BinaryFont() : _bytes("BMF\x03", 4) {}

    // Writes a type byte, the body length as four bytes, then the body: an 11-byte body takes 16
    // bytes in all. Returns *this so blocks can be chained.
    BinaryFont& block(uint8_t type, const std::string& body)
    {
        _bytes += static_cast<char>(type);
        put32(_bytes, static_cast<uint32_t>(body.size()));
        _bytes += body;
        return *this;
    }
    const std::string& bytes() const { return _bytes; }

    // Low byte first: 300 (0x012C) is written as 0x2C then 0x01.
    static void put16(std::string& out, uint16_t v) { out += {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
    // Low half then high half, giving four little-endian bytes.
    static void put32(std::string& out, uint32_t v)
    {
        put16(out, static_cast<uint16_t>(v & 0xFFFF));
        put16(out, static_cast<uint16_t>(v >> 16));
    }
    static std::string info() { return std::string("\x10\x00\x00\x00\x64\x00\x01\x01\x02\x03\x04\x01\x01\x00Test", 18); }
    // Fifteen bytes: line height 20 in the first two, then zeros.
    static std::string common()
    {
        std::string body;
        put16(body, 20);
        body.append(13, '\0');
        return body;
    }
    // Twenty bytes per record: the 32-bit id, seven 16-bit fields, then two fixed bytes.
    static std::string character(uint32_t id, uint16_t x, uint16_t y, uint16_t w, uint16_t h, int16_t dx, int16_t dy,
                                 int16_t advance)
    {
        std::string record;
        put32(record, id);
        // Negative offsets convert modulo 2^16, so dy = -2 is stored as 0xFFFE.
        for (uint16_t v : {x, y, w, h, static_cast<uint16_t>(dx), static_cast<uint16_t>(dy),
                           static_cast<uint16_t>(advance)}) {
            put16(record, v);
        }
        record += std::string("\x00\x0F", 2);
        return record;
    }
    // Ten bytes: two 32-bit ids and the amount, with -2 stored as 0xFFFE.
    static std::string kerning(uint32_t first, uint32_t second, int16_t amount)
    {
        std::string record;
        put32(record, first);
        put32(record, second);
        put16(record, static_cast<uint16_t>(amount));
        return record;
    }

    static BinaryFont full()
    {
        BinaryFont font;
        // The page name carries its terminating zero byte, which is why the length 11 is given
        // explicitly.
        font.block(1, info())
            .block(2, common())
            .block(3, std::string("glyphs.png\0", 11))
            .block(4, character(65, 0, 0, 10, 12, 1, 2, 11) + character(86, 10, 0, 10, 12, 0, -2, 10) +
                          character(32, 0, 0, 0, 0, 0, 0, 5) + character(70000, 20, 12, 8, 8, 0, 0, 9))
            .block(7, "an unknown block is skipped")
            .block(5, kerning(65, 86, -2) + kerning(86, 65, -1) + kerning(65, 65, 1));
        return font;
    }

private:
    std::string _bytes;
};

} // namespace e2d::test
