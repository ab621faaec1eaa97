// The console's built-in commands, driven over a socket pair: the handler
// writes to one end and the test reads the other. Work the handlers post runs
// when the director's real frame loop ticks on the headless surface.

#include "engine/core/Base64.h"
#include "engine/core/Configuration.h"
#include "engine/core/Console.h"
#include "engine/core/EventDispatcher.h"
#include "engine/core/EventListenerTouch.h"
#include "engine/core/Touch.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "engine/platform/Image.h"
#include "engine/platform/linux/GLViewImpl.h"
#include "engine/render/TextureCache.h"
#include "tests/support/TempDir.h"

#include "SceneFixture.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace e2d {
namespace {

using Names = std::vector<std::string>;

// Both ends of a connection: the console writes (and reads) on `console`, the
// test on `client`, which never blocks.
struct SocketPair {
    // Opens an AF_UNIX stream pair. If socketpair fails, both ends stay -1, which the fixture's
    // ASSERT_GE on `console` catches. The client end is made non-blocking so that reading stops as
    // soon as there is no data, instead of waiting.
    SocketPair()
    {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0) {
            console = fds[0];
            client = fds[1];
            ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);
        }
    }
    // Closes only the ends still open. A test that sees the console close its end sets `console`
    // to -1 first.
    ~SocketPair()
    {
        if (console >= 0) {
            ::close(console);
        }
        if (client >= 0) {
            ::close(client);
        }
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    // Everything the console has sent so far.
    std::string received() const
    {
        std::string text;
        char buffer[4096];
        ssize_t n;
        // Stops when read returns 0 (the console's end is closed) or -1 (EAGAIN on the
        // non-blocking end, meaning nothing more for now).
        while ((n = ::read(client, buffer, sizeof(buffer))) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
    // True once the console's end is closed and everything was read.
    bool closedByConsole() const
    {
        char byte;
        // read gives 0 only at end of stream. While the console's end is open but idle it gives
        // -1, so the result is false.
        return ::read(client, &byte, 1) == 0;
    }
    void send(const std::string& bytes) const
    {
        // An ASSERT inside a void helper returns only from send. The calling test goes on running.
        ASSERT_EQ(::write(client, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // -1 marks an end that is closed or was never opened.
    int console = -1;
    int client = -1;
};

// Reads the whole file as bytes. If the file is missing, nothing is inserted and the result is
// empty.
std::string fileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Standard base64, so "ABC" becomes "QUJD". The buffer base64Encode allocates is released with
// std::free, and a null result gives an empty string.
std::string base64(const std::string& bytes)
{
    char* encoded = nullptr;
    base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()), &encoded);
    std::string text = encoded ? encoded : "";
    std::free(encoded);
    return text;
}

// The director with a 64 x 48 headless view and a clock the test moves; its
// console answers on the socket pair.
class ConsoleCommandsTest : public ::testing::Test {
protected:
    // Installs the test clock before the director exists, so the director reads only the test
    // clock. It then gives the director a 64 x 48 headless view and a scene, and ticks once so the
    // scene enters before any test runs.
    void SetUp() override
    {
        Director::setClock([this](Director::TimeStamp* now) {
            now->seconds = static_cast<int64_t>(clockSeconds);
            // Splits the double into whole seconds and microseconds, truncating toward zero. For
            // example, 1000 + 1/60 gives 1000 s and 16666 µs.
            now->microseconds = static_cast<int64_t>((clockSeconds - static_cast<double>(now->seconds)) * 1e6);
            return true;
        });
        director = Director::getInstance();
        view = GLViewImpl::createHeadless("console", Rect(0, 0, 64, 48));
        ASSERT_NE(view, nullptr);
        director->setOpenGLView(view);
        director->runWithScene(Scene::create());
        tick();
        ASSERT_GE(socket.console, 0);
    }
    // Drains the pool before destroying the director, so objects autoreleased by the test go
    // first. It drains again for whatever the destroy autoreleased, and restores the default clock
    // last.
    void TearDown() override
    {
        test::drainPool();
        Director::destroyInstance();
        test::drainPool();
        Director::setClock(nullptr);
    }

    Console* console() const { return director->getConsole(); }
    // Runs a command as if its line had arrived on the connection.
    void run(const std::string& name, const std::string& args = "")
    {
        // Calls the handler directly with the console's end of the socket, so its replies land on
        // `client`. at() throws for an unknown command name, which fails the test.
        console()->getCommands().at(name).callback(socket.console, args);
    }
    // One display-link tick: the posted work runs at its scheduler update.
    void tick()
    {
        // Each tick advances the clock one 60 Hz frame before running the frame.
        clockSeconds += 1.0 / 60;
        director->mainLoop();
    }
    // Caches a 2 x 2 white texture under `key`; only the cache holds it.
    void cacheTexture(const std::string& key)
    {
        Image* image = new Image();
        // Sixteen bytes, four RGBA bytes of 0xff per pixel, make a white 2 x 2 image.
        const std::vector<unsigned char> pixels(2 * 2 * 4, 0xff);
        ASSERT_TRUE(image->initWithRawData(pixels.data(), 0, 2, 2, 8));
        ASSERT_NE(director->getTextureCache()->addImage(image, key), nullptr);
        // The cache has made its texture by now, so the test's reference to the image can go.
        // Draining then leaves the texture held by the cache alone.
        image->release();
        test::drainPool();
    }

    double clockSeconds = 1000.0;
    Director* director = nullptr;
    GLViewImpl* view = nullptr;
    SocketPair socket;
};

TEST_F(ConsoleCommandsTest, HelpListsTheCommandsByNameWithTheirHelpInAColumn)
{
    // Padding: 3 - length / 8 TABs, none from 24 letters on.
    console()->addCommand({"sixteen-letters!", "16", nullptr});
    // Worked padding: "sixteen-letters!" has 16 letters, so it gets 3 - 2 = 1 tab. The 24-letter
    // name gets none, so its help runs straight on. "help" has 4 letters and gets 3 tabs. The null
    // callbacks are never run here.
    console()->addCommand({"twenty-four-letters-long", "24", nullptr});
    run("help");
    // The listing is sent at once, sorted by name, with the two added commands in their sorted
    // places.
    EXPECT_EQ(socket.received(),
              "\nAvailable commands:\n"
              "\tallocator\t\tDisplay allocator diagnostics for all allocators\n"
              "\tconfig\t\t\tPrint the Configuration object\n"
              "\tdebugmsg\t\tWhether or not to forward the debug messages on the console. Args: [on | off]\n"
              "\tdirector\t\tdirector commands, type -h or [director help] to list supported directives\n"
              "\texit\t\t\tClose connection to the console\n"
              "\tfileutils\t\tFlush or print the FileUtils info. Args: [flush | ] \n"
              "\tfps\t\t\tTurn on / off the FPS. Args: [on | off] \n"
              "\thelp\t\t\tPrint this message\n"
              "\tprojection\t\tChange or print the current projection. Args: [2d | 3d]\n"
              "\tresolution\t\tChange or print the window resolution. Args: [width height resolution_policy | ]\n"
              "\tscenegraph\t\tPrint the scene graph\n"
              "\tsixteen-letters!\t16\n"
              "\ttexture\t\t\tFlush or print the TextureCache info. Args: [flush | ] \n"
              "\ttouch\t\t\tsimulate touch event via console, type -h or [touch help] to list supported directives\n"
              "\ttwenty-four-letters-long24\n"
              "\tupload\t\t\tupload file. Args: [filename base64_encoded_data]\n"
              "\tversion\t\t\tprint version string \n");
}

// Replies given at once; nothing is posted for a later frame.
TEST_F(ConsoleCommandsTest, ImmediateRepliesAndErrorTexts)
{
    const std::string directorHelp =
        "available director directives:\n"
        "\tpause, pause all scheduled timers, the draw rate will be 4 FPS to reduce CPU consumption\n"
        "\tend, exit this app.\n"
        "\tresume, resume all scheduled timers\n"
        "\tstop, Stops the animation. Nothing will be drawn.\n"
        "\tstart, Restart the animation again, Call this function only if [director stop] was called earlier\n";
    const std::string touchHelp = "available touch directives:\n"
                                  "\ttap x y: simulate touch tap at (x,y)\n"
                                  "\tswipe x1 y1 x2 y2: simulate touch swipe from (x1,y1) to (x2,y2).\n";
    const std::string badTouch = "touch: invalid arguments.\n";
    const std::string badResolution = "resolution: invalid arguments.\n";
    struct Case {
        const char* command;
        const char* args;
        std::string reply;
    };
    // Queries such as "debugmsg loud" and "fps maybe" only print the current state. Unknown or
    // missing director and touch directives send nothing at all. Touch coordinates must be whole
    // numbers in decimal form, so partial parses, hex, inf, nan and out-of-range values are
    // refused.
    const Case cases[] = {
        {"allocator", "",
         "allocator diagnostics not available. E2D_ENABLE_ALLOCATOR_DIAGNOSTICS must be set to 1 in geConfig"},
        {"version", "", std::string(engineVersionText()) + "\n"},
        {"debugmsg", "", "Debug message is: off\n"},
        {"debugmsg", "loud", "Debug message is: off\n"},
        {"fps", "", "FPS is: off\n"},
        {"fps", "maybe", "FPS is: off\n"},
        {"projection", "", "Current projection: 3d\n"},
        {"projection", "4d", "Unsupported argument: '4d'. Supported arguments: '2d' or '3d'\n"},
        {"fileutils", "purge", "Unsupported argument: 'purge'. Supported arguments: 'flush' or nothing"},
        {"texture", "all", "Unsupported argument: 'all'. Supported arguments: 'flush' or nothing"},
        {"director", "help", directorHelp},
        {"director", "-h", directorHelp},
        {"director", "dance", ""},
        {"director", "", ""},
        {"touch", "help", touchHelp},
        {"touch", "-h", touchHelp},
        {"touch", "", ""},
        {"touch", "poke 1 2", ""},
        {"touch", "tap 1", badTouch},
        {"touch", "tap 1 2 3", badTouch},
        {"touch", "tap x 2", badTouch},
        {"touch", "tap 1 2e", badTouch},
        {"touch", "tap 1 0x10", badTouch},
        {"touch", "tap inf 1", badTouch},
        {"touch", "tap nan 1", badTouch},
        {"touch", "tap 1e99 1", badTouch},
        {"touch", "swipe 1 2 3", badTouch},
        {"touch", "swipe 1 2 3 4 5", badTouch},
        {"touch", "swipe 0 0 1e30 0", badTouch}, // would post 10^30 moves
        {"resolution", "64 48", badResolution},
        {"resolution", "a b c", badResolution},
        {"resolution", "64 48 1 7", badResolution},
        {"resolution", "64 48 9", badResolution},
        {"resolution", "64 48 -1", badResolution},
        {"resolution", "0 48 1", badResolution},
        {"resolution", "64 -48 1", badResolution},
    };
    // For each case, the reply must arrive before any tick, and the tick that follows must send
    // nothing more: nothing was posted.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " '" + c.args + "'");
        run(c.command, c.args);
        EXPECT_EQ(socket.received(), c.reply);
        tick();
        EXPECT_EQ(socket.received(), "");
    }
    // After every bad or query-only command, the director's switches, projection, design size and
    // run state are still as SetUp left them.
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(director->getProjection(), Director::PROJECTION_3D);
    EXPECT_EQ(view->getDesignResolutionSize(), Size(64, 48));
    EXPECT_FALSE(director->isPaused());
    EXPECT_FALSE(static_cast<DisplayLinkDirector*>(director)->isInvalid());
}

TEST_F(ConsoleCommandsTest, DumpsAreSentFromTheNextFrameFollowedByThePrompt)
{
    // Gives the texture dump an entry to find, checked after the loop.
    cacheTexture("white");

    struct Case {
        const char* command;
        std::string reply; // before the prompt
    };
    // The expected dumps are taken before the commands run, so nothing may change the
    // configuration or the cache between here and the tick.
    const Case cases[] = {
        {"config", Configuration::getInstance()->getInfo()},
        {"texture", director->getTextureCache()->getCachedTextureInfo()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        run(c.command);
        // Dumps are posted for the next frame, so nothing is sent yet.
        EXPECT_EQ(socket.received(), "");
        tick();
        EXPECT_EQ(socket.received(), c.reply + "> ");
    }
    EXPECT_NE(cases[1].reply.find("\"white\""), std::string::npos);
}

TEST_F(ConsoleCommandsTest, FileUtilsPrintsItsPathsAndCacheAndFlushesTheCache)
{
    test::TempDir folder;
    // hd/ is searched before the bare folder, so "a.png" resolves to the hd/ copy. That resolution
    // is also the single entry in the full path cache.
    ASSERT_TRUE(folder.write("hd/a.png", "x"));
    FileUtils* fileUtils = FileUtils::getInstance();
    fileUtils->setSearchPaths({folder.path()});
    fileUtils->setSearchResolutionsOrder({"hd/", ""});
    ASSERT_EQ(fileUtils->fullPathForFilename("a.png"), folder.file("hd/a.png"));

    run("fileutils");
    EXPECT_EQ(socket.received(), "");
    tick();
    const std::string resourceRoot = fileUtils->getSearchPaths().back(); // always searched last
    // Each list is printed one entry per line. The empty resolution entry after "hd/" is why a
    // blank line follows it.
    EXPECT_EQ(socket.received(), "\nSearch Paths:\n" + folder.path() + "\n" + resourceRoot + "\n" +
                                     "\nResolution Order:\nhd/\n\n" +
                                     "\nWriteble Path:\n" + fileUtils->getWritablePath() + "\n" +
                                     "\nFull Path Cache:\na.png -> " + folder.file("hd/a.png") + "\n> ");

    run("fileutils", "flush");
    // The flush is posted, so the cache still holds its one entry until the tick.
    EXPECT_EQ(fileUtils->getFullPathCache().size(), 1u);
    tick();
    EXPECT_TRUE(fileUtils->getFullPathCache().empty());
    // A flush replies with nothing, not even the prompt.
    EXPECT_EQ(socket.received(), "");
}

TEST_F(ConsoleCommandsTest, SceneGraphPrintsTheRunningSceneAsAnIndentedTree)
{
    Scene* scene = director->getRunningScene();
    scene->setTag(7);
    Node* parent = Node::create();
    parent->setTag(1);
    Node* child = Node::create();
    child->setTag(2);
    parent->addChild(child);
    // Four nodes in all: the scene, its default camera, `parent` and `child`.
    scene->addChild(parent);

    run("scenegraph");
    EXPECT_EQ(socket.received(), "");
    tick();
    // The scene's default camera is its first child.
    EXPECT_EQ(socket.received(), "\n"
                                 " <Scene | tag = 7>\n"
                                 "- <Node | Tag = -1\n"
                                 "- <Node | Tag = 1\n"
                                 "-- <Node | Tag = 2\n"
                                 "Total Nodes: 4\n"
                                 "> ");
}

TEST_F(ConsoleCommandsTest, SceneGraphWithoutARunningSceneCountsNothing)
{
    Director::destroyInstance();
    director = Director::getInstance(); // a fresh director, no scene
    run("scenegraph");
    director->getScheduler()->update(0); // no GL view: run the update by hand
    // With no scene, the reply holds only the count of zero, and the prompt still follows.
    EXPECT_EQ(socket.received(), "\nTotal Nodes: 0\n> ");
}

TEST_F(ConsoleCommandsTest, SwitchesTakeEffectAtTheNextFrame)
{
    run("fps", "on");
    run("projection", "2d");
    // Both switches are posted, so nothing has changed before the tick.
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(director->getProjection(), Director::PROJECTION_3D);
    tick();
    EXPECT_TRUE(director->isDisplayStats());
    EXPECT_EQ(director->getProjection(), Director::PROJECTION_2D);
    run("fps");
    run("projection");
    // Queries answer at once with the state after the tick. Setting a switch sends no reply.
    EXPECT_EQ(socket.received(), "FPS is: on\nCurrent projection: 2d\n");

    run("fps", "off");
    run("projection", "3d");
    tick();
    EXPECT_FALSE(director->isDisplayStats());
    EXPECT_EQ(director->getProjection(), Director::PROJECTION_3D);

    director->setProjection(Director::PROJECTION_CUSTOM);
    run("projection");
    // A projection set directly on the director is reported as custom.
    EXPECT_EQ(socket.received(), "Current projection: custom\n");

    // Debug forwarding is the console's own switch: at once.
    run("debugmsg", "on");
    EXPECT_TRUE(console()->isForwardingDebugMessages());
    run("debugmsg");
    run("debugmsg", "off");
    EXPECT_FALSE(console()->isForwardingDebugMessages());
    // Only the query replied; setting debug forwarding on or off sends nothing.
    EXPECT_EQ(socket.received(), "Debug message is: on\n");

    // Flushing removes every cached texture (the statistics overlay's digits
    // included) at the next frame.
    const size_t cached = director->getTextureCache()->getTextureCount();
    cacheTexture("dot");
    run("texture", "flush");
    // Until the tick, the count includes the texture just cached.
    EXPECT_EQ(director->getTextureCache()->getTextureCount(), cached + 1);
    tick();
    EXPECT_EQ(director->getTextureCache()->getTextureCount(), 0u);
    EXPECT_EQ(socket.received(), "");
}

TEST_F(ConsoleCommandsTest, ResolutionPrintsTheWindowAndChangesTheDesignSizeAtTheNextFrame)
{
    run("resolution");
    EXPECT_EQ(socket.received(), "Window Size:\n\t64 x 48 (points)\n\t64 x 48 (pixels)\n\t64 x 48 (design resolution)\n"
                                 "Resolution Policy: 5\nVisible Rect:\n\torigin: 0 x 0\n\tsize: 64 x 48\n");

    // Worked view: NO_BORDER scales by the larger of 64/32 and 48/32, which is 2. The visible part
    // of the 32 x 32 design is then 32 x 24, centred, so its origin is (32 - 24) / 2 = 4 up.
    run("resolution", "32 32 1"); // NO_BORDER: the 64 x 48 frame shows 32 x 24 of it
    EXPECT_EQ(view->getDesignResolutionSize(), Size(64, 48));
    tick();
    EXPECT_EQ(view->getDesignResolutionSize(), Size(32, 32));
    EXPECT_EQ(view->getResolutionPolicy(), ResolutionPolicy::NO_BORDER);
    director->setContentScaleFactor(2.0f);
    run("resolution");
    // With a content scale of 2, the 32 x 32 points are 64 x 64 pixels.
    EXPECT_EQ(socket.received(), "Window Size:\n\t32 x 32 (points)\n\t64 x 64 (pixels)\n\t32 x 32 (design resolution)\n"
                                 "Resolution Policy: 1\nVisible Rect:\n\torigin: 0 x 4\n\tsize: 32 x 24\n");
}

TEST_F(ConsoleCommandsTest, WithoutAGLViewResolutionAndTouchSaySo)
{
    director->setOpenGLView(nullptr);
    run("resolution");
    run("resolution", "10 10 0");
    run("touch", "tap 1 2");
    // Without a view, both resolution forms and the touch command reply at once, and nothing is
    // posted.
    EXPECT_EQ(socket.received(), "resolution: no GL view.\nresolution: no GL view.\ntouch: no GL view.\n");
}

TEST_F(ConsoleCommandsTest, DirectorPausesAndStopsAtTheNextFrameButResumesStartsAndEndsAtOnce)
{
    auto* linkDirector = static_cast<DisplayLinkDirector*>(director);
    run("director", "pause");
    EXPECT_FALSE(director->isPaused());
    tick();
    EXPECT_TRUE(director->isPaused());
    run("director", "resume"); // a paused director runs no posted work
    EXPECT_FALSE(director->isPaused());

    run("director", "stop");
    EXPECT_FALSE(linkDirector->isInvalid());
    tick();
    EXPECT_TRUE(linkDirector->isInvalid());
    run("director", "start"); // nor does a stopped one
    EXPECT_FALSE(linkDirector->isInvalid());
    EXPECT_EQ(socket.received(), "");

    // Keeps the view alive through the purge so the test can check it.
    view->retain();
    run("director", "end");
    EXPECT_TRUE(view->isOpenGLReady());
    tick(); // the purge
    EXPECT_FALSE(view->isOpenGLReady());
    view->release();
    // The purge ended the old director. TearDown needs a current one to destroy.
    director = Director::getInstance();
}

// Touches as the listeners see them: phase and position in view pixels.
TEST_F(ConsoleCommandsTest, TapAndSwipeArriveAsTouchesAtTheNextFrame)
{
    Names touches;
    auto* listener = EventListenerTouchAllAtOnce::create();
    // Makes one listener callback per phase. Each callback logs every touch in its batch as the
    // phase and the touch's position in view pixels.
    auto record = [&touches](const char* phase) {
        return [&touches, phase](const std::vector<Touch*>& batch, Event*) {
            for (Touch* touch : batch) {
                std::ostringstream line;
                line << phase << " " << touch->getLocationInView().x << "," << touch->getLocationInView().y;
                touches.push_back(line.str());
            }
        };
    };
    listener->onTouchesBegan = record("began");
    listener->onTouchesMoved = record("moved");
    listener->onTouchesEnded = record("ended");
    // A fixed-priority listener gets touches without being tied to a node in the scene.
    director->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    struct Case {
        const char* args;
        Names touches;
    };
    // Worked swipe from 0,0 to 4,2: the longer side is 4, so there are 3 moves, each stepping 1 in
    // x and 0.5 in y. From 4,4 to 1,4 the longer side is 3, giving 2 moves. From 5 to 5.5 the
    // longer side is 0.5, so there is no move at all. Extra spaces between the numbers are
    // accepted.
    const Case cases[] = {
        {"tap 10 20", {"began 10,20", "ended 10,20"}},
        {"tap  1.5   2.25 ", {"began 1.5,2.25", "ended 1.5,2.25"}},
        // The longer side steps one unit a move; the moves run along the line.
        {"swipe 0 0 4 2", {"began 0,0", "moved 1,0.5", "moved 2,1", "moved 3,1.5", "ended 4,2"}},
        {"swipe 0 0 2 4", {"began 0,0", "moved 0.5,1", "moved 1,2", "moved 1.5,3", "ended 2,4"}},
        {"swipe 4 4 1 4", {"began 4,4", "moved 3,4", "moved 2,4", "ended 1,4"}},
        {"swipe 5 5 5.5 5", {"began 5,5", "ended 5.5,5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        touches.clear();
        run("touch", c.args);
        // Touches are posted for the next frame, so no listener has been called yet.
        EXPECT_TRUE(touches.empty());
        tick();
        EXPECT_EQ(touches, c.touches);
    }
    EXPECT_EQ(socket.received(), "");
}

TEST_F(ConsoleCommandsTest, ExitClosesTheConnection)
{
    run("exit");
    // Reads end of stream because the console has closed its end and sent nothing before doing so.
    EXPECT_TRUE(socket.closedByConsole());
    // Stops the destructor from closing that descriptor number again, which may by then belong to
    // something else.
    socket.console = -1; // closed by the console
}

// Uploads go to the console's own writable folder; no director needed.
class ConsoleUploadTest : public ::testing::Test {
protected:
    // Sends `line` (what follows "upload ") and runs the command on a fresh
    // connection; answers the reply.
    std::string upload(const std::string& line, bool closeAfter = false)
    {
        // The whole line is written before the handler runs, so the handler finds its input
        // already waiting on its end.
        SocketPair connection;
        connection.send(line);
        if (closeAfter) {
            ::shutdown(connection.client, SHUT_WR);
        }
        // The handler gets empty arguments and reads the file name and data itself from the
        // connection.
        console.getCommands().at("upload").callback(connection.console, "");
        return connection.received();
    }
    Names files() const
    {
        Names names;
        // Checks only these names, and in this order, so the result's order is fixed by the list
        // and not by the folder.
        for (const char* name : {"data.bin", "a.txt", "b", "old.txt"}) {
            if (::access(folder.file(name).c_str(), F_OK) == 0) {
                names.push_back(name);
            }
        }
        return names;
    }

    test::TempDir folder;
    // Declared after `folder`, so the folder exists before the console is built on its path.
    Console console{folder.path()};
};

TEST_F(ConsoleUploadTest, WritesTheDecodedDataUnderTheName)
{
    // The explicit length keeps the embedded NUL; the data has 17 bytes, with high bytes included.
    const std::string bytes("\x00\x01\xfe\xffhello, world\n", 17);
    EXPECT_EQ(upload("data.bin " + base64(bytes) + "\n"), "");
    EXPECT_EQ(fileContents(folder.file("data.bin")), bytes);

    // Groups of four up to the first one cut short; a file is replaced.
    EXPECT_EQ(upload("data.bin QUJDRA\n"), "");
    EXPECT_EQ(fileContents(folder.file("data.bin")), "ABC");
    EXPECT_EQ(upload("data.bin QUJD", true), ""); // the stream simply ends
    EXPECT_EQ(fileContents(folder.file("data.bin")), "ABC");
    // No data after the name writes an empty file.
    EXPECT_EQ(upload("a.txt \n"), "");
    EXPECT_EQ(fileContents(folder.file("a.txt")), "");
    // Only the two names uploaded here exist; the upload handler made no other file.
    EXPECT_EQ(files(), (Names{"data.bin", "a.txt"}));
}

TEST_F(ConsoleUploadTest, RefusesNamesThatAreNotPlainFileNames)
{
    ASSERT_TRUE(folder.write("old.txt", "kept"));
    // Path separators, dot names, the empty name, wildcard and redirection characters, control
    // characters and an embedded NUL (the last string is 3 bytes).
    const std::string names[] = {"a/b",  "../b", "..",   ".",    "",     "a\\b", "a:b", "b?",  "b%",
                                 "b*",   "<b",   ">b",   "\"b",  "a|b",  "b\r",  "b\n", "b\t", std::string("b\0c", 3)};
    for (const std::string& name : names) {
        SCOPED_TRACE("name '" + name + "'");
        EXPECT_EQ(upload(name + " QUJD\n"), "upload: invalid file name!\n");
    }
    // No refused upload created a file, and the existing one kept its contents.
    EXPECT_EQ(files(), Names{"old.txt"});
    EXPECT_EQ(fileContents(folder.file("old.txt")), "kept");
}

TEST_F(ConsoleUploadTest, ACutCommandOrAMissingFolderWritesNothing)
{
    ASSERT_TRUE(folder.write("old.txt", "kept"));
    EXPECT_EQ(upload("old.txt", true), ""); // the connection ended inside the name
    EXPECT_EQ(fileContents(folder.file("old.txt")), "kept");

    // The console's folder does not exist, so the file cannot be created and the handler replies
    // with an error.
    Console elsewhere(folder.file("missing/"));
    SocketPair connection;
    connection.send("b QUJD\n");
    elsewhere.getCommands().at("upload").callback(connection.console, "");
    EXPECT_EQ(connection.received(), "can't create file!\n");
    // Nothing was written into the test's folder either.
    EXPECT_EQ(files(), Names{"old.txt"});
}

} // namespace
} // namespace e2d
