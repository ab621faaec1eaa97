// Widget images that cannot be loaded, for every widget that loads images:
// a missing file, a file that is no image and an unknown sprite frame each
// log a line naming the widget. Nine-slice renderers (button looks, image
// view, loading bar, slider bar and progress bar) keep the image they had,
// with its size, and go on drawing it; plain sprites (check-box images,
// slider ball) keep theirs for an unknown frame and go blank for a file
// they cannot take.

#include "engine/scene/Sprite.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CheckBox.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/LoadingBar.h"
#include "engine/widgets/Scale9Sprite.h"
#include "engine/widgets/Slider.h"
#include "tests/engine/platform/LogCapture.h"
#include "tests/engine/widgets/WidgetStage.h"

#include <functional>
#include <string>

namespace e2d::test {
namespace {

using ui::Button;
using ui::CheckBox;
using ui::ImageView;
using ui::LoadingBar;
using ui::Scale9Sprite;
using ui::Slider;
using ui::Widget;
using Kind = Widget::TextureResType;

// The colour of the grey slider tracks; a blanked slider ball leaves this grey showing at its
// probe point.
constexpr Rgba kGrey{128, 128, 128, 255};

// Fixture that writes the good PNGs each table row builds from, plus bad.png, a file that holds
// text instead of image data.
class WidgetImageTest : public WidgetStage {
protected:
    void SetUp() override
    {
        WidgetStage::SetUp();
        // After a fatal failure in the stage's SetUp, for example no GL view, no files are
        // written.
        if (HasFatalFailure()) {
            return;
        }
        // The 20x20 images serve buttons, image view, loading bar, check box and slider ball; the
        // 60x10 ones serve slider tracks and progress bars.
        blue = solidPng("blue.png", 20, 20, kBlue);
        red = solidPng("red.png", 20, 20, kRed);
        bar = solidPng("bar.png", 60, 10, kBlue);
        greyBar = solidPng("grey-bar.png", 60, 10, kGrey);
        EXPECT_TRUE(folder.write("bad.png", "not an image at all"));
    }

    // The texture a renderer shows.
    static Texture2D* textureOf(Node* renderer)
    {
        // A nine-slice renderer shows the texture of its inner sprite, or null when it has none;
        // every other renderer in the table is a Sprite.
        if (auto* nineSlice = dynamic_cast<Scale9Sprite*>(renderer)) {
            return nineSlice->getSprite() ? nineSlice->getSprite()->getTexture() : nullptr;
        }
        return static_cast<Sprite*>(renderer)->getTexture();
    }

public:
    // The good images (read by the table's makers).
    std::string blue, red, bar, greyBar;
};

// One image of one widget kind.
struct WidgetImage {
    const char* name;
    // The expected log line starts with this name and ": ", such as "Slider: ".
    const char* owner;  // named in the log line
    bool plainSprite;   // a file it cannot take leaves it blank
    // Makes the widget with a good image in place, on the stage at (64, 64).
    std::function<Widget*(WidgetImageTest&)> make;
    // Calls the loader under test with an image name and its kind.
    std::function<void(Widget*, const std::string&, Kind)> load;
    // The node whose texture and sizes are compared before and after the failed load.
    std::function<Node*(Widget*)> renderer;
    // Where the image shows (blue) while it is kept; none when it is not on
    // screen. Blank, the point shows `blankColour`.
    bool probed;
    // Probe point in stage pixels, origin bottom left.
    int x, y;
    // The colour at the probe point once a plain sprite has gone blank: clear over the empty
    // stage, grey over a slider track.
    Rgba blankColour;
};

// The widget's own protected children, picked by their index.
Node* protectedChild(Widget* widget, int index)
{
    return widget->getProtectedChildren().at(index);
}

TEST_F(WidgetImageTest, AnImageThatCannotBeLoadedKeepsTheCurrentOne)
{
    // Each row builds its widget with a good image in the slot under test; the pressed and
    // disabled looks use red as the normal look and are not probed, since only the normal look is
    // drawn.
    const WidgetImage images[] = {
        {"button, normal look", "Button", false,
         [](WidgetImageTest& t) { return Button::create(t.blue); },
         [](Widget* w, const std::string& name, Kind kind) { static_cast<Button*>(w)->loadTextureNormal(name, kind); },
         [](Widget* w) { return protectedChild(w, 0); }, true, 64, 64, kClear},
        {"button, pressed look", "Button", false,
         [](WidgetImageTest& t) { return Button::create(t.red, t.blue); },
         [](Widget* w, const std::string& name, Kind kind) { static_cast<Button*>(w)->loadTexturePressed(name, kind); },
         [](Widget* w) { return protectedChild(w, 1); }, false, 0, 0, kClear},
        {"button, disabled look", "Button", false,
         [](WidgetImageTest& t) { return Button::create(t.red, "", t.blue); },
         [](Widget* w, const std::string& name, Kind kind) { static_cast<Button*>(w)->loadTextureDisabled(name, kind); },
         [](Widget* w) { return protectedChild(w, 2); }, false, 0, 0, kClear},
        {"image view", "ImageView", false,
         [](WidgetImageTest& t) { return ImageView::createWithFile(t.blue); },
         [](Widget* w, const std::string& name, Kind kind) { static_cast<ImageView*>(w)->loadTexture(name, kind); },
         [](Widget* w) { return w->getVirtualRenderer(); }, true, 64, 64, kClear},
        {"loading bar", "LoadingBar", false,
         [](WidgetImageTest& t) {
             // The loading bar starts empty and is then given blue, so blue is the image to keep.
             LoadingBar* loading = LoadingBar::create();
             loading->loadTexture(t.blue);
             return loading;
         },
         [](Widget* w, const std::string& name, Kind kind) { static_cast<LoadingBar*>(w)->loadTexture(name, kind); },
         [](Widget* w) { return w->getVirtualRenderer(); }, true, 64, 64, kClear},
        {"slider bar", "Slider", false,
         [](WidgetImageTest& t) {
             Slider* slider = Slider::create();
             slider->loadBarTexture(t.bar);
             return slider;
         },
         [](Widget* w, const std::string& name, Kind kind) { static_cast<Slider*>(w)->loadBarTexture(name, kind); },
         [](Widget* w) { return protectedChild(w, 0); }, true, 84, 64, kClear},
        {"slider progress bar", "Slider", false,
         [](WidgetImageTest& t) {
             Slider* slider = Slider::create();
             slider->loadBarTexture(t.greyBar);
             slider->loadProgressBarTexture(t.bar);
             // At 100 percent the progress bar covers the grey track, so the probe at (64, 64)
             // sees blue.
             slider->setPercent(100);
             return slider;
         },
         [](Widget* w, const std::string& name, Kind kind) {
             static_cast<Slider*>(w)->loadProgressBarTexture(name, kind);
         },
         [](Widget* w) { return protectedChild(w, 1); }, true, 64, 64, kGrey},
        {"slider ball", "Slider", true,
         [](WidgetImageTest& t) {
             Slider* slider = Slider::create();
             slider->loadBarTexture(t.greyBar);
             // The ball sits over a grey track, so if it blanks, its probe at (36, 64) shows grey.
             slider->loadSlidBallTextureNormal(t.blue);
             return slider;
         },
         [](Widget* w, const std::string& name, Kind kind) {
             static_cast<Slider*>(w)->loadSlidBallTextureNormal(name, kind);
         },
         [](Widget* w) { return protectedChild(w, 2)->getChildren().at(0); }, true, 36, 64, kGrey},
        {"check box background", "CheckBox", true,
         [](WidgetImageTest& t) { return CheckBox::createWithTextures(t.blue, "", "", "", ""); },
         [](Widget* w, const std::string& name, Kind kind) {
             static_cast<CheckBox*>(w)->loadTextureBackGround(name, kind);
         },
         [](Widget* w) { return protectedChild(w, 0); }, true, 64, 64, kClear},
    };
    // One unloadable image: a path or a frame name, with the kind it is loaded as.
    struct Failure {
        const char* name;
        std::string image;
        Kind kind;
    };
    // The LOCAL cases read files; the PLIST case looks up a frame name that was never added to the
    // sprite-frame cache.
    const Failure failures[] = {
        {"missing file", folder.file("missing.png"), Kind::LOCAL},
        {"not an image", folder.file("bad.png"), Kind::LOCAL},
        {"unknown sprite frame", "no such frame", Kind::PLIST},
    };

    for (const WidgetImage& image : images) {
        for (const Failure& failure : failures) {
            // Labels each assertion, for example "slider ball, missing file".
            const std::string what = std::string(image.name) + ", " + failure.name;
            // Each row and failure pair gets a fresh widget, so no earlier failure carries over.
            Widget* widget = image.make(*this);
            ASSERT_NE(widget, nullptr) << what;
            widget->setPosition(Vec2(64, 64));
            scene->addChild(widget);
            // One frame draws the good image before its texture and sizes are recorded.
            frame();
            Node* renderer = image.renderer(widget);
            Texture2D* texture = textureOf(renderer);
            ASSERT_NE(texture, nullptr) << what;
            const Size rendererSize = renderer->getContentSize();
            const Size widgetSize = widget->getContentSize();
            if (image.probed) {
                // The good image must be on screen first, or the later check would prove nothing.
                ASSERT_TRUE(pixelIs(image.x, image.y, kBlue)) << what << ": before";
            }

            // The capture only covers the failing load.
            LogCapture log;
            image.load(widget, failure.image, failure.kind);
            EXPECT_TRUE(log.contains(std::string(image.owner) + ": ")) << what;
            frame();
            // For example, slider ball with missing file blanks; slider ball with unknown sprite
            // frame keeps blue; image view with bad.png keeps blue.
            const bool blanked = image.plainSprite && failure.kind == Kind::LOCAL;
            if (blanked) {
                EXPECT_TRUE(log.contains("stays blank")) << what;
                // A blanked sprite has a zero content size.
                EXPECT_TRUE(renderer->getContentSize().equals(Size::ZERO)) << what;
            } else {
                EXPECT_TRUE(log.contains("the current image stays")) << what;
                // The same texture object must stay, and neither the renderer's size nor the
                // widget's size may change.
                EXPECT_EQ(textureOf(renderer), texture) << what;
                EXPECT_TRUE(renderer->getContentSize().equals(rendererSize)) << what;
                EXPECT_TRUE(widget->getContentSize().equals(widgetSize)) << what;
            }
            if (image.probed) {
                EXPECT_TRUE(pixelIs(image.x, image.y, blanked ? image.blankColour : kBlue)) << what << ": after";
            }
            // Taking the widget off the stage keeps it out of the next pair's probes.
            widget->removeFromParent();
        }
    }
}

} // namespace
} // namespace e2d::test
