// Writes the seed corpora of the fuzz targets: small, valid files of each
// kind, made by the same fixture code the reader tests use, plus the
// bundled sample files. scripts/make-fuzz-seeds runs it into
// tests/fuzz/corpus/<target>/ (the seeds are kept in the repository, so the
// replay tests and the fuzzers start from the same inputs).
//
//   fuzz_make_seeds <corpus folder> <repository root>

#include "engine/core/ZipUtils.h"
#include "engine/editor/CsbSceneFile.h"
#include "engine/editor/GameMapReader.h"
#include "engine/editor/NodeReader.h"
#include "engine/editor/ParticleReader.h"
#include "engine/editor/ProjectNodeReader.h"
#include "engine/editor/SingleNodeReader.h"
#include "engine/editor/SpriteReader.h"
#include "host/video/ClipWriter.h"
#include "tests/engine/editor/ArmatureFixture.h"
#include "tests/engine/editor/CsbTreeWriter.h"
#include "tests/engine/platform/ImageFixtures.h"
#include "tests/engine/text/BMFontFiles.h"
#include "tests/host/skeleton/SkeletonKitFixture.h"
#include "tests/support/BinaryPlistWriter.h"
#include "tests/support/TmxData.h"

#include <minizip/zip.h>
#include <png.h>
#include <rapidjson/document.h>
#include <sndfile.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using e2d::test::Bytes;

namespace {

// The corpus root, set from the first argument before any seed is written; each put lays out
// <root>/<target>/<name>.
fs::path g_corpus;

// Creates the target's folder on demand and truncates an existing file, so rerunning rewrites each
// seed in place.
void put(const std::string& target, const std::string& name, const Bytes& bytes)
{
    fs::create_directories(g_corpus / target);
    std::ofstream out(g_corpus / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// For seeds that differ from one writing to the next (an Ogg stream's serial
// number is random): written only when missing.
void putOnce(const std::string& target, const std::string& name, const Bytes& bytes)
{
    // The bytes are still produced on every run, because the caller evaluates its arguments before
    // this check.
    if (!fs::exists(g_corpus / target / name)) {
        put(target, name, bytes);
    }
}

void put(const std::string& target, const std::string& name, const std::string& text)
{
    put(target, name, Bytes(text.begin(), text.end()));
}

Bytes readFile(const fs::path& path)
{
    // A file that cannot be opened yields no bytes.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// A w x h gradient, RGBA.
Bytes gradient(int w, int h, int channels = 4)
{
    // Row by row with channels interleaved, w*h*channels bytes in all. Each value wraps at 256: x
    // 3, y 2, channel 3 gives 120 + 40 + 180 = 340, stored as 84.
    Bytes pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                pixels.push_back(static_cast<uint8_t>(x * 40 + y * 20 + c * 60));
            }
        }
    }
    return pixels;
}

// A zip archive of the entries (name, bytes), stored or deflated, made through
// a file in `folder`.
Bytes zipOf(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate, const fs::path& folder)
{
    // Every call reuses the same file name in folder and deletes the file after reading it back.
    const fs::path path = folder / "seed.zip";
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        // Deflate at the default level, or method and level 0 for a stored entry; the zip_fileinfo
        // is zeroed, so each entry carries a zero time.
        zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, deflate ? Z_DEFLATED : 0,
                            deflate ? Z_DEFAULT_COMPRESSION : 0);
        // An entry with no bytes, such as "Scripts/", is written with no data.
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    Bytes answer = readFile(path);
    fs::remove(path);
    return answer;
}

Bytes e2zEnciphered(const Bytes& plain)
{
    // Wraps the plain bytes, overwrites the container's byte at index 3 with 'p', then runs
    // cipherE2ZPayload over the whole container in place.
    Bytes container = e2d::test::e2zWrap(plain);
    container[3] = 'p';
    e2d::ZipUtils::cipherE2ZPayload(container.data(), static_cast<ssize_t>(container.size()));
    return container;
}

// <Node class="..."> elements nest through <Children>; each becomes a node tree.
struct SceneBuilder {
    // One builder serves the whole tree, so every node's offsets live in the same buffer.
    flatbuffers::FlatBufferBuilder fb;
    // Any class it does not list falls back to the plain node reader.
    editor::NodeReaderProtocol* readerFor(const std::string& classname)
    {
        if (classname == "Sprite") return editor::SpriteReader::getInstance();
        if (classname == "Particle") return editor::ParticleReader::getInstance();
        if (classname == "GameMap") return editor::GameMapReader::getInstance();
        if (classname == "SingleNode") return editor::SingleNodeReader::getInstance();
        if (classname == "ProjectNode") return editor::ProjectNodeReader::getInstance();
        return editor::NodeReader::getInstance();
    }
    flatbuffers::Offset<editor::CsbNodeTree> tree(const tinyxml2::XMLElement* element)
    {
        // An element without ctype counts as a plain Node.
        const std::string classname = element->Attribute("ctype") ? element->Attribute("ctype") : "Node";
        std::vector<flatbuffers::Offset<editor::CsbNodeTree>> children;
        // Children are built before their parent, since a FlatBuffers table can only refer to
        // objects that were finished before it was started.
        if (const tinyxml2::XMLElement* list = element->FirstChildElement("Children")) {
            for (const tinyxml2::XMLElement* child = list->FirstChildElement(); child;
                 child = child->NextSiblingElement()) {
                children.push_back(tree(child));
            }
        }
        // The reader's options offset is rewrapped as the generic options type that the tree
        // record holds.
        auto options = readerFor(classname)->createOptionsWithFlatBuffers(element, &fb);
        auto wrapper = editor::CreateCsbNodeTreeOptions(fb, flatbuffers::Offset<editor::CsbAnyOptions>(options.o));
        return editor::CreateCsbNodeTree(fb, fb.CreateString(classname), fb.CreateVector(children), wrapper);
    }
};

// The scene of the XML tree; `addAction` may add an action record and
// animation infos to the root.
template <class AddAction>
std::vector<uint8_t> sceneOf(const char* xml, AddAction addAction)
{
    SceneBuilder builder;
    tinyxml2::XMLDocument document;
    document.Parse(xml);
    auto root = builder.tree(document.RootElement());
    // addAction builds on the same builder after the tree, so its offsets point into the same
    // buffer.
    auto extra = addAction(builder.fb);
    editor::CsbRootBuilder rootBuilder(builder.fb);
    rootBuilder.add_nodeTree(root);
    // A null offset from addAction leaves that field out of the root.
    if (!extra.first.IsNull()) {
        rootBuilder.add_action(extra.first);
    }
    if (!extra.second.IsNull()) {
        rootBuilder.add_animationList(extra.second);
    }
    builder.fb.Finish(rootBuilder.Finish());
    const uint8_t* bytes = builder.fb.GetBufferPointer();
    std::vector<uint8_t> scene(bytes, bytes + builder.fb.GetSize());
    // A seed that fails verification ends the program with status 1, so no unverified scene is
    // written.
    if (!editor::getVerifiedCsbRoot(scene.data(), scene.size(), "seed")) {
        std::cerr << "a scene seed does not verify\n";
        std::exit(1);
    }
    return scene;
}

using ActionParts = std::pair<flatbuffers::Offset<editor::CsbAction>,
                              flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<editor::CsbAnimationInfo>>>>;

// A scene with neither an action record nor an animation list.
std::vector<uint8_t> sceneOf(const char* xml)
{
    return sceneOf(xml, [](flatbuffers::FlatBufferBuilder&) { return ActionParts(); });
}

// A timeline of every property, on the tags 1 to 3, with animation infos.
ActionParts everyTimeline(flatbuffers::FlatBufferBuilder& b, int duration)
{
    using namespace editor;
    using Frame = flatbuffers::Offset<CsbTimelineFrame>;
    std::vector<flatbuffers::Offset<CsbTimeline>> timelines;
    // Each timeline pairs a property name with the node tag it drives and its frames.
    auto add = [&](const char* property, int tag, const std::vector<Frame>& frames) {
        timelines.push_back(CreateCsbTimeline(b, b.CreateString(property), tag, b.CreateVector(frames)));
    };
    // Slot 0 passes the pair frame as the first frame argument of CreateCsbTimelineFrame, and any
    // other slot as the second. Position below uses slot 0; Scale, RotationSkew and AnchorPoint
    // use slot 1.
    auto pair = [&](int slot, int index, float x, float y) {
        const CsbVec2 value(x, y);
        auto frame = CreateCsbPairFrame(b, index, true, &value);
        return slot == 0 ? CreateCsbTimelineFrame(b, frame) : CreateCsbTimelineFrame(b, 0, frame);
    };
    // With duration 30 the frames sit at 0, 10 and 30; the no-tree seed's duration 0 gives 0, 10
    // and 0.
    add("Position", 1, {pair(0, 0, 0, 0), pair(0, 10, 20, -5), pair(0, duration, 3, 3)});
    // Scale's second frame lands at duration / 2: 15 for 30, and 0 for 0.
    add("Scale", 1, {pair(1, 0, 1, 1), pair(1, duration / 2, 2, 0.5f)});
    add("RotationSkew", 2, {pair(1, 0, 0, 0), pair(1, 15, 90, 45)});
    add("AnchorPoint", 2, {pair(1, 0, 0.5f, 0.5f), pair(1, 5, 0, 1)});
    const CsbColor white(255, 255, 255, 255), red(128, 255, 0, 0);
    // Each further frame kind goes one argument later in CreateCsbTimelineFrame, with zeros for
    // the kinds before it.
    add("CColor", 3, {CreateCsbTimelineFrame(b, 0, 0, CreateCsbColorFrame(b, 0, true, &white)),
                      CreateCsbTimelineFrame(b, 0, 0, CreateCsbColorFrame(b, 12, true, &red))});
    // Two texture frames, the second naming a file inside a sheet, with another resource type.
    add("FileData", 3,
        {CreateCsbTimelineFrame(b, 0, 0, 0,
                                CreateCsbTextureFrame(b, 0, false,
                                                      CreateCsbResourceData(b, b.CreateString("hero.png"),
                                                                            b.CreateString(""), 0))),
         CreateCsbTimelineFrame(b, 0, 0, 0,
                                CreateCsbTextureFrame(b, 8, false,
                                                      CreateCsbResourceData(b, b.CreateString("walk/1.png"),
                                                                            b.CreateString("sheet.plist"), 1)))});
    // A single event frame, at index 4, named "hit".
    add("FrameEvent", 1, {CreateCsbTimelineFrame(b, 0, 0, 0, 0, CreateCsbEventFrame(b, 4, false, b.CreateString("hit")))});
    add("Alpha", 2, {CreateCsbTimelineFrame(b, 0, 0, 0, 0, 0, CreateCsbIntFrame(b, 0, true, 255)),
                     CreateCsbTimelineFrame(b, 0, 0, 0, 0, 0, CreateCsbIntFrame(b, 20, true, 16))});
    add("ZOrder", 3, {CreateCsbTimelineFrame(b, 0, 0, 0, 0, 0, CreateCsbIntFrame(b, 3, false, 5))});
    add("VisibleForFrame", 1, {CreateCsbTimelineFrame(b, 0, 0, 0, 0, 0, 0, CreateCsbBoolFrame(b, 0, false, true)),
                               CreateCsbTimelineFrame(b, 0, 0, 0, 0, 0, 0, CreateCsbBoolFrame(b, 7, false, false))});
    // Two inner-action frames, one with a name and one with an empty name.
    add("ActionValue", 2,
        {CreateCsbTimelineFrame(b, 0, 0, 0, 0, 0, 0, 0,
                                CreateCsbInnerActionFrame(b, 0, false, 0, b.CreateString("walk"), 0)),
         CreateCsbTimelineFrame(b, 0, 0, 0, 0, 0, 0, 0,
                                CreateCsbInnerActionFrame(b, 9, false, 2, b.CreateString(""), 4))});
    auto action = CreateCsbAction(b, duration, 1.0f, b.CreateVector(timelines));
    // The two infos split the action in halves: for duration 30, "walk" spans 0 … 15 and "rest"
    // spans 15 … 30.
    std::vector<flatbuffers::Offset<CsbAnimationInfo>> infos = {
        CreateCsbAnimationInfo(b, b.CreateString("walk"), 0, duration / 2),
        CreateCsbAnimationInfo(b, b.CreateString("rest"), duration / 2, duration)};
    return ActionParts(action, b.CreateVector(infos));
}

// A sound written by libsndfile through a file in `folder` (noise, or silence).
Bytes soundOf(int format, int channels, int rate, int frames, const fs::path& folder, bool silent = false)
{
    // A fixed file name in folder is written, read back and removed, as in zipOf; a format
    // libsndfile cannot write ends the program.
    const fs::path path = folder / "seed.sound";
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::cerr << "libsndfile cannot write format " << std::hex << format << "\n";
        std::exit(1);
    }
    // No peak chunk: it holds the time of writing.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // frames × channels interleaved shorts, so 64 stereo frames make 128 samples.
    std::vector<short> samples(static_cast<size_t>(frames * channels));
    for (size_t i = 0; i < samples.size(); ++i) {
        // A fixed integer pattern of i, so the same arguments always write the same samples.
        samples[i] = silent ? 0 : static_cast<short>((i * 2654435761u) >> 17);
    }
    sf_writef_short(file, samples.data(), frames);
    sf_close(file);
    Bytes answer = readFile(path);
    fs::remove(path);
    return answer;
}

// One of each XML property-list value kind, including a dictionary nested in an array; also fed to
// the binary plist writer and to the sax corpus.
const char* const kPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>name</key><string>seed</string>
  <key>count</key><integer>42</integer>
  <key>ratio</key><real>0.5</real>
  <key>on</key><true/>
  <key>off</key><false/>
  <key>list</key><array><integer>1</integer><string>two</string><dict><key>k</key><string>v</string></dict></array>
  <key>blob</key><data>AAEC</data>
  <key>when</key><date>2020-01-01T00:00:00Z</date>
</dict>
</plist>
)";

// An editor export whose widget tree's children list also holds null and false, entries that are
// not objects.
const char* const kJson = R"({"classname": "Panel", "name": "root", "version": "1.6",
  "textures": ["a.plist", "b.plist"], "widgetTree": {"classname": "Button",
  "options": {"x": 10, "y": -2.5, "width": 100, "height": 40, "visible": true, "tag": 7,
  "colorR": 255, "fileNameData": {"path": "button.png", "resourceType": 0}},
  "children": [{"classname": "Label", "options": {"text": "hi", "fontSize": 12}, "children": []}, null, false]}})";

} // namespace

// A clip of six small pictures (colours that change) written by FFmpeg's
// encoders through a file in `folder`, with a two-channel tone when asked;
// the container follows `name`'s extension.
Bytes movieOf(const std::string& name, host::video::ClipOptions::Codec codec, bool sound, const fs::path& folder)
{
    // 32 × 16 pixels, six frames at 8 per second, with a key frame every third frame.
    host::video::ClipOptions options;
    options.width = 32;
    options.height = 16;
    options.framesPerSecond = 8;
    options.frames = 6;
    options.keyInterval = 3;
    options.codec = codec;
    // Red rises and blue falls by 40 per frame, and green is the pixel index times 3, wrapped to a
    // byte: frame 2 has red 80 and blue 175.
    options.paint = [](int index, uint8_t* rgba) {
        for (int p = 0; p < 32 * 16; ++p) {
            rgba[p * 4] = static_cast<uint8_t>(index * 40);
            rgba[p * 4 + 1] = static_cast<uint8_t>(p * 3);
            rgba[p * 4 + 2] = static_cast<uint8_t>(255 - index * 40);
            rgba[p * 4 + 3] = 255;
        }
    };
    if (sound) {
        options.channels = 2;
        options.sound = [](double t, int channel) {
            // Channel 0 at 440 Hz and channel 1 at 550 Hz, both at amplitude 0.3.
            return static_cast<float>(0.3 * std::sin(2 * M_PI * (440 + 110 * channel) * t));
        };
    }
    const fs::path path = folder / name;
    std::string why;
    if (!host::video::writeClip(path.string(), options, &why)) {
        std::cerr << "cannot write the clip " << name << ": " << why << "\n";
        std::exit(1);
    }
    // The clip file stays in folder until main removes the whole scratch folder.
    return readFile(path);
}

int main(int argc, char** argv)
{
    // With the wrong argument count, prints the usage line and returns status 2.
    if (argc != 3) {
        std::cerr << "usage: fuzz_make_seeds <corpus folder> <repository root>\n";
        return 2;
    }
    g_corpus = argv[1];
    const fs::path repo = argv[2];
    char scratchPattern[] = "/tmp/e2d-seeds-XXXXXX";
    // One scratch folder under /tmp for every seed that has to pass through a file; it is removed
    // at the end.
    const fs::path scratch = mkdtemp(scratchPattern);
    using namespace e2d::test;

    // base64
    put("base64", "text", std::string("aGVsbG8sIHdvcmxkIQ=="));
    // This seed breaks its text with both "\n" and "\r\n"; the next one has no "=" padding.
    put("base64", "lines", std::string("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8g\nISIjJCUmJygpKissLS4v\r\nMA=="));
    put("base64", "unpadded", std::string("YWJjZA"));

    // zip_utils
    const std::string text = "the quick brown fox jumps over the lazy dog, again and again and again";
    // The same text compressed as zlib and as gzip, then wrapped as e2z in a plain and an
    // enciphered form.
    put("zip_utils", "zlib", compressed(text, false));
    put("zip_utils", "gzip", compressed(text, true));
    put("zip_utils", "e2z", e2zWrap(bytesOf(text)));
    put("zip_utils", "e2z-enciphered", e2zEnciphered(bytesOf(text)));

    // plist and sax
    put("plist", "all-kinds.plist", std::string(kPlist));
    // The same three particle files go into both the plist and the particle corpora.
    for (const char* file : {"tests/engine/scene/data/particles/gravity.plist",
                             "tests/engine/scene/data/particles/radius.plist", "samples/Particles/sparks.plist"}) {
        put("plist", fs::path(file).filename().string(), readFile(repo / file));
    }
    for (const char* file : {"tests/engine/scene/data/particles/gravity.plist",
                             "tests/engine/scene/data/particles/radius.plist", "samples/Particles/sparks.plist"}) {
        put("particle", fs::path(file).filename().string(), readFile(repo / file));
    }
    // The same lists in the binary form, and one of every object kind the
    // binary form has, with wide references and offsets.
    put("plist_binary", "all-kinds.bplist", BinaryPlistWriter::fromXml(kPlist));
    // Each particle file is also converted to the binary form for both corpora.
    for (const char* file : {"tests/engine/scene/data/particles/gravity.plist",
                             "tests/engine/scene/data/particles/radius.plist", "samples/Particles/sparks.plist"}) {
        const Bytes xml = readFile(repo / file);
        const Bytes binary = BinaryPlistWriter::fromXml(std::string(xml.begin(), xml.end()));
        put("plist_binary", fs::path(file).stem().string() + ".bplist", binary);
        put("particle", fs::path(file).stem().string() + ".bplist", binary);
    }
    {
        BinaryPlistWriter w;
        // One dictionary holding an integer written 4 bytes wide; it is referenced twice below, so
        // one object is reached through two references.
        const auto shared = w.dict({{w.ascii("x"), w.integerOfWidth(70000, 4)}});
        std::vector<BinaryPlistWriter::Ref> twenty;
        // Twenty integers from −1000 up to 4700 in steps of 300.
        for (int i = 0; i < 20; ++i) {
            twenty.push_back(w.integer(i * 300 - 1000));
        }
        // The keys include a UTF-16 string and an integer, not only ASCII strings.
        const auto root = w.dict({
            {w.ascii("ascii"), w.ascii("sprite.png")},
            {w.utf16(u"\u00e9t\u00e9"), w.utf16(u"h\u00e9llo \U0001F600")},
            {w.ascii("i128"), w.integer128(1, 5)},
            {w.ascii("i64"), w.integer(-3)},
            {w.ascii("f32"), w.real32(0.25f)},
            {w.ascii("f64"), w.real(1e300)},
            {w.ascii("yes"), w.boolean(true)},
            {w.ascii("no"), w.boolean(false)},
            {w.ascii("when"), w.date(1.0e8)},
            {w.ascii("blob"), w.data({0, 1, 2, 3})},
            {w.ascii("nothing"), w.array({w.null(), w.fill(), w.uid(7), w.set({w.integer(1)})})},
            {w.ascii("shared"), w.array({shared, shared})},
            {w.ascii("twenty"), w.array(twenty)},
            {w.integer(9), w.ascii("number key")},
        });
        put("plist_binary", "object-kinds.bplist", w.finish(root, {8, 2}));
        BinaryPlistWriter deep;
        auto inner = deep.array({deep.ascii("bottom")});
        // Levels alternate: even ones are dictionaries under "in", odd ones are arrays. 24 wraps
        // around the bottom array give 25 containers, the outermost an array.
        for (int level = 0; level < 24; ++level) {
            inner = level % 2 ? deep.array({inner}) : deep.dict({{deep.ascii("in"), inner}});
        }
        put("plist_binary", "nested.bplist", deep.finish(inner));
    }
    // sprite sheets, one per format
    const auto sheetOf = [](int format, const std::string& frames) {
        // Wraps one frames dictionary in a sheet whose metadata names the format number and a
        // texture file.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>frames</key><dict>" +
               frames + "</dict><key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
               "</integer><key>textureFileName</key><string>sheet.png</string></dict></dict></plist>\n";
    };
    // Format 0 gives numeric fields, including a negative original width.
    put("sprite_sheet", "format0.plist",
        sheetOf(0, "<key>a.png</key><dict><key>x</key><real>1</real><key>y</key><integer>2</integer><key>width</key>"
                   "<integer>8</integer><key>height</key><integer>4</integer><key>offsetX</key><real>0.5</real>"
                   "<key>offsetY</key><real>-1</real><key>originalWidth</key><integer>-10</integer>"
                   "<key>originalHeight</key><integer>6</integer></dict>"));
    put("sprite_sheet", "format1.plist",
        sheetOf(1, "<key>b.png</key><dict><key>frame</key><string>{{0,0},{16,8}}</string><key>offset</key>"
                   "<string>{1,-1}</string><key>sourceSize</key><string>{18,10}</string></dict>"));
    put("sprite_sheet", "format2.plist",
        sheetOf(2, "<key>c.png</key><dict><key>frame</key><string>{{2,3},{5,7}}</string><key>rotated</key><true/>"
                   "<key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{5,7}</string></dict>"));
    // Format 3 adds a list of aliases.
    put("sprite_sheet", "format3.plist",
        sheetOf(3, "<key>d.png</key><dict><key>textureRect</key><string>{{4,4},{12,12}}</string><key>spriteSize"
                   "</key><string>{12,12}</string><key>textureRotated</key><false/><key>spriteOffset</key>"
                   "<string>{-2,2}</string><key>spriteSourceSize</key><string>{16,16}</string><key>aliases</key>"
                   "<array><string>d-alias</string><string>d2</string></array></dict>"));
    for (int format = 0; format < 4; ++format) { // and each in the binary form
        const std::string name = "format" + std::to_string(format);
        // Each binary form is made by reading back the XML just written, so it holds the same
        // frames.
        const Bytes xml = readFile(g_corpus / "sprite_sheet" / (name + ".plist"));
        put("sprite_sheet", name + ".bplist", BinaryPlistWriter::fromXml(std::string(xml.begin(), xml.end())));
    }

    put("sax", "plist.xml", std::string(kPlist));
    put("sax", "backdrop.tmx", readFile(repo / "samples/Maps/backdrop.tmx"));
    // Entity and character references, CDATA, an empty element and a comment in one document.
    put("sax", "entities.xml", std::string("<?xml version=\"1.0\"?><a x=\"&lt;&amp;\"><![CDATA[raw <b>]]>t&#x41;<b/><!-- c --></a>"));

    // images
    put("image_png", "rgba.png", makePng(4, 4, PNG_COLOR_TYPE_RGB_ALPHA, 8, gradient(4, 4)));
    // Pixel bytes are width × height × channels: 4 × 4 × 4 = 64 for the RGBA file above. 16-bit
    // grey takes two bytes per pixel, so 3 × 2 pixels need the 12 bytes the two-channel gradient
    // gives.
    put("image_png", "grey16.png", makePng(3, 2, PNG_COLOR_TYPE_GRAY, 16, gradient(3, 2, 2)));
    // 4 × 2 pixels at 2 bits each fill the two index bytes; the palette has four RGB entries and
    // three transparency values.
    put("image_png", "palette.png",
        makePng(4, 2, PNG_COLOR_TYPE_PALETTE, 2, Bytes{0x1B, 0xE4}, Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9},
                Bytes{255, 128, 0}));
    put("image_jpeg", "rgb.jpg", makeJpeg(8, 8, 3, gradient(8, 8, 3)));
    put("image_jpeg", "grey.jpg", makeJpeg(9, 7, 1, gradient(9, 7, 1), 50));
    put("image_tiff", "rgba.tiff", makeTiff(4, 3, gradient(4, 3), scratch.string()));
    put("image_webp", "rgba.webp", makeWebp(5, 4, gradient(5, 4)));
    // The TGA pixel bytes follow the header directly.
    put("image_tga", "rgba.tga", concat(tgaHeader(2, 2, 2, 32), gradient(2, 2)));
    put("image_tga", "rle.tga", concat(tgaHeader(10, 4, 1, 24, 0x20, 3), Bytes{0x83, 1, 2, 3}));
    put("image_tga", "grey.tga", concat(tgaHeader(3, 3, 1, 8), Bytes{1, 2, 3}));
    // PNG data wrapped by gzip and by e2z, kept in the TGA corpus.
    put("image_tga", "gzip-png", gzipWrap(makePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, gradient(2, 2))));
    put("image_tga", "e2z-png", e2zWrap(makePng(2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, gradient(2, 2))));

    // texture containers
    const Bytes block8 = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
    // block8 is eight arbitrary bytes and block16 is two copies of it.
    const Bytes block16 = concat(block8, block8);
    put("texture_pvr", "v2-rgba8888", makePvr2(2, 2, 0x12, gradient(2, 2)));
    // 2 × 2 pixels at two bytes each make 8 bytes, while the RGBA one above takes 16.
    put("texture_pvr", "v2-rgb565", makePvr2(2, 2, 0x13, Bytes(8, 0x5A)));
    put("texture_pvr", "v3-rgba8888", makePvr3(2, 2, 0x0808080861626772ull, 1, gradient(2, 2)));
    // 64 pixels in 32 bytes, four copies of block8.
    put("texture_pvr", "v3-pvrtc4", makePvr3(8, 8, 2, 1, repeat(block8, 4)));
    put("texture_pvr", "v3-etc1-mips", makePvr3(4, 4, 6, 3, repeat(block8, 3), 0, Bytes{'P', 'V', 'R', 3, 0, 0, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4}));
    // 8 × 4 pixels as two 4 × 4 blocks of one block8 each.
    put("texture_pkm", "etc1.pkm", makePkm(8, 4, repeat(block8, 2)));
    put("texture_dds", "dxt1.dds", makeDds(4, 4, 1, "DXT1", block8));
    // Two levels: 8 × 8 needs four 16-byte blocks and 4 × 4 one more, five in all.
    put("texture_dds", "dxt3-mips.dds", makeDds(8, 8, 2, "DXT3", repeat(block16, 5)));
    put("texture_dds", "dxt5.dds", makeDds(4, 4, 1, "DXT5", block16));
    put("texture_ktx", "atc-rgb.ktx", makeKtx(4, 4, 0x8C92, {block8}));
    // The KTX levels come one per list entry: four blocks for 8 × 8, then one for 4 × 4.
    put("texture_ktx", "atc-explicit-mips.ktx", makeKtx(8, 8, 0x8C93, {repeat(block16, 4), block16}, Bytes(8, 1)));
    put("texture_ktx", "atc-interpolated.ktx", makeKtx(4, 4, 0x87EE, {block16}));

    // TMX maps: the sample, and one small map per data encoding.
    put("tmx", "backdrop.tmx", readFile(repo / "samples/Maps/backdrop.tmx"));
    // Six gids fill the 3 × 2 layer, and the same ids are written in each encoding below.
    const std::vector<uint32_t> gids = {1, 2, 0, 3, 0x80000001u, 4};
    for (const char* encoding : {"xml", "csv", "base64", "zlib", "gzip"}) {
        // Every map carries map and tile properties, an inline tileset and one from a separate
        // file, layer opacity and offsets, and objects with a rectangle, a polygon and a polyline.
        put("tmx", std::string("map-") + encoding + ".tmx",
            "<?xml version=\"1.0\"?>\n<map version=\"1.0\" orientation=\"orthogonal\" width=\"3\" height=\"2\" "
            "tilewidth=\"8\" tileheight=\"8\">\n"
            " <properties><property name=\"p\" value=\"1\"/></properties>\n"
            " <tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\" spacing=\"1\" margin=\"1\">\n"
            "  <image source=\"t.png\" width=\"32\" height=\"32\"/>\n"
            "  <tile id=\"0\"><properties><property name=\"solid\" value=\"1\"/></properties></tile>\n"
            " </tileset>\n"
            " <tileset firstgid=\"20\" source=\"tiles.tsx\"/>\n"
            " <layer name=\"l\" width=\"3\" height=\"2\" opacity=\"0.5\" offsetx=\"4\">\n  " +
                tmxData(gids, encoding) +
                "\n </layer>\n"
                " <objectgroup name=\"o\" offsetx=\"1\"><object name=\"a\" x=\"1\" y=\"2\" width=\"3\" height=\"4\">"
                "<properties><property name=\"q\" value=\"2\"/></properties></object>"
                "<object x=\"0\" y=\"0\"><polygon points=\"0,0 4,0 4,4\"/></object>"
                "<object x=\"0\" y=\"0\"><polyline points=\"0,0 4,4\"/></object></objectgroup>\n"
                "</map>\n");
    }
    // A minimal isometric map with no XML declaration and CSV data.
    put("tmx", "iso-hex.tmx",
        "<map orientation=\"isometric\" width=\"2\" height=\"1\" tilewidth=\"8\" tileheight=\"4\">"
        "<layer name=\"a\" width=\"2\" height=\"1\"><data encoding=\"csv\">1,0</data></layer></map>");

    // bitmap fonts
    put("bmfont", "text.fnt", std::string(kTextFont));
    put("bmfont", "binary.fnt", BinaryFont::full().bytes());

    // editor files
    put("editor_scene", "tree.csb", sceneOf(R"(<N ctype="Node" Name="root" Tag="1"><Size X="30" Y="40" />
        <Children>
          <N ctype="SingleNode" Name="solo"><Position X="3" Y="4" /><Scale ScaleX="2" ScaleY="3" /></N>
          <N ctype="Sprite" Name="s" FlipX="True"><FileData Type="Normal" Path="hero.png" /></N>
          <N ctype="Particle"><FileData Type="Normal" Path="p.plist" /></N>
          <N ctype="GameMap"><FileData Type="Normal" Path="m.tmx" /></N>
          <N ctype="ProjectNode" Name="nested"><FileData Type="Normal" Path="inner.csd" /></N>
          <N ctype="Node" Name="deep"><CColor A="255" R="10" G="20" B="30" />
            <Children><N ctype="Node" Name="deeper" /></Children></N>
        </Children></N>)"));
    rapidjson::Document json;
    json.Parse(kJson);
    // The same JSON tree, written once stored and once compressed.
    put("editor_tree", "stored.csb", editor::test::CsbTreeWriter().write(json, false));
    put("editor_tree", "compressed.csb", editor::test::CsbTreeWriter().write(json, true));
    put("editor_json", "export.json", std::string(kJson));
    // Scalars, an escaped string and nested empty containers in one top-level array.
    put("editor_json", "scalars.json", std::string(R"([1, -2.5e3, "x\u00e9", true, null, {"a": {"b": [[]]}}])"));

    // ActionTag 1 to 3 on the children match the tags that everyTimeline's timelines drive; the
    // root has 9.
    put("timeline", "every-timeline.csb",
        sceneOf(R"(<N ctype="Node" Name="root" ActionTag="9"><Children>
          <N ctype="Node" Name="a" ActionTag="1" />
          <N ctype="SingleNode" Name="b" ActionTag="2"><Children><N ctype="Node" Name="c" ActionTag="3" /></Children></N>
        </Children></N>)",
                [](flatbuffers::FlatBufferBuilder& b) { return everyTimeline(b, 30); }));
    // A root with no children and an action of duration 0.
    put("timeline", "no-tree.csb", sceneOf(R"(<N ctype="Node" Name="root" />)", [](flatbuffers::FlatBufferBuilder& b) {
            return everyTimeline(b, 0);
        }));

    // armature data, in the three forms and in the older, duration-timed version
    {
        using editor::test::ArmatureSpec;
        // old copies hero with another name and version 0.25.
        const ArmatureSpec hero = editor::test::heroArmature();
        ArmatureSpec old = hero;
        old.name = "old";
        old.version = 0.25f;
        put("armature_xml", "hero.xml", editor::test::toXml(hero));
        put("armature_json", "hero.json", editor::test::toJsonText(hero));
        put("armature_json", "old.json", editor::test::toJsonText(old));
        put("armature_binary", "hero.csb", editor::test::toBinary(hero, false));
        put("armature_binary", "hero-compressed.csb", editor::test::toBinary(hero, true));
        put("armature_binary", "old.csb", editor::test::toBinary(old, false));
    }

    // skeleton kit files
    put("skeleton", "puppet.json", readFile(repo / "samples/Skeletons/puppet.json"));
    put("skeleton", "kit.json", std::string(e2d::test::kKitSkeleton));
    put("skeleton_atlas", "puppet.atlas", readFile(repo / "samples/Skeletons/puppet.atlas"));
    put("skeleton_atlas", "kit.atlas", std::string(e2d::test::kKitAtlas));

    // sound files
    for (const char* file : {"samples/Sounds/tap.wav", "samples/Sounds/drop.wav"}) {
        put("audio", fs::path(file).filename().string(), readFile(repo / file));
    }
    // The sound seeds vary sample type, channel count, rate and container.
    put("audio", "u8.wav", soundOf(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 8000, 64, scratch));
    put("audio", "stereo24.wav", soundOf(SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 22050, 64, scratch));
    put("audio", "float.wav", soundOf(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 64, scratch));
    put("audio", "big-endian.aiff", soundOf(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 11025, 64, scratch));
    put("audio", "four-channels.caf", soundOf(SF_FORMAT_CAF | SF_FORMAT_PCM_16, 4, 8000, 32, scratch));
    put("audio", "mono.flac", soundOf(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, 256, scratch));
    putOnce("audio", "mono.ogg", soundOf(SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 8000, 256, scratch));
    put("audio", "long-header.wav", soundOf(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 96000, 16, scratch));
    // More than 1 MiB decoded: streamed by the id engine's cache.
    put("audio", "streamed.flac", soundOf(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 8000, 600000, scratch, true));

    // movies (written only when missing: encoders and containers may write
    // other bytes each time)
    using host::video::ClipOptions;
    // Each movie is written through its container's file name in scratch, and that file is
    // overwritten by the next call of the same name.
    putOnce("movie", "h264-aac.mp4", movieOf("seed.mp4", ClipOptions::Codec::H264, true, scratch));
    putOnce("movie", "mpeg4.mp4", movieOf("seed.mp4", ClipOptions::Codec::MPEG4, false, scratch));
    putOnce("movie", "h264-aac.mkv", movieOf("seed.mkv", ClipOptions::Codec::H264, true, scratch));
    putOnce("movie", "mpeg4-aac.ts", movieOf("seed.ts", ClipOptions::Codec::MPEG4, true, scratch));

    // the SDK's replies and files
    put("sdk_json", "login-reply.json",
        std::string(R"({"result": {"a": 2000, "b": "ok"}, "session": {"id": "s-1", "expires": 1700000000},
          "user": {"name": "ann", "uid": 12345678901, "vip": true, "score": 1.5, "tags": ["a", null]}})"));
    // The result code is text with spaces and a trailing letter instead of a number.
    put("sdk_json", "code-as-text.json", std::string(R"({"result": {"a": " 2003x"}})"));
    // A bare number as the whole document.
    put("sdk_json", "scalar.json", std::string("-12.5e3"));
    put("sdk_json", "ad-config.json",
        std::string(R"({"iosad": {"control": "adCustom", "config": [{"name": "AdMob", "type": 1, "key": "k"}],
          "rate": {"video": [{"name": "AdMob", "rate": "3"}]}}})"));
    // Mixes integer and text forms for type, rate, priority and count.
    const std::string adConfig =
        R"({"iosad": {"control": "adCustom",
          "config": [{"name": "AdMob", "type": 1, "key": "k", "InstlID": "i", "bannerID": "b", "videoID": "v"},
                     {"name": "GDT", "type": "2"}, {"name": "Unity", "type": 4}, {"name": "AppLovin", "type": 5},
                     {"name": "Vungle", "type": 6}, {"name": "VQ", "type": 8}],
          "rate": {"banner": [{"name": "AdMob", "rate": 4}, {"name": "GDT", "rate": "6"}],
                   "instl": [{"name": "AppLovin", "rate": 10}],
                   "video": [{"name": "Unity", "rate": 3}, {"name": "Vungle", "rate": 7}]},
          "adCustom": {"banner": [{"name": "GDT", "priority": 1, "count": 2}],
                       "instl": [{"name": "VQ", "priority": "1", "count": 1}, {"name": "AdMob", "priority": 2, "count": 1}],
                       "video": [{"name": "Unity", "priority": 2, "count": 1}, {"name": "Vungle", "priority": 1, "count": 3}]}}})";
    // Each sdk_files seed is one leading byte choosing which file it is, 0 to 7 below, followed by
    // the content.
    auto sdkFile = [&](const char* name, int file, const std::string& content) {
        put("sdk_files", name, concat(Bytes{static_cast<uint8_t>(file)}, bytesOf(content)));
    };
    auto plistOf = [](const std::string& body) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
    };
    // An event array with one record missing fields and a stray string that is not a dictionary.
    sdkFile("events.plist", 0,
            plistOf("<array><dict><key>data</key><dict><key>d</key><string>1699990000</string></dict></dict>"
                    "<dict><key>sid_index</key><string>3</string><key>sid</key><string>x&amp;&amp;1</string>"
                    "<key>occur_time</key><integer>1600000000</integer><key>data</key><dict><key>t</key>"
                    "<integer>1</integer></dict></dict><string>stray</string></array>"));
    sdkFile("ad-config.plist", 1,
            plistOf("<dict><key>adConfig</key><dict><key>iosad</key><dict><key>control</key><string>adCustom</string>"
                    "<key>config</key><array><dict><key>name</key><string>AdMob</string><key>type</key>"
                    "<integer>1</integer></dict><dict><key>name</key><string>Unity</string><key>type</key>"
                    "<string>4</string></dict></array><key>rate</key><dict><key>video</key><array><dict><key>name"
                    "</key><string>Unity</string><key>rate</key><integer>6</integer></dict></array></dict>"
                    "<key>adCustom</key><dict><key>video</key><array><dict><key>name</key><string>Unity</string>"
                    "<key>priority</key><integer>1</integer><key>count</key><integer>2</integer></dict></array>"
                    "</dict></dict></dict></dict>"));
    sdkFile("choice-state.plist", 2,
            plistOf("<dict><key>currentAdConfig</key><dict><key>currentAdVideoConfig</key><dict><key>VideoConfig"
                    "</key><dict><key>CurrAdPriority</key><string>2</string><key>CurrAdName</key><string>AppLovin"
                    "</string><key>CurrAdCount</key><string>1</string><key>currAdSuccessCount</key><string>1"
                    "</string></dict><key>occurtime</key><string>1699999000</string></dict>"
                    "<key>currentAdInstlConfig</key><dict><key>InstlConfig</key><dict><key>CurrAdPriority</key>"
                    "<integer>1</integer><key>CurrAdName</key><string>AppLovin</string></dict><key>occurtime</key>"
                    "<integer>1</integer></dict></dict></dict>"));
    sdkFile("ad-config.json", 3, adConfig);
    // The accounts array mixes a dictionary with a bare string.
    sdkFile("accounts.plist", 4,
            plistOf("<dict><key>accounts</key><array><dict><key>name</key><string>ann</string><key>pwd</key>"
                    "<string>0123456789abcdef0123456789abcdef</string></dict><string>bob</string></array></dict>"));
    sdkFile("user.plist", 5,
            plistOf("<dict><key>user</key><dict><key>user</key><dict><key>name</key><string>ann</string></dict>"
                    "<key>session</key><string>s-1</string></dict></dict>"));
    sdkFile("defaults.plist", 6,
            plistOf("<dict><key>sidindex</key><string>41</string><key>userAotoLogin</key><true/><key>userName"
                    "</key><string>ann</string><key>AdControl</key><string>adCustom</string></dict>"));
    sdkFile("account.json", 7, R"({"account": {"url": "https://127.0.0.1:8443"}})");

    // the game's files
    const Bytes archive = zipOf({{"data.txt", text}, {"Scripts/", ""}, {"Scripts/Main.lua", "print('hi')\n"}}, true,
                                scratch);
    const Bytes stored = zipOf({{"only.txt", text}}, false, scratch);
    // Each payload follows a leading byte of 0 or 1, and plain text and the zip archive appear
    // under both.
    put("file_decoder", "plain", concat(Bytes{0}, bytesOf(text)));
    put("file_decoder", "zip", concat(Bytes{0}, archive));
    put("file_decoder", "enciphered-zip", concat(Bytes{1}, archive));
    put("file_decoder", "enciphered-text", concat(Bytes{1}, bytesOf(text)));
    // The deflated archive holds a directory entry and a file inside it; the stored one holds a
    // single entry.
    put("unzip", "deflated.zip", archive);
    put("unzip", "stored.zip", stored);
    // Entry names that climb out of the extraction folder through "..", one absolute name, and a
    // directory entry.
    put("unzip", "climbing.zip", zipOf({{"../up.txt", "x"}, {"a/../../b.txt", "y"}, {"/abs.txt", "z"}, {"ok/", ""}},
                                       false, scratch));
    // Table text with nesting, a bracketed key and a quoted string with an escape, plus a bare
    // number.
    put("save_data", "table", std::string("{score = 10, name = \"ann\", items = {1, 2, 3}, flags = {a = true}}"));
    put("save_data", "number", std::string("42.5"));
    put("save_data", "nested", std::string("{{{}}, [\"k\"] = {x = -1}, 'str\\n'}"));

    // Removes the scratch folder with every file still left in it.
    fs::remove_all(scratch);
    return 0;
}
