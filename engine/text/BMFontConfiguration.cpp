#include "engine/text/BMFontConfiguration.h"

#include "engine/core/ByteOrder.h"
#include "engine/core/Data.h"
#include "engine/core/Log.h"
#include "engine/core/StringUtils.h"
#include "engine/platform/FileUtils.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace e2d {
namespace {

// The largest control file (.fnt) read: a line of text (or 20 bytes) for
// each character and each kerning pair, a few megabytes for the largest
// CJK fonts.
constexpr size_t kMaxControlFileBytes = size_t(16) << 20;

// A text line is handled in a buffer of this size: longer lines keep their
// first kLineBuffer - 1 characters.
constexpr size_t kLineBuffer = 512;
// Longest image name read from a "page" line.
constexpr size_t kMaxPageName = 254;

// Binary blocks.
constexpr size_t kBinaryHeader = 4;
constexpr size_t kBlockHeader = 5;
constexpr uint8_t kBlockInfo = 1;
constexpr uint8_t kBlockCommon = 2;
constexpr uint8_t kBlockPages = 3;
constexpr uint8_t kBlockChars = 4;
constexpr uint8_t kBlockKerning = 5;
constexpr uint32_t kInfoPadding = 7; // top, right, bottom, left at 7 to 10
constexpr uint32_t kCommonSize = 2;  // the line height
constexpr uint32_t kCharRecord = 20;
constexpr uint32_t kKerningRecord = 10;

bool startsWith(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reads the fields of one text line: each key is searched for after the
// previous one and its number read from the text that follows. Once a key is
// missing, it and every later field of the line are left as they were (the
// callers start them at zero). A number that is not there, is not finite or
// does not fit its field reads as 0.
class LineFields {
public:
    explicit LineFields(const std::string& line) : _line(line) {}

    // The text after the next `key`; null when the key (or an earlier one) is missing.
    const char* after(const char* key)
    {
        if (_missing) {
            return nullptr;
        }
        const size_t at = _line.find(key, _cursor);
        if (at == std::string::npos) {
            _missing = true;
            return nullptr;
        }
        _cursor = at + std::strlen(key);
        return _line.c_str() + _cursor;
    }

    // A decimal integer of type T after the key.
    template <typename T>
    void integer(const char* key, T& out)
    {
        if (const char* text = after(key)) {
            out = fitting<T>(text, nullptr);
        }
    }

    // Up to `count` ints after the key, separated by single commas; those not
    // given stay as they were.
    void commaSeparated(const char* key, int* out, int count)
    {
        const char* text = after(key);
        for (int i = 0; text && i < count; ++i) {
            if (i > 0 && *text++ != ',') {
                return;
            }
            const char* end = nullptr;
            out[i] = fitting<int>(text, &end);
            text = end;
        }
    }

    void number(const char* key, float& out)
    {
        if (const char* text = after(key)) {
            const float value = std::strtof(text, nullptr);
            out = std::isfinite(value) ? value : 0.0f;
        }
    }

private:
    // The integer at `text`, or 0 when there is none or it does not fit T;
    // `end` receives where the number stopped.
    template <typename T>
    static T fitting(const char* text, const char** end)
    {
        char* stop = nullptr;
        errno = 0;
        const long long value = std::strtoll(text, &stop, 10);
        if (end) {
            *end = stop;
        }
        if (stop == text || errno != 0 || value < static_cast<long long>(std::numeric_limits<T>::min()) ||
            value > static_cast<long long>(std::numeric_limits<T>::max())) {
            return 0;
        }
        return static_cast<T>(value);
    }

    const std::string& _line;
    size_t _cursor = 0;
    bool _missing = false;
};

} // namespace

BMFontConfiguration::BMFontConfiguration()
{
    _fontDefIndex.max_load_factor(1.0f);
    _kerningDictionary.max_load_factor(1.0f);
}

BMFontConfiguration* BMFontConfiguration::create(const std::string& FNTfile)
{
    auto* configuration = new BMFontConfiguration();
    if (!configuration->initWithFNTfile(FNTfile)) {
        delete configuration;
        return nullptr;
    }
    configuration->autorelease();
    return configuration;
}

bool BMFontConfiguration::initWithFNTfile(const std::string& FNTfile)
{
    _characterSet = parseConfigFile(FNTfile);
    return _characterSet != nullptr;
}

std::string BMFontConfiguration::getDescription() const
{
    return StringUtils::format("<BMFontConfiguration = %08X | Glyphs:%d Kernings:%d | Image = %s>",
                               static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)),
                               static_cast<int>(_fontDefs.size()), static_cast<int>(_kerningDictionary.size()),
                               _atlasName.c_str());
}

const BMFontDef* BMFontConfiguration::getFontDef(uint32_t charID) const
{
    const auto it = _fontDefIndex.find(charID);
    return it == _fontDefIndex.end() ? nullptr : &_fontDefs[it->second];
}

int BMFontConfiguration::getKerningAmount(uint32_t first, uint32_t second) const
{
    const auto it = _kerningDictionary.find(kerningKey(first, second));
    return it == _kerningDictionary.end() ? 0 : it->second;
}

void BMFontConfiguration::addFontDef(const BMFontDef& def)
{
    const auto [it, inserted] = _fontDefIndex.emplace(def.charID, _fontDefs.size());
    if (inserted) {
        _fontDefs.push_back(def);
    } else {
        _fontDefs[it->second] = def;
    }
}

std::unique_ptr<std::set<uint32_t>> BMFontConfiguration::parseConfigFile(const std::string& controlFile)
{
    const Data data = FileUtils::getInstance()->getDataFromFile(controlFile, kMaxControlFileBytes);
    if (data.isNull()) {
        log("BMFontConfiguration: cannot read %s", controlFile.c_str());
        return nullptr;
    }
    const auto* bytes = data.getBytes();
    const auto size = static_cast<size_t>(data.getSize());
    if (size >= 3 && std::memcmp(bytes, "BMF", 3) == 0) {
        return parseBinaryConfigFile(bytes, size, controlFile);
    }
    if (bytes[0] == 0) {
        log("BMFontConfiguration: %s is neither a text nor a binary font file", controlFile.c_str());
        return nullptr;
    }

    auto charSet = std::make_unique<std::set<uint32_t>>();
    const char* text = reinterpret_cast<const char*>(bytes);
    size_t start = 0;
    while (start < size) {
        const void* newline = std::memchr(text + start, '\n', size - start);
        const size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - text) : size;
        std::string line(text + start, std::min(end - start, kLineBuffer - 1));
        // A NUL ends the line, as it would in a C string.
        line.resize(std::strlen(line.c_str()));
        parseTextLine(line, controlFile, *charSet);
        start = end + 1;
    }
    return charSet;
}

void BMFontConfiguration::parseTextLine(const std::string& line, const std::string& controlFile,
                                        std::set<uint32_t>& charSet)
{
    LineFields fields(line);
    if (startsWith(line, "info face")) {
        // Top, right, bottom, left.
        int padding[4] = {};
        fields.commaSeparated("padding=", padding, 4);
        _padding = BMFontPadding{padding[3], padding[0], padding[1], padding[2]};
        return;
    }
    if (startsWith(line, "common lineHeight")) {
        // scaleW, scaleH and pages are not used.
        fields.integer("lineHeight=", _commonHeight);
        return;
    }
    if (startsWith(line, "page id")) {
        // The image named between the first two double quotes; without a
        // name the font has no image and cannot be made.
        const size_t open = line.find('"');
        const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
        if (close == std::string::npos || close == open + 1) {
            log("BMFontConfiguration: %s names no image on its page line", controlFile.c_str());
            _atlasName.clear();
            return;
        }
        const std::string name = line.substr(open + 1, std::min(close - open - 1, kMaxPageName));
        _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(name, controlFile);
        return;
    }
    if (startsWith(line, "chars c")) {
        return;
    }
    if (startsWith(line, "char")) {
        BMFontDef def;
        fields.integer("id=", def.charID);
        fields.number("x=", def.rect.origin.x);
        fields.number("y=", def.rect.origin.y);
        fields.number("width=", def.rect.size.width);
        fields.number("height=", def.rect.size.height);
        fields.integer("xoffset=", def.xOffset);
        fields.integer("yoffset=", def.yOffset);
        fields.integer("xadvance=", def.xAdvance);
        addFontDef(def);
        charSet.insert(def.charID);
        return;
    }
    if (startsWith(line, "kerning first")) {
        int first = 0, second = 0, amount = 0;
        fields.integer("first=", first);
        fields.integer("second=", second);
        fields.integer("amount=", amount);
        _kerningDictionary[kerningKey(static_cast<uint32_t>(first), static_cast<uint32_t>(second))] = amount;
    }
    // Other lines carry nothing read.
}

std::unique_ptr<std::set<uint32_t>> BMFontConfiguration::parseBinaryConfigFile(const unsigned char* data,
                                                                               size_t size,
                                                                               const std::string& controlFile)
{
    auto charSet = std::make_unique<std::set<uint32_t>>();
    // Blocks are read until the data ends; a block cut short by the end of
    // the data ends the reading, and what the blocks before it held is kept.
    size_t offset = kBinaryHeader;
    while (offset < size) {
        if (size - offset < kBlockHeader) {
            log("BMFontConfiguration: %s ends inside a block header; the blocks before it are kept",
                controlFile.c_str());
            break;
        }
        const uint8_t type = data[offset];
        const uint32_t blockSize = readLE32(data + offset + 1);
        if (blockSize > size - offset - kBlockHeader) {
            log("BMFontConfiguration: %s: a block of %u bytes reaches past the end of the file; the blocks before "
                "it are kept",
                controlFile.c_str(), blockSize);
            break;
        }
        const unsigned char* body = data + offset + kBlockHeader;

        // Fields that would lie beyond a block's end are not read: they keep
        // what they held.
        switch (type) {
        case kBlockInfo: {
            int* const padding[] = {&_padding.top, &_padding.right, &_padding.bottom, &_padding.left};
            for (uint32_t i = 0; i < 4 && kInfoPadding + i < blockSize; ++i) {
                *padding[i] = body[kInfoPadding + i];
            }
            break;
        }
        case kBlockCommon:
            if (blockSize >= kCommonSize) {
                _commonHeight = readLE16(body);
            }
            break;
        case kBlockPages: {
            // The first name, ended by a zero byte or by the block.
            const void* zero = std::memchr(body, 0, blockSize);
            const size_t length = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - body) : blockSize;
            const std::string name(reinterpret_cast<const char*>(body), length);
            _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(name, controlFile);
            break;
        }
        case kBlockChars:
            for (uint32_t i = 0; i < blockSize / kCharRecord; ++i) {
                const unsigned char* record = body + i * kCharRecord;
                BMFontDef def;
                def.charID = readLE32(record);
                def.rect = Rect(readLE16(record + 4), readLE16(record + 6), readLE16(record + 8), readLE16(record + 10));
                def.xOffset = static_cast<int16_t>(readLE16(record + 12));
                def.yOffset = static_cast<int16_t>(readLE16(record + 14));
                def.xAdvance = static_cast<int16_t>(readLE16(record + 16));
                addFontDef(def);
                charSet->insert(def.charID);
            }
            break;
        case kBlockKerning:
            for (uint32_t i = 0; i < blockSize / kKerningRecord; ++i) {
                const unsigned char* record = body + i * kKerningRecord;
                const uint32_t first = readLE32(record);
                const uint32_t second = readLE32(record + 4);
                _kerningDictionary[kerningKey(first, second)] = static_cast<int16_t>(readLE16(record + 8));
            }
            break;
        default:
            break; // other blocks are skipped
        }
        offset += kBlockHeader + blockSize;
    }
    return charSet;
}

} // namespace e2d
