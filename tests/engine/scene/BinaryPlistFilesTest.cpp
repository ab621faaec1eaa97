// Property-list files saved in the binary form: the sample game's and the
// tests' particle files, and sprite sheets of every format, converted to
// "bplist00" and read through the particle reader and the sprite-frame cache,
// give what the XML files give; a damaged binary file creates nothing.

#include "tests/engine/scene/DrawFixture.h"

#include "engine/scene/ParticleSystemQuad.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "tests/support/BinaryPlistWriter.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/ValueDiff.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace e2d::test {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const BinaryPlistWriter::Bytes& bytes)
{
    // Truncation matters here: binaryCopy first copies the XML list to this same path. Without it,
    // a binary form shorter than the XML would keep the XML file's leftover tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Every .plist under the folders, in a stable order.
std::vector<fs::path> plistsUnder(const std::vector<fs::path>& folders)
{
    std::vector<fs::path> found;
    for (const fs::path& folder : folders) {
        // Each folder is walked through all its subfolders. A folder that does not exist makes the
        // iterator throw, which fails the test instead of finding nothing.
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file() && entry.path().extension() == ".plist") {
                found.push_back(entry.path());
            }
        }
    }
    // The directory walk has no set order, so sorting keeps the order in which files are checked,
    // and so the failure traces, the same on every file system.
    std::sort(found.begin(), found.end());
    return found;
}

// A copy of the folder holding `xml` (with what lies beside it: textures)
// in which the list itself is binary. Answers the copy's path.
fs::path binaryCopy(const fs::path& xml, const fs::path& into)
{
    // Only the last folder name is kept. For example, samples/Particles/sparks.plist becomes
    // <into>/Particles/sparks.plist; the damaged-file test relies on this when it writes
    // "Particles/sparks.plist".
    const fs::path folder = into / xml.parent_path().filename();
    fs::create_directories(folder);
    // The whole folder is copied, not just the list, so textures named by the list load beside the
    // copy as they do beside the original. overwrite_existing lets a later list from the same
    // folder copy it again without an error.
    fs::copy(xml.parent_path(), folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path copy = folder / xml.filename();
    // The XML just copied is replaced in place by its binary conversion, so the copy differs from
    // the original only in encoding.
    writeFile(copy, BinaryPlistWriter::fromXml(readFile(xml)));
    return copy;
}

std::string describe(const Color4F& c)
{
    std::ostringstream out;
    // Nine significant digits are enough to tell any two floats apart, so a one-ulp difference
    // between the XML and binary readings shows up instead of being rounded away.
    out << std::setprecision(9) << c.r << ',' << c.g << ',' << c.b << ',' << c.a;
    return out.str();
}

// Everything the particle reader takes from a file.
std::string describe(const ParticleSystemQuad* p)
{
    // A failed load gives this fixed text, so comparing two descriptions also catches the case
    // where one form loads and the other does not.
    if (!p) {
        return "no system";
    }
    std::ostringstream out;
    out << std::setprecision(9) << "total " << p->getTotalParticles() << " mode "
        << static_cast<int>(p->getEmitterMode()) << " duration " << p->getDuration() << " life " << p->getLife()
        << '~' << p->getLifeVar() << " angle " << p->getAngle() << '~' << p->getAngleVar() << " size "
        << p->getStartSize() << '~' << p->getStartSizeVar() << ".." << p->getEndSize() << '~'
        << p->getEndSizeVar() << " spin " << p->getStartSpin() << '~' << p->getStartSpinVar() << ".."
        << p->getEndSpin() << '~' << p->getEndSpinVar() << " colour " << describe(p->getStartColor()) << '~'
        << describe(p->getStartColorVar()) << ".." << describe(p->getEndColor()) << '~'
        << describe(p->getEndColorVar()) << " position " << p->getPosition().x << ',' << p->getPosition().y
        << '~' << p->getPosVar().x << ',' << p->getPosVar().y << " rate " << p->getEmissionRate() << " flip "
        << p->getYCoordFlipped() << " blend " << p->getBlendFunc().src << ',' << p->getBlendFunc().dst
        << " config \"" << p->getConfigName() << '"';
    // Only the fields of the system's own emitter mode are described; the other mode's getters are
    // never called.
    if (p->getEmitterMode() == ParticleSystem::Mode::GRAVITY) {
        out << " gravity " << p->getGravity().x << ',' << p->getGravity().y << " speed " << p->getSpeed() << '~'
            << p->getSpeedVar() << " radial " << p->getRadialAccel() << '~' << p->getRadialAccelVar()
            << " tangential " << p->getTangentialAccel() << '~' << p->getTangentialAccelVar() << " along "
            << p->getRotationIsDir();
    } else {
        out << " radius " << p->getStartRadius() << '~' << p->getStartRadiusVar() << ".." << p->getEndRadius()
            << '~' << p->getEndRadiusVar() << " turn " << p->getRotatePerSecond() << '~'
            << p->getRotatePerSecondVar();
    }
    if (const Texture2D* texture = p->getTexture()) {
        out << " texture " << texture->getPixelsWide() << 'x' << texture->getPixelsHigh() << " premultiplied "
            << texture->hasPremultipliedAlpha();
    } else {
        out << " no texture";
    }
    return out.str();
}

// The frames a sheet added to the cache, by name, and its aliases.
std::string describeFrames(SpriteFrameCache* cache, const ValueMap& sheet)
{
    std::vector<std::string> names;
    // Frame names come from the XML sheet, so both caches are asked for the same names. Aliases
    // are added so that alias lookups are compared too.
    for (const auto& [name, entry] : sheet.at("frames").asValueMap()) {
        names.push_back(name);
        const auto aliases = entry.asValueMap().find("aliases");
        if (aliases != entry.asValueMap().end()) {
            for (const Value& alias : aliases->second.asValueVector()) {
                names.push_back(alias.asString());
            }
        }
    }
    // Sorting makes the text independent of the map's iteration order.
    std::sort(names.begin(), names.end());
    std::ostringstream out;
    out << std::setprecision(9);
    for (const std::string& name : names) {
        out << name << ": ";
        SpriteFrame* frame = cache->getSpriteFrameByName(name);
        // A missing frame is written as "none" rather than skipped; expectSameFrames rejects any
        // "none" in the XML result.
        if (!frame) {
            out << "none\n";
            continue;
        }
        const Rect& r = frame->getRectInPixels();
        out << r.origin.x << ',' << r.origin.y << ' ' << r.size.width << 'x' << r.size.height << " rotated "
            << frame->isRotated() << " offset " << frame->getOffsetInPixels().x << ','
            << frame->getOffsetInPixels().y << " original " << frame->getOriginalSizeInPixels().width << 'x'
            << frame->getOriginalSizeInPixels().height << " texture " << (frame->getTexture() != nullptr) << '\n';
    }
    return out.str();
}

// Builds a minimal sheet whose metadata holds the given format number and names atlas.png as its
// texture. It also carries a date entry, so that value type goes through the conversion too.
std::string sheetXml(int format, const std::string& frames)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>" +
           frames + "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
           "</integer><key>textureFileName</key><string>atlas.png</string><key>created</key>"
           "<date>2020-01-01T00:00:00Z</date></dict></dict></plist>\n";
}

class BinaryPlistFilesTest : public DrawFixture {
protected:
    // Loads `xml` and its binary copy through the particle reader.
    void expectSameParticles(const fs::path& xml, const fs::path& binary)
    {
        ParticleSystemQuad* fromXml = ParticleSystemQuad::create(xml.string());
        ParticleSystemQuad* fromBinary = ParticleSystemQuad::create(binary.string());
        // The descriptions are compared rather than just success, so a mismatch prints every field
        // that differs.
        EXPECT_EQ(describe(fromBinary), describe(fromXml));
        EXPECT_EQ(fromXml != nullptr, fromBinary != nullptr);
    }

    // Loads `xml` and then its binary copy into a fresh sprite-frame cache.
    void expectSameFrames(const fs::path& xml, const fs::path& binary)
    {
        // The sheet is read once from the XML and used for both descriptions, so frames lost in
        // the binary file show up as "none" entries rather than a shorter list.
        const ValueMap sheet = FileUtils::getInstance()->getValueMapFromFile(xml.string());
        // Each load starts from a new, empty cache, so every frame found after a load can only
        // have come from that file, and the second file is not treated as already loaded.
        SpriteFrameCache::destroyInstance();
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(xml.string());
        const std::string fromXml = describeFrames(SpriteFrameCache::getInstance(), sheet);
        SpriteFrameCache::destroyInstance();
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(binary.string());
        // This is checked before the cache is destroyed below, which would forget the file.
        EXPECT_TRUE(SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(binary.string()));
        const std::string fromBinary = describeFrames(SpriteFrameCache::getInstance(), sheet);
        // Destroyed again so the next file or test starts with no frames.
        SpriteFrameCache::destroyInstance();
        EXPECT_EQ(fromBinary, fromXml);
        // This stops the test from passing when both forms agree only because frames are missing
        // from both.
        EXPECT_EQ(fromXml.find("none"), std::string::npos) << fromXml;
    }

    TempDir dir;
};

TEST_F(BinaryPlistFilesTest, TheSampleGamesAndTheTestsPlistsReadTheSameInBinary)
{
    // Lists are found in the source tree itself, so a newly added list is checked without being
    // named here.
    const std::vector<fs::path> plists = plistsUnder(
        {fs::path(E2D_SOURCE_DIR) / "samples", fs::path(E2D_SOURCE_DIR) / "tests/engine/scene/data/particles"});
    ASSERT_FALSE(plists.empty());
    int particleFiles = 0;
    for (const fs::path& xml : plists) {
        SCOPED_TRACE(xml.string());
        const fs::path binary = binaryCopy(xml, dir.path());
        // A binary property list has an 8-byte header and a 32-byte trailer, so any size above 40
        // means at least one object byte was written.
        ASSERT_GT(fs::file_size(binary), 40u);
        EXPECT_EQ(readFile(binary).compare(0, 8, "bplist00"), 0);

        FileUtils* files = FileUtils::getInstance();
        const ValueMap fromXml = files->getValueMapFromFile(xml.string());
        // The generic reader must give the same value tree for both forms before the particle and
        // sprite-frame readers are compared.
        EXPECT_EQ(valueDiff(Value(files->getValueMapFromFile(binary.string())), Value(fromXml)), "");
        // A maxParticles key marks a particle file. Particle files are counted so the final check
        // can tell that discovery really found them.
        if (fromXml.count("maxParticles")) {
            ++particleFiles;
            expectSameParticles(xml, binary);
        }
        // This check is separate from the one above, so a file with both keys goes through both
        // readers.
        if (fromXml.count("frames")) {
            expectSameFrames(xml, binary);
        }
    }
    // A minimum count guards against a changed folder layout leaving this test checking nothing.
    EXPECT_GE(particleFiles, 3) << "the sample game's sparks and the tests' particle files";
}

TEST_F(BinaryPlistFilesTest, SpriteSheetsOfEveryFormatReadTheSameInBinary)
{
    // 16 × 16 opaque white pixels saved as the atlas.png that sheetXml names, so the loaded frames
    // have a texture and describeFrames reports it as present.
    std::vector<uint8_t> rgba(16 * 16 * 4, 255);
    fs::create_directories(dir.file("sheets"));
    ASSERT_TRUE(writePng(dir.file("sheets/atlas.png"), rgba.data(), 16, 16));
    // One sheet for each format 0 to 3, each using that format's own keys. Between them they
    // include negative and mixed real or integer numbers, a rotated frame and aliases, so the
    // binary encoding of each is exercised.
    const std::string sheets[] = {
        sheetXml(0, "<key>a.png</key><dict><key>x</key><real>1</real><key>y</key><integer>2</integer>"
                    "<key>width</key><integer>8</integer><key>height</key><integer>4</integer><key>offsetX</key>"
                    "<real>0.5</real><key>offsetY</key><real>-1</real><key>originalWidth</key><integer>-10</integer>"
                    "<key>originalHeight</key><integer>6</integer></dict>"),
        sheetXml(1, "<key>b.png</key><dict><key>frame</key><string>{{0,0},{16,8}}</string><key>offset</key>"
                    "<string>{1,-1}</string><key>sourceSize</key><string>{18,10}</string></dict>"),
        sheetXml(2, "<key>c.png</key><dict><key>frame</key><string>{{2,3},{5,7}}</string><key>rotated</key><true/>"
                    "<key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{5,7}</string></dict>"
                    "<key>\xC3\xA9t\xC3\xA9.png</key><dict><key>frame</key><string>{{0,0},{2,2}}</string>"
                    "<key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{2,2}</string></dict>"),
        sheetXml(3, "<key>d.png</key><dict><key>textureRect</key><string>{{4,4},{12,12}}</string><key>spriteSize"
                    "</key><string>{12,12}</string><key>textureRotated</key><false/><key>spriteOffset</key>"
                    "<string>{-2,2}</string><key>spriteSourceSize</key><string>{16,16}</string><key>aliases</key>"
                    "<array><string>d-alias</string><string>d2</string></array></dict>"),
    };
    // The loop index is the format number and also the index into sheets.
    for (int format = 0; format < 4; ++format) {
        SCOPED_TRACE("format " + std::to_string(format));
        const std::string name = "sheets/sheet" + std::to_string(format) + ".plist";
        ASSERT_TRUE(dir.write(name, sheets[format]));
        // Every binary copy lands in binary/sheets, because binaryCopy keeps only the parent
        // folder's name. Each sheet has its own file name, so the copies do not clash.
        const fs::path binary = binaryCopy(dir.file(name), dir.file("binary"));
        expectSameFrames(dir.file(name), binary);
    }
}

TEST_F(BinaryPlistFilesTest, ADamagedBinaryParticleFileCreatesNothingAndSaysWhichFile)
{
    const fs::path sparks = fs::path(E2D_SOURCE_DIR) / "samples/Particles/sparks.plist";
    // The copy is <dir>/Particles/sparks.plist, the same file that is overwritten with the damaged
    // bytes below.
    const fs::path binary = binaryCopy(sparks, dir.path());
    std::string bytes = readFile(binary);
    bytes[bytes.size() - 25] = 0; // no reference size
    ASSERT_TRUE(dir.write("Particles/sparks.plist", bytes));
    LogCapture log;
    EXPECT_EQ(ParticleSystemQuad::create(binary.string()), nullptr);
    // The message must begin with the failing file's path, so the log says which file was damaged.
    EXPECT_TRUE(log.contains(binary.string() + " is not a property list (binary property list: "));
}

} // namespace
} // namespace e2d::test
