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
constexpr uint32_t kInfoSize = 11;   // through the left padding byte at 10
constexpr uint32_t kCommonSize = 2;  // the line height
constexpr uint32_t kCharRecord = 20;
constexpr uint32_t kKerningRecord = 10;

bool startsWith(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reads the fields of one text line: each key is searched for after the
// previous one, and its number must follow it.
class LineFields {
public:
    explicit LineFields(const std::string& line) : _line(line) {}

    // The text after the next `key`; null when the key is missing.
    const char* after(const char* key)
    {
        const size_t at = _line.find(key, _cursor);
        if (at == std::string::npos) {
            return nullptr;
        }
        _cursor = at + std::strlen(key);
        return _line.c_str() + _cursor;
    }

    // A decimal integer of type T after the key, within T's range.
    template <typename T>
    bool integer(const char* key, T& out)
    {
        const char* text = after(key);
        if (!text) {
            return false;
        }
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text, &end, 10);
        if (end == text || errno != 0 || value < std::numeric_limits<T>::min() ||
            value > static_cast<long long>(std::numeric_limits<T>::max())) {
            return false;
        }
        out = static_cast<T>(value);
        return true;
    }

    // `count` ints after the key, separated by single commas.
    bool commaSeparated(const char* key, int* out, int count)
    {
        const char* text = after(key);
        for (int i = 0; text && i < count; ++i) {
            if (i > 0 && *text++ != ',') {
                return false;
            }
            char* end = nullptr;
            errno = 0;
            const long long value = std::strtoll(text, &end, 10);
            if (end == text || errno != 0 || value < std::numeric_limits<int>::min() ||
                value > std::numeric_limits<int>::max()) {
                return false;
            }
            out[i] = static_cast<int>(value);
            text = end;
        }
        return text != nullptr;
    }

    bool number(const char* key, float& out)
    {
        const char* text = after(key);
        if (!text) {
            return false;
        }
        char* end = nullptr;
        out = std::strtof(text, &end);
        return end != text && std::isfinite(out);
    }

private:
    const std::string& _line;
    size_t _cursor = 0;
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
    const Data data = FileUtils::getInstance()->getDataFromFile(controlFile);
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
    int lineNumber = 0;
    while (start < size) {
        const void* newline = std::memchr(text + start, '\n', size - start);
        const size_t end = newline ? static_cast<size_t>(static_cast<const char*>(newline) - text) : size;
        ++lineNumber;
        std::string line(text + start, std::min(end - start, kLineBuffer - 1));
        // A NUL ends the line, as it would in a C string.
        line.resize(std::strlen(line.c_str()));
        if (!parseTextLine(line, controlFile, *charSet)) {
            log("BMFontConfiguration: %s line %d is malformed: %s", controlFile.c_str(), lineNumber, line.c_str());
            return nullptr;
        }
        start = end + 1;
    }
    return charSet;
}

bool BMFontConfiguration::parseTextLine(const std::string& line, const std::string& controlFile,
                                        std::set<uint32_t>& charSet)
{
    LineFields fields(line);
    if (startsWith(line, "info face")) {
        // Top, right, bottom, left.
        int padding[4] = {};
        if (!fields.commaSeparated("padding=", padding, 4)) {
            return false;
        }
        _padding = BMFontPadding{padding[3], padding[0], padding[1], padding[2]};
        return true;
    }
    if (startsWith(line, "common lineHeight")) {
        return fields.integer("lineHeight=", _commonHeight);
    }
    if (startsWith(line, "page id")) {
        const size_t open = line.find('"');
        const size_t close = open == std::string::npos ? std::string::npos : line.find('"', open + 1);
        if (close == std::string::npos || close == open + 1) {
            return false;
        }
        const std::string name = line.substr(open + 1, std::min(close - open - 1, kMaxPageName));
        _atlasName = FileUtils::getInstance()->fullPathFromRelativeFile(name, controlFile);
        return true;
    }
    if (startsWith(line, "chars c")) {
        return true;
    }
    if (startsWith(line, "char")) {
        BMFontDef def;
        if (!fields.integer("id=", def.charID) || !fields.number("x=", def.rect.origin.x) ||
            !fields.number("y=", def.rect.origin.y) || !fields.number("width=", def.rect.size.width) ||
            !fields.number("height=", def.rect.size.height) || !fields.integer("xoffset=", def.xOffset) ||
            !fields.integer("yoffset=", def.yOffset) || !fields.integer("xadvance=", def.xAdvance)) {
            return false;
        }
        addFontDef(def);
        charSet.insert(def.charID);
        return true;
    }
    if (startsWith(line, "kerning first")) {
        int first = 0, second = 0, amount = 0;
        if (!fields.integer("first=", first) || !fields.integer("second=", second) || !fields.integer("amount=", amount)) {
            return false;
        }
        _kerningDictionary[kerningKey(static_cast<uint32_t>(first), static_cast<uint32_t>(second))] = amount;
        return true;
    }
    return true; // other lines carry nothing read
}

std::unique_ptr<std::set<uint32_t>> BMFontConfiguration::parseBinaryConfigFile(const unsigned char* data,
                                                                               size_t size,
                                                                               const std::string& controlFile)
{
    auto charSet = std::make_unique<std::set<uint32_t>>();
    auto refuse = [&](const char* why) -> std::unique_ptr<std::set<uint32_t>> {
        log("BMFontConfiguration: %s: %s", controlFile.c_str(), why);
        return nullptr;
    };
    if (size < kBinaryHeader) {
        return refuse("the binary header is cut short");
    }

    size_t offset = kBinaryHeader;
    while (offset < size) {
        if (size - offset < kBlockHeader) {
            return refuse("a block header is cut short");
        }
        const uint8_t type = data[offset];
        const uint32_t blockSize = readLE32(data + offset + 1);
        if (blockSize > size - offset - kBlockHeader) {
            return refuse("a block reaches past the end of the file");
        }
        const unsigned char* body = data + offset + kBlockHeader;

        switch (type) {
        case kBlockInfo:
            if (blockSize < kInfoSize) {
                return refuse("the info block is too small");
            }
            _padding = BMFontPadding{body[10], body[7], body[8], body[9]};
            break;
        case kBlockCommon:
            if (blockSize < kCommonSize) {
                return refuse("the common block is too small");
            }
            _commonHeight = readLE16(body);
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
