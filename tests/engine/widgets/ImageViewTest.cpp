// ImageView: fitting the image to the view (its own size, scaled,
// nine-sliced) read back, loads from files and sprite frames, cap insets,
// the nine-slice switch against ignore-size, an image that cannot be
// loaded, and cloning.

#include "engine/scene/Sprite.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/Scale9Sprite.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/widgets/WidgetStage.h"

namespace e2d::test {
namespace {

using ui::ImageView;
using ui::Scale9Sprite;
using ui::Widget;

// The images are written once per test into the fixture's folder, and the two paths are kept for
// the tests to load.
class ImageViewTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        // A fatal failure in the base SetUp leaves no stage to build on, so no images are written
        // and gtest skips the test body.
        if (HasFatalFailure()) {
            return;
        }
        // 50 x 50: red on the left half, green on the right.
        halves = png("halves.png", 50, 50, [](int x, int) { return x < 25 ? kRed : kGreen; });
        square = solidPng("blue.png", 20, 20, kBlue);
    }

    // The cast relies on the virtual renderer being a Scale9Sprite with nine-slice both off and
    // on. The tests call it in both states.
    Scale9Sprite* rendererOf(ImageView* view) { return static_cast<Scale9Sprite*>(view->getVirtualRenderer()); }

    // A file that is no image.
    std::string badImage()
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
        // return void.
        EXPECT_TRUE(folder.write("bad.png", "not an image at all"));
        return folder.file("bad.png");
    }

    std::string halves;
    std::string square;
};

TEST_F(ImageViewTest, IgnoringItsSizeItTakesTheImages)
{
    ImageView* view = ImageView::createWithFile(halves);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getDescription(), "ImageView");
    EXPECT_TRUE(view->isIgnoreContentAdaptWithSize());
    EXPECT_TRUE(view->getContentSize().equals(Size(50, 50)));
    view->setPosition(Vec2(64, 64));
    scene->addChild(view);
    // At (64, 64) with the centred anchor, the 50 x 50 image covers world 39 … 89. So x 45 falls
    // in the red half (39 … 64), x 83 in the green half, and x 35 left of the image.
    frame();
    EXPECT_EQ(rendererOf(view)->getScaleX(), 1);
    expectPixels({{"left half", 45, 64, kRed}, {"right half", 83, 64, kGreen}, {"outside", 35, 64, kClear}});

    solidFrame("frame", 10, 30, kWhite);
    // Ignore-size is still on, so the content size follows the newly loaded 10 x 30 frame.
    view->loadTexture("frame", Widget::TextureResType::PLIST);
    EXPECT_TRUE(view->getContentSize().equals(Size(10, 30)));
    EXPECT_EQ(view->getTextureResType(), Widget::TextureResType::PLIST);
}

TEST_F(ImageViewTest, ASetSizeScalesOrStretchesTheImage)
{
    ImageView* view = ImageView::createWithFile(halves);
    view->ignoreContentAdaptWithSize(false);
    view->setContentSize(Size(100, 50));
    view->setPosition(Vec2(64, 64)); // world (14, 39) … (114, 89)
    scene->addChild(view);
    frame();
    // Content of 100 x 50 over a 50 x 50 image gives a renderer scale of 100 / 50 = 2 on x and 50
    // / 50 = 1 on y. Red then spans world 14 … 64 and green 64 … 114, so x 60 is red, 68 green and
    // 118 past the end.
    EXPECT_EQ(rendererOf(view)->getScaleX(), 2);
    EXPECT_EQ(rendererOf(view)->getScaleY(), 1);
    expectPixels({{"left quarter", 20, 64, kRed}, {"left of the middle", 60, 64, kRed},
                  {"right of the middle", 68, 64, kGreen}, {"right end", 110, 64, kGreen},
                  {"past it", 118, 64, kClear}},
                 "scaled");

    // With nine-slice on, the renderer is sized through its preferred size instead of its scale.
    // Its scale drops back to 1, and the image still reaches both ends of the 100-wide view.
    view->setScale9Enabled(true);
    frame();
    EXPECT_TRUE(rendererOf(view)->getPreferredSize().equals(Size(100, 50)));
    EXPECT_EQ(rendererOf(view)->getScaleX(), 1);
    expectPixels({{"left end", 16, 64, kRed}, {"right end", 112, 64, kGreen}, {"past it", 118, 64, kClear}},
                 "nine-sliced");
}

TEST_F(ImageViewTest, NineSliceHoldsTheSetSizeAndGivesBackIgnoreSize)
{
    ImageView* view = ImageView::createWithFile(square);
    view->setScale9Enabled(true);
    // Turning nine-slice on switches ignore-size off and refuses to turn it back on. Turning
    // nine-slice off restores the earlier true state from createWithFile, so the content shrinks
    // back to the 20 x 20 image.
    EXPECT_FALSE(view->isIgnoreContentAdaptWithSize());
    view->ignoreContentAdaptWithSize(true);
    EXPECT_FALSE(view->isIgnoreContentAdaptWithSize()) << "refused while nine-sliced";
    view->setContentSize(Size(70, 30));
    EXPECT_TRUE(view->getContentSize().equals(Size(70, 30)));
    view->setScale9Enabled(false);
    EXPECT_TRUE(view->isIgnoreContentAdaptWithSize()) << "as before nine-slice";
    EXPECT_TRUE(view->getContentSize().equals(Size(20, 20)));
}

TEST_F(ImageViewTest, LoadsOnlyWhatChanged)
{
    ImageView* view = ImageView::createWithFile(square);
    Scale9Sprite* renderer = rendererOf(view);
    // The odd 3 x 3 preferred size is a marker. It survives only if loading the same path with the
    // same LOCAL kind does nothing.
    renderer->setPreferredSize(Size(3, 3)); // a reload would give it 20 x 20 again
    view->loadTexture(square);
    EXPECT_TRUE(renderer->getContentSize().equals(Size(3, 3))) << "same name and kind: not loaded again";
    // An empty name is ignored, and the current file name stays.
    view->loadTexture("");
    EXPECT_EQ(view->getTextureFile(), square);

    // The same name as a sprite frame is another image.
    solidFrame(square, 8, 8, kGreen);
    view->loadTexture(square, Widget::TextureResType::PLIST);
    EXPECT_TRUE(view->getContentSize().equals(Size(8, 8)));
}

TEST_F(ImageViewTest, CapInsetsAreCutToTheImage)
{
    ImageView* view = ImageView::createWithFile(png("64.png", 64, 64, [](int, int) { return kWhite; }));
    struct Case {
        Rect insets;
        Rect expected;
    };
    // On the 64 x 64 image: width 80 reaches past the image, so x and width become 0. Height 70
    // does the same to y and height. Insets at 4 with size 56 end at 60 and are kept.
    for (const Case& c : {Case{Rect(0, 0, 80, 10), Rect(0, 0, 0, 10)}, Case{Rect(5, 6, 10, 70), Rect(5, 0, 10, 0)},
                          Case{Rect(4, 4, 56, 56), Rect(4, 4, 56, 56)}}) {
        view->setCapInsets(c.insets);
        EXPECT_TRUE(view->getCapInsets().equals(c.expected));
    }
    // Without nine-slice, the insets are kept on the view only. Enabling nine-slice hands the
    // clamped insets to the renderer.
    EXPECT_TRUE(rendererOf(view)->getCapInsets().equals(Rect::ZERO)) << "not given to the renderer without nine-slice";
    view->setScale9Enabled(true);
    EXPECT_TRUE(rendererOf(view)->getCapInsets().equals(Rect(4, 4, 56, 56)));
}

TEST_F(ImageViewTest, AnImageThatCannotBeLoadedKeepsTheCurrentOne)
{
    ImageView* view = ImageView::createWithFile(square);
    view->setPosition(Vec2(64, 64));
    scene->addChild(view);
    struct Case {
        const char* name;
        std::string image;
        Widget::TextureResType kind;
    };
    // badImage writes its file while the list is built, before the loop runs.
    for (const Case& c : {Case{"missing file", folder.file("missing.png"), Widget::TextureResType::LOCAL},
                          Case{"not an image", badImage(), Widget::TextureResType::LOCAL},
                          Case{"unknown frame", "no such frame", Widget::TextureResType::PLIST}}) {
        // Each case first reloads the good blue image and draws it. The check after the bad load
        // then compares against a known picture. The ASSERT stops the loop if even the good image
        // failed to show.
        view->loadTexture(square);
        frame();
        ASSERT_TRUE(pixelIs(64, 64, kBlue)) << c.name;
        const Size size = view->getContentSize();
        // The capture covers only the bad load, so the expected message must come from that call.
        LogCapture log;
        view->loadTexture(c.image, c.kind);
        EXPECT_TRUE(log.contains("ImageView")) << c.name;
        EXPECT_TRUE(view->getContentSize().equals(size)) << c.name;
        frame();
        EXPECT_TRUE(pixelIs(64, 64, kBlue)) << c.name << ": the old image, not a blank";
    }
    view->loadTexture(square);
    frame();
    EXPECT_TRUE(pixelIs(64, 64, kBlue)) << "a good image afterwards";
}

TEST_F(ImageViewTest, AClonedViewShowsTheSameImage)
{
    ImageView* view = ImageView::createWithFile(square);
    view->setScale9Enabled(true);
    view->setCapInsets(Rect(5, 5, 10, 10));
    view->setContentSize(Size(40, 30));
    // clone returns a base pointer. dynamic_cast yields null if the copy is not an ImageView,
    // which the ASSERT catches before any field is read.
    auto* copy = dynamic_cast<ImageView*>(view->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTextureFile(), square);
    EXPECT_TRUE(copy->isScale9Enabled());
    EXPECT_TRUE(copy->getCapInsets().equals(Rect(5, 5, 10, 10)));
    EXPECT_TRUE(copy->getContentSize().equals(Size(40, 30)));
}

} // namespace
} // namespace e2d::test
