#pragma once
// BMFontConfiguration: a parsed bitmap-font description (.fnt), in the text
// form or the binary "BMF" form of the AngelCode layout: the character
// rectangles in the font's image, the line height, the padding, the image's
// path and the kerning pairs. FNTConfigLoadFile keeps one configuration per
// file in a process-wide cache (FontFNT::purgeCachedData empties it).
//
// Fonts come from many exporting tools, so a description is read as far as
// it goes: a text line that lacks a key keeps the fields before it and leaves
// the rest at zero, a number that cannot be read (or does not fit its field)
// reads as 0, and a binary file that ends inside a block keeps the blocks
// before it (with a log line). Nothing is read beyond the file or beyond a
// block's own bytes.
//
// Reference counted; main thread only.

#include "engine/core/Geometry.h"
#include "engine/core/Ref.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace e2d {

// One character of a bitmap font.
struct BMFontDef {
    uint32_t charID = 0;
    // Where the character lies in the image, pixels.
    Rect rect;
    // Pixels.
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t xAdvance = 0;
};

// Pixels; read from the file, not used in layout.
struct BMFontPadding {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class BMFontConfiguration : public Ref {
public:
    // Autoreleased configuration of the file; null when it cannot be read
    // or parsed.
    static BMFontConfiguration* create(const std::string& FNTfile);

    // Reads the file and parses either form; the character set (possibly
    // empty), or null (with a log line) when the file is missing, empty or
    // starts with a zero byte.
    std::unique_ptr<std::set<uint32_t>> parseConfigFile(const std::string& controlFile);
    // Parses the binary form (`size` bytes from the "BMF" header on);
    // `controlFile` locates the image. Never null: reading stops at a block
    // the data cuts short.
    std::unique_ptr<std::set<uint32_t>> parseBinaryConfigFile(const unsigned char* data, size_t size,
                                                               const std::string& controlFile);

    // Characters in the order of the file (a repeated id keeps its first place).
    const std::vector<BMFontDef>& getFontDefs() const { return _fontDefs; }
    // The character of that id, or null.
    const BMFontDef* getFontDef(uint32_t charID) const;
    // Line height, pixels.
    int getCommonHeight() const { return _commonHeight; }
    const BMFontPadding& getPadding() const { return _padding; }
    // Full path of the image.
    const std::string& getAtlasName() const { return _atlasName; }
    // Ids defined; null when parsing failed.
    const std::set<uint32_t>* getCharacterSet() const { return _characterSet.get(); }

    // Kerning of the pair (pixels); 0 when the pair has none. The key keeps
    // the low 16 bits of `first` and of `second`.
    int getKerningAmount(uint32_t first, uint32_t second) const;
    size_t getKerningCount() const { return _kerningDictionary.size(); }

    // "<BMFontConfiguration = %08X | Glyphs:%d Kernings:%d | Image = %s>"
    std::string getDescription() const;

private:
    BMFontConfiguration();
    bool initWithFNTfile(const std::string& FNTfile);

    // Stores a character, replacing an older one of the same id in place.
    void addFontDef(const BMFontDef& def);
    static uint32_t kerningKey(uint32_t first, uint32_t second) { return (first << 16) | (second & 0xFFFF); }

    // One line of the text form.
    void parseTextLine(const std::string& line, const std::string& controlFile, std::set<uint32_t>& charSet);

    std::vector<BMFontDef> _fontDefs;
    std::unordered_map<uint32_t, size_t> _fontDefIndex;
    int _commonHeight = 0;
    BMFontPadding _padding;
    std::string _atlasName;
    std::unordered_map<uint32_t, int> _kerningDictionary;
    std::unique_ptr<std::set<uint32_t>> _characterSet;
};

} // namespace e2d
