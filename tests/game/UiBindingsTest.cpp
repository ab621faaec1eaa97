// The ui module through the real host on the headless surface: widgets,
// image views, layouts and colour layers made and placed from scripts and
// drawn; touches sent through the platform view reaching the scripts' widget
// functions with the engine's event codes; list, page and scroll views
// driven from scripts and reporting; texts and check boxes; text fields and
// edit boxes taking what the keyboard types and reporting the return; the
// video player's events from the stand-in movie player; the class-name
// rows, the module's order; and wrong arguments reported without harm.
#include "tests/game/ScreenHostFixture.h"

#include "engine/widgets/EditBox.h"
#include "engine/widgets/LayoutComponent.h"
#include "engine/widgets/TextBMFont.h"
#include "engine/widgets/VideoPlayer.h"
#include "engine/widgets/linux/UIVideoViewWrapperLinux.h"
#include "host/video/MoviePlayer.h"
#include "game/UI/UiBindings.h"
#include "tests/support/ColourClips.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2d::test {
namespace {

// Solid colours, given per channel from 0 to 255, are used both to write the images and to check
// drawn pixels, so a drawn pixel can be compared to the value it was made from.
const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kGrey{128, 128, 128, 255};

// The headless surface is kSize by kSize points, 128 by 128, so every pixel the tests check lies
// in 0 to 127 on each axis.
constexpr int kSize = 128;

// One sprite frame, "frame", the whole of blue.png.
const char* const kSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>frames</key><dict>
  <key>frame</key><dict>
    <key>aliases</key><array/>
    <key>spriteOffset</key><string>{0,0}</string>
    <key>spriteSize</key><string>{16,16}</string>
    <key>spriteSourceSize</key><string>{16,16}</string>
    <key>textureRect</key><string>{{0,0},{16,16}}</string>
    <key>textureRotated</key><false/>
  </dict>
</dict>
<key>metadata</key><dict>
  <key>format</key><integer>3</integer>
  <key>textureFileName</key><string>blue.png</string>
</dict>
</dict></plist>
)";

// Each test runs Lua through run and eval, draws frames with tick, and sends touches with tap and
// drag. Script callbacks log into events and are read back with heard().
class UiBindingsTest : public ScreenHostTest {
protected:
    // The same size is passed for width and height, which gives a square 128 by 128 surface.
    UiBindingsTest() : ScreenHostTest(kSize, kSize) {}

    // The base class's SetUp comes first; the files written next go under bundle/, where scripts
    // later find them by bare name such as 'red.png'.
    void SetUp() override
    {
        ScreenHostTest::SetUp();
        // Images made from these 16 by 16 files are 16 points on each side. For example, a view
        // with its lower-left corner at (48, 48) covers pixels 48 to 63, so (56, 56) lands in its
        // middle.
        writeImage("bundle/red.png", 16, 16, kRed);
        writeImage("bundle/green.png", 16, 16, kGreen);
        writeImage("bundle/blue.png", 16, 16, kBlue);
        writeImage("bundle/grey.png", 16, 16, kGrey);
        // A 16 x 8 image, red on its left half and blue on its right.
        writeImage("bundle/halves.png", 16, 8, [](int x, int) { return x < 8 ? kRed : kBlue; });
        // The sheet is written as a file; if the write fails, ASSERT_TRUE stops SetUp so no test
        // runs without it.
        ASSERT_TRUE(dir.write("bundle/sheet.plist", kSheet));
        // The stage script, the list helpers and these helpers are launched as one script. Four
        // widget kinds share one recorder that writes kind:name:code, and names[widget] turns a
        // widget into a readable name. heard() drops repeats only when they follow each other, so
        // "a a b a" becomes "a b a". place() sets anchor (0, 0), so the x and y given are the
        // lower-left corner.
        launch(std::string(kStageScript) + kListHelpers + R"(
-- Every widget event as kind:name:code, the widget named through names.
events, names = {}, {}
for _, kind in ipairs{ 'CheckBox', 'PageView', 'ListView', 'ScrollView' } do
  P.geui_setCallback(kind, function(widget, code)
    events[#events + 1] = kind .. ':' .. tostring(names[widget]) .. ':' .. code
  end)
end
-- The events since the last call, each once in a row (scrolling repeats).
function heard()
  local out, last = {}, nil
  for _, e in ipairs(events) do
    if e ~= last then out[#out + 1] = e end
    last = e
  end
  events = {}
  return table.concat(out, ' ')
end
-- Names a widget, puts it on the stage at (x, y) by its lower-left corner
-- with the given size (when given), and answers it.
function place(name, w, x, y, width, height)
  names[w] = name
  P.geNode_setAnchorPoint(w, 0, 0)
  P.geNode_setPosition(w, x, y)
  if width then P.geNode_setContentSize(w, width, height) end
  P.geNode_addChild(stage, w)
  return w
end
-- A layout of one colour, size 64 x 64, to serve as a page or an item.
function panel(file, width, height)
  local l = P.geLayout_create()
  P.geNode_setContentSize(l, width or 64, height or 64)
  P.geLayout_setBackGroundImage(l, file, 0)
  return l
end
)");
        // One frame runs after launch, so each test body starts after the launched stage has had a
        // frame.
        tick();
    }
};

// Checks the exported binding table, both the order of its rows and the count, and checks that
// each class-ID and class-name pair agrees with the object's type.
TEST_F(UiBindingsTest, TheModuleHasItsRowsInTheirOrderAndTheClassNames)
{
    // Names are joined four to a line. A row whose count is a multiple of 4 starts with a newline
    // and the others with a space. So row 0 gives "\ngeui_setCallback", row 1 " geui_doLayout" and
    // row 4 "\ngeTextBMFont_getString", which matches the leading newline of the expected raw
    // string.
    std::string names;
    int count = 0;
    // The table ends at a row whose name is null, as luaL_Reg arrays do. count grows in step with
    // row, so it ends equal to the number of real rows.
    for (const luaL_Reg* row = uiBindingRows(); row->name; ++row, ++count) {
        names += std::string(count % 4 ? " " : "\n") + row->name;
    }
    // There are 28 full lines of four and a last line of three, so 28 × 4 + 3 = 115.
    EXPECT_EQ(count, 115);
    // The whole string is compared, so adding, removing, renaming or moving any row breaks this
    // expectation.
    EXPECT_EQ(names, R"(
geui_setCallback geui_doLayout geWidget_create geTextBMFont_setString
geTextBMFont_getString geEditBox_create geEditBox_setText geEditBox_getText
geEditBox_setFont geCheckBox_create geCheckBox_setSelected geCheckBox_isSelected
geCheckBox_addEventListener geImageView_create geImageView_setFlippedX geImageView_setFlippedY
geListView_removeAllItems geListView_create geListView_setDirection geListView_setGravity
geListView_setItemsMargin geListView_getItemsMargin geListView_doLayout geListView_setInnerContainerSize
geListView_getInnerContainerSize geListView_hasItems geListView_removeLastItem geListView_removeItem
geListView_pushBackCustomItem geListView_getInnerContainer geListView_jumpToTop geListView_jumpToBottom
geListView_scrollToBottom geListView_scrollToTop geListView_setItemModel geListView_pushBackDefaultItem
geListView_setBounceEnabled geListView_setTouchEnabled geListView_getItem geListView_getItemCount
geListView_addEventListener geLayout_create geLayout_setBackGroundImage gePageView_create
gePageView_addEventListener gePageView_addPage gePageView_getPage gePageView_getCurPageIndex
gePageView_getPageCount gePageView_getPages gePageView_getPageCount gePageView_removeAllPages
gePageView_scrollToPage gePageView_setBackGroundImage gePageView_removeBackGroundImage gePageView_setTouchEnabled
geLayerColor_create gePageView_setCurrentPageIndex geText_create geText_setString
geText_getString geText_setFlippedX geText_setFlippedY geTextField_create
geTextField_setString geTextField_getString geTextField_setFlippedX geTextField_setFlippedY
geVideoPlayer_create geVideoPlayer_setKeepAspectRatioEnabled geVideoPlayer_setFullScreenEnabled geVideoPlayer_addEventListener
geVideoPlayer_play geVideoPlayer_stop geVideoPlayer_pause geVideoPlayer_resume
geScrollView_create geScrollView_setDirection geScrollView_setBounceEnabled geScrollView_setInnerContainerSize
geScrollView_getInnerContainerSize geScrollView_getInnerContainerPosition geScrollView_setInnerContainerPosition geScrollView_getInnerContainer
geScrollView_stopAutoScroll geScrollView_jumpToTop geScrollView_jumpToBottom geScrollView_addEventListener
geScrollView_setTouchEnabled geWidget_getClassID geWidget_getClassName geEditBox_getClassID
geEditBox_getClassName geCheckBox_getClassID geCheckBox_getClassName geImageView_getClassID
geImageView_getClassName geListView_getClassID geListView_getClassName geScrollView_getClassID
geScrollView_getClassName geTextBMFont_getClassID geTextBMFont_getClassName geLayout_getClassID
geLayout_getClassName gePageView_getClassID gePageView_getClassName geLayerColor_getClassID
geLayerColor_getClassName geText_getClassID geText_getClassName geTextField_getClassID
geTextField_getClassName geVideoPlayer_getClassID geVideoPlayer_getClassName)");

    // Each class pair answers the run-time type name of its objects.
    ASSERT_EQ(run(R"(
      made = {
        Widget = P.geWidget_create(), CheckBox = P.geCheckBox_create('grey.png', 'grey.png', 'green.png', 'grey.png',
          'green.png'), ImageView = P.geImageView_create('red.png', 0), ListView = P.geListView_create(),
        ScrollView = P.geScrollView_create(), Layout = P.geLayout_create(), PageView = P.gePageView_create(),
        LayerColor = P.geLayerColor_create(1, 2, 3, 4, 5, 6), Text = P.geText_create('x', 'Sans', 12),
        EditBox = P.geEditBox_create(40, 10, 'grey.png'), TextField = P.geTextField_create('type', 'Sans', 12),
        VideoPlayer = P.geVideoPlayer_create('none.mp4'),
      }
      out = {}
      for class, object in pairs(made) do
        local id, name = P['ge' .. class .. '_getClassID'](), P['ge' .. class .. '_getClassName']()
        if id ~= name or id ~= P.getObjectTypeID(object) then out[#out + 1] = class .. '=' .. tostring(id) end
      end
      table.sort(out)
    )"),
              "");
    // out collects each class whose ID differs from its name, or from the type ID of an object
    // that class made. All twelve classes in made have to agree for out to stay empty. The sort
    // makes the text the same whatever order pairs() visits in.
    EXPECT_EQ(eval("table.concat(out, ' ')"), "");
    // These fixed strings pin the run-time type names. TextBMFont is checked here even though it
    // has no create row. VideoPlayer's name comes from the experimental::ui namespace, the same
    // one the C++ type is looked up in.
    EXPECT_EQ(eval("list(P.geWidget_getClassID(), P.geListView_getClassName(), P.geLayerColor_getClassID(), "
                   "P.geScrollView_getClassID(), P.geTextBMFont_getClassName(), P.geText_getClassID(), "
                   "P.geEditBox_getClassName(), P.geTextField_getClassID(), P.geVideoPlayer_getClassName())"),
              "N3e2d2ui6WidgetE,N3e2d2ui8ListViewE,N3e2d10LayerColorE,N3e2d2ui10ScrollViewE,"
              "N3e2d2ui10TextBMFontE,N3e2d2ui4TextE,N3e2d2ui7EditBoxE,N3e2d2ui9TextFieldE,"
              "N3e2d12experimental2ui11VideoPlayerE");
}

// Sets out views at known points and checks single pixels of the drawn frame against the colours
// of their images.
TEST_F(UiBindingsTest, ImagesLayoutsAndColourLayersAreMadePlacedAndDrawn)
{
    // The layout: image at (8, 8) covers x 8 to 23 and y 8 to 15. flipped is anchored at its
    // centre at (16, 28), so it covers x 8 to 23 and y 24 to 31. back covers 40 to 63 on both
    // axes. layer covers (72, 8) to (87, 23) and wrapped covers (96, 8) to (111, 23).
    ASSERT_EQ(run(R"(
      image = place('image', P.geImageView_create('halves.png', 0), 8, 8)
      flipped = place('flipped', P.geImageView_create('halves.png', 0), 16, 28)
      P.geNode_setAnchorPoint(flipped, 0.5, 0.5)
      P.geImageView_setFlippedX(flipped, true)
      back = place('back', P.geLayout_create(), 40, 8, 24, 24)
      P.geLayout_setBackGroundImage(back, 'green.png', 0)
      layer = P.geLayerColor_create(255, 0, 0, 128, 16, 16)
      P.geNode_setPosition(layer, 72, 8)
      P.geNode_addChild(stage, layer)
      wrapped = P.geLayerColor_create(256, 255, 0, 255, 16, 16)
      P.geNode_setPosition(wrapped, 96, 8)
      P.geNode_addChild(stage, wrapped)
      plain = place('plain', P.geWidget_create(), 0, 0)
    )"),
              "");
    // The content size comes from the image itself, which is 16 wide and 8 high, because no size
    // was passed to place.
    EXPECT_EQ(eval("list(P.geNode_getContentSize(image))"), "16,8");
    // Drawing happens only in a frame, so the pixel checks below need this tick first.
    tick();
    // Pixel (10, 10) lies in the image's left half (x 8 to 15), which is red, and (20, 10) lies in
    // its right half, which is blue.
    EXPECT_TRUE(pixelIs(10, 10, kRed));
    EXPECT_TRUE(pixelIs(20, 10, kBlue));
    // Mirrored: blue on the left.
    EXPECT_TRUE(pixelIs(10, 26, kBlue));
    // Mirroring moves the blue right half to x 8 to 15 and the red half to x 16 to 23.
    EXPECT_TRUE(pixelIs(20, 26, kRed));
    // The background image is stretched over the layout's 24 by 24 size, so (50, 20) is green.
    EXPECT_TRUE(pixelIs(50, 20, kGreen));
    // Half-transparent red over the clear frame (its alpha blended too);
    // 256 counts as 0.
    EXPECT_TRUE(pixelIs(80, 16, Rgba{128, 0, 0, 64}, 3));
    // A red channel of 256 becomes 0, so the wrapped layer draws as 0, 255, 0, which is plain
    // green.
    EXPECT_TRUE(pixelIs(104, 16, kGreen));

    // A sprite frame's name with kind 1; a file that does not load leaves
    // the view blank.
    ASSERT_EQ(run("P.geSpriteFrameCache_addSpriteFrames(P.geSpriteFrameCache_getInstance(), 'sheet.plist') "
                  "framed = place('framed', P.geImageView_create('frame', 1), 72, 40) "
                  "missing = place('missing', P.geImageView_create('none.png', 0), 96, 40)"),
              "");
    // A second frame draws the two views just added.
    tick();
    // framed covers x 72 to 87 and y 40 to 55. The sheet's only frame is the whole of blue.png, so
    // (80, 48) is blue.
    EXPECT_TRUE(pixelIs(80, 48, kBlue));
    // The missing image draws nothing at (100, 44), so the surface's background colour shows
    // there.
    EXPECT_TRUE(pixelIs(100, 44, kBackground));
    // The load that failed neither reported an argument nor raised an error into the handler.
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

// Covers how check box taps reach scripts, how the callback for a kind is replaced or cleared, and
// how a failing callback is handled.
TEST_F(UiBindingsTest, ATapOnACheckBoxReachesTheScriptWithSelectedAndUnselected)
{
    // The five images appear in the order the checks below rely on. Grey shows while unselected
    // and green, the third image, shows once selected. box's centre is (56, 56) and other's is
    // (16, 16).
    ASSERT_EQ(run(R"(
      box = place('box', P.geCheckBox_create('grey.png', 'blue.png', 'green.png', 'grey.png', 'red.png'), 48, 48)
      other = place('other', P.geCheckBox_create('grey.png', 'blue.png', 'green.png', 'grey.png', 'red.png'), 8, 8)
    )"),
              "");
    tick();
    // A new box is unselected, so its grey background shows.
    EXPECT_TRUE(pixelIs(56, 56, kGrey));
    // Without addEventListener a tap toggles the box but tells nobody.
    tap(56, 56);
    // The tap selected the box; heard() is empty because no listener has been added to the box
    // yet.
    EXPECT_EQ(eval("list(P.geCheckBox_isSelected(box), heard())"), "true,");
    tick();
    EXPECT_TRUE(pixelIs(56, 56, kGreen)); // the cross over the selected background

    // box starts selected and other unselected. The first tap unselects box and is heard as code
    // 1. The second tap selects it, code 0, and the tap on other selects it, code 0. So 0 means
    // selected and 1 means unselected.
    ASSERT_EQ(run("P.geCheckBox_addEventListener(box); P.geCheckBox_addEventListener(other)"), "");
    tap(56, 56);
    tap(56, 56);
    tap(16, 16);
    EXPECT_EQ(eval("heard()"), "CheckBox:box:1 CheckBox:box:0 CheckBox:other:0");
    // Setting the state from the script tells nobody.
    ASSERT_EQ(run("P.geCheckBox_setSelected(box, false)"), "");
    // Setting state from the script changes box only; other is still selected from its tap.
    EXPECT_EQ(eval("list(P.geCheckBox_isSelected(box), P.geCheckBox_isSelected(other), heard())"), "false,true,");

    // Another function for the kind replaces the first; a kind that is not
    // one stores nothing, and no function means no call.
    ASSERT_EQ(run(R"(
      P.geui_setCallback('CheckBox', function(w, code) events[#events + 1] = 'new:' .. names[w] .. ':' .. code end)
      P.geui_setCallback('Checkbox', function() error('never') end)
    )"),
              "");
    // box was false, so this tap selects it and the new function logs code 0. The 'Checkbox'
    // spelling stored nothing, so 'never' is never raised.
    tap(56, 56);
    EXPECT_EQ(eval("heard()"), "new:box:0");
    // With the kind's function set to nil, the next tap still toggles box from selected to
    // unselected but nothing is logged.
    ASSERT_EQ(run("P.geui_setCallback('CheckBox', nil)"), "");
    tap(56, 56);
    EXPECT_EQ(eval("list(heard(), P.geCheckBox_isSelected(box))"), ",false");
    // A function that fails goes to the message handler; the box carries on.
    ASSERT_EQ(run("P.geui_setCallback('CheckBox', function() error('box failed') end)"), "");
    // The Lua stack height is taken now, to show that failing callbacks leave nothing behind on
    // the stack.
    const int height = lua_gettop(state());
    tap(56, 56);
    tap(56, 56);
    EXPECT_EQ(lua_gettop(state()), height);
    // Each of the two taps raised once, and both errors went to the message handler rather than
    // being reported as bad arguments.
    EXPECT_EQ(eval("#handled"), "2");
    EXPECT_NE(eval("handled[1]").find("box failed"), std::string::npos);
    EXPECT_EQ(eval("#reported"), "0");
}

// Covers the pages of a page view, turning by drag and by script, touch being off, and the view's
// own background.
TEST_F(UiBindingsTest, PageViewsTurnByDragAndByScriptAndReportTurning)
{
    // The view covers (32, 32) to (95, 95), so (64, 64) is its centre. getPages is read before any
    // page exists, and re-adding page 0 leaves the count at three.
    ASSERT_EQ(run(R"(
      pages = place('pages', P.gePageView_create(), 32, 32, 64, 64)
      empty = P.gePageView_getPages(pages)
      for _, file in ipairs{ 'red.png', 'green.png', 'blue.png' } do P.gePageView_addPage(pages, panel(file)) end
      P.gePageView_addPage(pages, P.gePageView_getPage(pages, 0)) -- a page already there is ignored
      P.gePageView_addEventListener(pages)
    )"),
              "");
    // An empty page view gives an empty table, not nil.
    EXPECT_EQ(eval("#empty"), "0");
    // getPages is a Lua table starting at 1, so [2] is page index 1. Indices 3 and -1 are out of
    // range and give nil.
    EXPECT_EQ(eval("list(P.gePageView_getPageCount(pages), #P.gePageView_getPages(pages), "
                   "P.gePageView_getPages(pages)[2] == P.gePageView_getPage(pages, 1), "
                   "P.gePageView_getPage(pages, 3), P.gePageView_getPage(pages, -1), "
                   "P.gePageView_getCurPageIndex(pages))"),
              "3,3,true,nil,nil,0");
    tick();
    // Page 0 is the red panel.
    EXPECT_TRUE(pixelIs(64, 64, kRed));

    // A drag to the left turns to the next page once the slide ends.
    drag(80, 64, 40, 64);
    // Twenty frames let the slide that follows the leftward drag of 40 points finish. The turn is
    // logged as code 0.
    tick(20);
    EXPECT_EQ(eval("list(P.gePageView_getCurPageIndex(pages), heard())"), "1,PageView:pages:0");
    EXPECT_TRUE(pixelIs(64, 64, kGreen));

    // By script: a slide reports, a jump does not.
    ASSERT_EQ(run("P.gePageView_scrollToPage(pages, 2)"), "");
    // scrollToPage slides over frames and is logged as code 0 like a dragged turn.
    tick(20);
    EXPECT_EQ(eval("list(P.gePageView_getCurPageIndex(pages), heard())"), "2,PageView:pages:0");
    EXPECT_TRUE(pixelIs(64, 64, kBlue));
    // setCurrentPageIndex jumps straight to the page; heard() then shows nothing.
    ASSERT_EQ(run("P.gePageView_setCurrentPageIndex(pages, 0)"), "");
    tick();
    EXPECT_EQ(eval("list(P.gePageView_getCurPageIndex(pages), heard())"), "0,");
    EXPECT_TRUE(pixelIs(64, 64, kRed));

    // Without touch the drag does nothing.
    ASSERT_EQ(run("P.gePageView_setTouchEnabled(pages, false)"), "");
    // The same drag that turned the page earlier leaves index 0 once touch is disabled.
    drag(80, 64, 40, 64);
    tick(20);
    EXPECT_EQ(eval("list(P.gePageView_getCurPageIndex(pages), heard())"), "0,");

    // The view's own background shows when it has no pages.
    ASSERT_EQ(run("P.gePageView_removeAllPages(pages); P.gePageView_setBackGroundImage(pages, 'grey.png', 0)"), "");
    EXPECT_EQ(eval("list(P.gePageView_getPageCount(pages), #P.gePageView_getPages(pages))"), "0,0");
    tick();
    EXPECT_TRUE(pixelIs(64, 64, kGrey));
    ASSERT_EQ(run("P.gePageView_removeBackGroundImage(pages)"), "");
    tick();
    EXPECT_TRUE(pixelIs(64, 64, kBackground));
    // None of these steps reported an argument or raised an error.
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

// Covers list view items, margin and layout, scroll events shared between two lists, jumps and
// timed scrolls, removal, the item model and the smallest inner size.
TEST_F(UiBindingsTest, ListViewsHoldItemsAndReportScrollEventsToOneFunction)
{
    // Three 40-high items with the margin read back as 4 stack to 3 × 40 + 2 × 4 = 128, the inner
    // height checked below.
    ASSERT_EQ(run(R"(
      items = place('items', P.geListView_create(), 0, 0, 64, 64)
      P.geListView_setItemsMargin(items, 4.7)
      for _, file in ipairs{ 'red.png', 'green.png', 'blue.png' } do
        P.geListView_pushBackCustomItem(items, panel(file, 64, 40))
      end
      P.geListView_doLayout(items)
    )"),
              "");
    // A margin of 4.7 is read back as 4, and the inner container is 64 by 128.
    EXPECT_EQ(eval("list(P.geListView_getItemCount(items), P.geListView_hasItems(items), "
                   "P.geListView_getItemsMargin(items), P.geListView_getInnerContainerSize(items))"),
              "3,true,4,64,128");
    // Items live in the inner container, not in the list itself; indices 3 and -1 give nil.
    EXPECT_EQ(eval("list(P.geNode_getParent(P.geListView_getItem(items, 0)) == P.geListView_getInnerContainer(items), "
                   "P.geListView_getItem(items, 3), P.geListView_getItem(items, -1))"),
              "true,nil,nil");
    // The first item sits at the top, the inner container's top at the
    // view's (items are placed in the layout pass before drawing).
    tick();
    // Item 0 sits at y 128 − 40 = 88, the top of the 128-high container.
    EXPECT_EQ(eval("list(P.geNode_getPosition(P.geListView_getItem(items, 0)))"), "0,88");
    // The container's y is 64 − 128 = −64, which lines its top up with the view's top.
    EXPECT_EQ(eval("list(P.geNode_getPosition(P.geListView_getInnerContainer(items)))"), "0,-64");

    // A sprite is no item: logged, nothing added.
    log.clear();
    // A sprite is refused with a log line, so the log is cleared first and checked for that text.
    ASSERT_EQ(run("P.geListView_pushBackCustomItem(items, P.geSprite_create('red.png'))"), "");
    EXPECT_TRUE(log.contains("is not geWidget"));
    // A null pointer adds nothing either; the count stays 3 and nothing is reported.
    ASSERT_EQ(run("P.geListView_pushBackCustomItem(items, pointer(nil))"), "");
    EXPECT_EQ(eval("list(P.geListView_getItemCount(items), #reported)"), "3,0");

    // Scroll events, not selections, reach the list's function; a second
    // list shares it and is told apart by its first argument.
    ASSERT_EQ(run(R"(
      other = place('other', P.geListView_create(), 64, 0, 64, 64)
      P.geListView_setDirection(other, 2)
      for i = 1, 3 do P.geListView_pushBackCustomItem(other, panel('grey.png', 40, 64)) end
      P.geListView_addEventListener(items)
      P.geListView_addEventListener(other)
    )"),
              "");
    // This frame lays out and draws the second list before the touches.
    tick();
    // A tap selects but does not scroll, and selections are not passed to the scripts, so heard()
    // stays empty.
    tap(32, 32);
    tick();
    EXPECT_EQ(eval("heard()"), "");
    drag(32, 20, 32, 50); // content up: scrolling toward the bottom
    tick(90);              // until the flick has run out
    // rfind with position 0 tests that the text starts with the prefix: the first event heard for
    // items is code 4, scrolling.
    EXPECT_EQ(eval("heard()").rfind("ListView:items:4", 0), 0u);
    drag(100, 32, 60, 32); // out of the other list's area midway; it still follows the finger
    const std::string heard = eval("heard()");
    // The drag starts at x 100, inside other, which covers x 64 to 127, so only other's events are
    // heard.
    EXPECT_EQ(heard.rfind("ListView:other:4", 0), 0u) << heard;
    EXPECT_EQ(heard.find("items"), std::string::npos) << heard;

    // Jumps, timed scrolls and their edge events.
    ASSERT_EQ(run("P.geListView_jumpToBottom(items)"), "");
    // Jumping to the bottom moves the container from −64 to 0 at once.
    EXPECT_EQ(eval("list(P.geNode_getPosition(P.geListView_getInnerContainer(items)))"), "0,0");
    ASSERT_EQ(run("P.geListView_scrollToTop(items, 0.1, false)"), "");
    tick(12);
    // A scroll of 0.1 seconds has reached the top within twelve frames, and code 0 is heard for
    // it.
    EXPECT_EQ(eval("list(P.geNode_getPosition(P.geListView_getInnerContainer(items)))"), "0,-64");
    EXPECT_NE(eval("heard()").find("ListView:items:0"), std::string::npos);
    ASSERT_EQ(run("P.geListView_scrollToBottom(items, 0.1, true)"), "");
    tick(12);
    EXPECT_EQ(eval("list(P.geNode_getPosition(P.geListView_getInnerContainer(items)))"), "0,0");
    // Reaching the bottom is heard as code 1.
    EXPECT_NE(eval("heard()").find("ListView:items:1"), std::string::npos);
    ASSERT_EQ(run("P.geListView_jumpToTop(items)"), "");
    // jumpToTop puts the container straight back at −64.
    EXPECT_EQ(eval("list(P.geNode_getPosition(P.geListView_getInnerContainer(items)))"), "0,-64");

    // Removing: out of range is ignored, the last, one by index, all.
    ASSERT_EQ(run(R"(
      second = P.geListView_getItem(items, 1)
      P.geListView_removeItem(items, 7)
      P.geListView_removeItem(items, -1)
      P.geListView_removeLastItem(items)
      P.geListView_removeItem(items, 0)
    )"),
              "");
    // Index 7 and index −1 are ignored. removeLastItem drops item 2 and removeItem(0) drops item
    // 0, which leaves the item saved as second alone at index 0.
    EXPECT_EQ(eval("list(P.geListView_getItemCount(items), P.geListView_getItem(items, 0) == second)"), "1,true");
    ASSERT_EQ(run("P.geListView_removeAllItems(items)"), "");
    // After removing all items, hasItems answers false.
    EXPECT_EQ(eval("list(P.geListView_getItemCount(items), P.geListView_hasItems(items))"), "0,false");

    // A model cloned as the default item; nothing without a model.
    ASSERT_EQ(run(R"(
      fresh = place('fresh', P.geListView_create(), 0, 0, 64, 64)
      P.geListView_pushBackDefaultItem(fresh)
      model = panel('red.png', 64, 10)
      P.geListView_setItemModel(fresh, model)
      P.geListView_pushBackDefaultItem(fresh)
      P.geListView_pushBackDefaultItem(fresh)
    )"),
              "");
    // The first push had no model and added nothing. The two later pushes each add a copy, a
    // Layout of 64 by 10, and neither is the model itself.
    EXPECT_EQ(eval("list(P.geListView_getItemCount(fresh), P.geListView_getItem(fresh, 0) ~= model, "
                   "P.getObjectTypeID(P.geListView_getItem(fresh, 1)), P.geNode_getContentSize(P.geListView_getItem(fresh, 1)))"),
              "2,true,N3e2d2ui6LayoutE,64,10");
    // The inner container is never smaller than the view.
    ASSERT_EQ(run("P.geListView_setInnerContainerSize(fresh, 10, 10)"), "");
    // Asking for 10 by 10 gives the view's own 64 by 64.
    EXPECT_EQ(eval("list(P.geListView_getInnerContainerSize(fresh))"), "64,64");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

// Covers the inner container of a scroll view, jumps and direct placing, bouncing at an edge, a
// flick and stopping it, direction, and touch being off.
TEST_F(UiBindingsTest, ScrollViewsMoveTheirInnerContainerAndReport)
{
    // The 64 by 64 view covers (32, 32) to (95, 95). Its inner container is 192 high, and the red
    // panel fills the container's lowest 64 points.
    ASSERT_EQ(run(R"(
      scroll = place('scroll', P.geScrollView_create(), 32, 32, 64, 64)
      P.geScrollView_setInnerContainerSize(scroll, 64, 192)
      inner = P.geScrollView_getInnerContainer(scroll)
      P.geNode_addChild(scroll, panel('red.png', 64, 64)) -- into the inner container, at its bottom
      P.geScrollView_addEventListener(scroll)
      P.geScrollView_setBounceEnabled(scroll, true)
    )"),
              "");
    EXPECT_EQ(eval("list(P.geNode_getParent(inner) == scroll, P.getObjectTypeID(inner), "
                   "P.geScrollView_getInnerContainerSize(scroll))"),
              "true,N3e2d2ui6LayoutE,64,192");
    // The container's y is 64 − 192 = −128, so its top lines up with the view's top and the red
    // panel is out of sight.
    EXPECT_EQ(eval("list(P.geScrollView_getInnerContainerPosition(scroll))"), "0,-128");
    tick();
    // At y −128 the view shows the top of the container, which holds nothing, so the background
    // shows.
    EXPECT_TRUE(pixelIs(64, 64, kBackground));

    ASSERT_EQ(run("P.geScrollView_jumpToBottom(scroll)"), "");
    // At y 0 the container's bottom, holding the red panel, fills the view.
    EXPECT_EQ(eval("list(P.geScrollView_getInnerContainerPosition(scroll))"), "0,0");
    tick();
    EXPECT_TRUE(pixelIs(64, 64, kRed));
    ASSERT_EQ(run("P.geScrollView_jumpToTop(scroll)"), "");
    EXPECT_EQ(eval("list(P.geScrollView_getInnerContainerPosition(scroll))"), "0,-128");
    // Setting the position moves the container node directly and raises no event.
    ASSERT_EQ(run("P.geScrollView_setInnerContainerPosition(scroll, 0, -40)"), "");
    EXPECT_EQ(eval("list(P.geNode_getPosition(inner))"), "0,-40");
    EXPECT_EQ(eval("heard()"), "");

    // Dragged past its bottom edge with bounce on: scrolling, then the
    // bounce back to the edge.
    drag(64, 40, 64, 110);
    tick(30);
    const std::string heard = eval("heard()");
    EXPECT_EQ(heard.rfind("ScrollView:scroll:4", 0), 0u) << heard;
    EXPECT_NE(heard.find("ScrollView:scroll:6"), std::string::npos) << heard;
    EXPECT_EQ(eval("list(P.geScrollView_getInnerContainerPosition(scroll))"), "0,0");

    // A flick goes on by itself until stopped.
    ASSERT_EQ(run("P.geScrollView_jumpToTop(scroll)"), "");
    // This expression gives the container's y, rounded, as text.
    const char* const innerY = "rounded(select(2, P.geScrollView_getInnerContainerPosition(scroll)))";
    drag(64, 40, 64, 70, 2);
    tick();
    // released is read one frame after the drag; stopped, a frame later, differs, which shows the
    // flick still moving on its own.
    const std::string released = eval(innerY);
    tick();
    const std::string stopped = eval(innerY);
    EXPECT_NE(stopped, released);
    // After stopAutoScroll, ten more frames leave y unchanged.
    ASSERT_EQ(run("P.geScrollView_stopAutoScroll(scroll)"), "");
    tick(10);
    EXPECT_EQ(eval(innerY), stopped);

    // Sideways only: a vertical drag moves nothing; without touch nothing at all.
    ASSERT_EQ(run("P.geScrollView_setDirection(scroll, 2); heard()"), "");
    // Direction 2 allows sideways scrolling only, so this vertical drag leaves y where it was
    // stopped.
    drag(64, 40, 64, 100);
    tick(30);
    EXPECT_EQ(eval(innerY), stopped);
    // Direction 3 would allow the vertical drag, so it is touch being off that keeps both the
    // events and the position unchanged.
    ASSERT_EQ(run("P.geScrollView_setDirection(scroll, 3); P.geScrollView_setTouchEnabled(scroll, false); heard()"),
              "");
    drag(64, 40, 64, 100);
    tick(30);
    EXPECT_EQ(eval("heard()"), "");
    EXPECT_EQ(eval(innerY), stopped);
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

// Covers the strings and flips of Text, the string of a bitmap-font text, and re-applying a layout
// component through geui_doLayout.
TEST_F(UiBindingsTest, TextsTakeTheirStringsAndLayoutsFollowTheirParents)
{
    ASSERT_EQ(run(R"(
      text = place('text', P.geText_create('hello', 'Sans', 14), 8, 8)
      P.geText_setFlippedX(text, true)
      P.geText_setFlippedY(text, true)
    )"),
              "");
    // getContentSize returns width and height, but a Lua comparison uses only the first value, so
    // this checks that the width is over 10.
    EXPECT_EQ(eval("list(P.geText_getString(text), P.geNode_getContentSize(text) > 10)"), "hello,true");
    ASSERT_EQ(run("P.geText_setString(text, '')"), "");
    EXPECT_EQ(eval("'[' .. P.geText_getString(text) .. ']'"), "[]");
    // Flipping the text leaves the node's scale at 1 on both axes.
    EXPECT_EQ(eval("list(P.geNode_getScaleX(text), P.geNode_getScaleY(text))"), "1,1"); // flips leave the node's scale
    tick();

    // A bitmap-font text without text answers an empty string.
    auto* bitmap = ui::TextBMFont::create();
    // No binding creates a TextBMFont, so it is made in C++ and handed to scripts as the global
    // bitmap.
    setGlobalObject("bitmap", bitmap);
    EXPECT_EQ(eval("'[' .. P.geTextBMFont_getString(bitmap) .. ']'"), "[]");
    ASSERT_EQ(run("P.geTextBMFont_setString(bitmap, 'AB')"), "");
    EXPECT_EQ(eval("P.geTextBMFont_getString(bitmap)"), "AB");

    // geui_doLayout re-applies the layout components of a node's children:
    // one kept at the right edge follows its parent's new width.
    ASSERT_EQ(run("parent = place('parent', P.geLayout_create(), 0, 0, 64, 64); child = P.geWidget_create(); "
                  "P.geNode_setPosition(child, 54, 10); P.geNode_addChild(parent, child)"),
              "");
    // The right edge is bound from C++. The child's right margin is 64 − 54 = 10.
    auto* layout = ui::LayoutComponent::bindLayoutComponent(global<Node>("child"));
    layout->setHorizontalEdge(ui::LayoutComponent::HorizontalEdge::Right);
    // Resizing the parent alone does not move the child; it stays at (54, 10).
    ASSERT_EQ(run("P.geNode_setContentSize(parent, 100, 64)"), "");
    EXPECT_EQ(eval("list(P.geNode_getPosition(child))"), "54,10");
    ASSERT_EQ(run("P.geui_doLayout(parent)"), "");
    // geui_doLayout keeps the 10-point margin from the new width: 100 − 10 = 90.
    EXPECT_EQ(eval("list(P.geNode_getPosition(child))"), "90,10");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

// Covers keyboard input into a text field through the platform view: when typing is taken, return,
// a touch elsewhere, and setting text from the script.
TEST_F(UiBindingsTest, TextFieldsTakeTypedTextUntilReturn)
{
    // The platform view lets the test type keys and ask whether the keyboard is shown.
    E2DEAGLView* platform = view->getPlatformView();
    ASSERT_EQ(run(R"(
      field = place('field', P.geTextField_create('type here', 'Sans', 14), 16, 64)
      P.geTextField_setFlippedX(field, false)
      P.geTextField_setFlippedY(field, false)
    )"),
              "");
    // The text given at creation is only the place-holder, so the field's string starts empty.
    EXPECT_EQ(eval("'[' .. P.geTextField_getString(field) .. ']'"), "[]"); // the place-holder is no text
    tick();
    // Typing before the field is touched goes nowhere.
    platform->typeText("lost");
    // With no field touched, the keyboard stays hidden and "lost" goes nowhere.
    EXPECT_FALSE(platform->isKeyboardShown());

    // (20, 68) lies inside the field placed at (16, 64), so the tap starts typing and shows the
    // keyboard.
    tap(20, 68);
    EXPECT_TRUE(platform->isKeyboardShown());
    platform->typeText("h\xC3\xA9llo");
    platform->typeDeleteBackward();
    // A single backward delete removes only the final 'o'.
    EXPECT_EQ(eval("P.geTextField_getString(field)"), "h\xC3\xA9ll");
    // Return ends the typing: the keyboard goes, the text stays.
    platform->typeText("\n");
    // Return hides the keyboard; "more", typed after it, leaves the string unchanged.
    EXPECT_FALSE(platform->isKeyboardShown());
    platform->typeText("more");
    EXPECT_EQ(eval("P.geTextField_getString(field)"), "h\xC3\xA9ll");

    // A touch elsewhere ends it too; the script sets the text at any time.
    tap(20, 68);
    platform->typeText("!");
    tap(120, 8);
    // The tap at (120, 8) is outside the field, so typing ends and the keyboard hides.
    EXPECT_FALSE(platform->isKeyboardShown());
    ASSERT_EQ(run("P.geTextField_setString(field, 'set')"), "");
    EXPECT_EQ(eval("P.geTextField_getString(field)"), "set");
    // Two frames run after the typing and the touches; nothing was reported or raised.
    tick(2);
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

// Covers two edit boxes sharing one script function: only the return is passed to it, whether it
// comes from a return key or a touch elsewhere.
TEST_F(UiBindingsTest, EditBoxesReportTheirReturnAloneToOneFunction)
{
    E2DEAGLView* platform = view->getPlatformView();
    // upper covers x 14 to 113 and y 96 to 115, and lower covers y 40 to 59. The taps at (64, 106)
    // and (64, 50) hit one box each.
    ASSERT_EQ(run(R"(
      P.geui_setCallback('EditBox', function(box, code)
        events[#events + 1] = 'EditBox:' .. names[box] .. ':' .. code .. ':' .. P.geEditBox_getText(box)
      end)
      upper = place('upper', P.geEditBox_create(100, 20, 'grey.png'), 14, 96)
      lower = place('lower', P.geEditBox_create(100, 20, 'grey.png'), 14, 40)
      P.geEditBox_setText(lower, 'preset')
      P.geEditBox_setFont(upper, 'Sans', 17.9)
    )"),
              "");
    EXPECT_EQ(eval("list(P.geEditBox_getText(upper), P.geEditBox_getText(lower))"), ",preset");
    auto* upper = global<ui::EditBox>("upper");
    // A font size of 17.9 is stored as 17.
    EXPECT_EQ(upper->getFontSize(), 17);
    EXPECT_EQ(upper->getFontName(), "Sans");
    // Both boxes share one delegate, which passes every return to the 'EditBox' function.
    EXPECT_EQ(upper->getDelegate(), global<ui::EditBox>("lower")->getDelegate());
    tick();

    // Begin, changes and the end reach no script; the return does, once.
    tap(64, 106);
    platform->typeText("ab");
    // Beginning and typing send nothing to the script.
    EXPECT_EQ(eval("heard()"), "");
    platform->typeText("\n");
    // The return key is heard as code 1, carrying the box's text at that moment.
    EXPECT_EQ(eval("heard()"), "EditBox:upper:1:ab");
    EXPECT_FALSE(platform->isKeyboardShown());

    // The other box, ended by a touch elsewhere: the same function, told
    // apart by its first argument.
    tap(64, 50);
    platform->typeDeleteBackward();
    tap(120, 4);
    // A backward delete takes "preset" to "prese". The tap at (120, 4) is outside lower, which
    // ends typing, and that end is heard as code 1 like a return.
    EXPECT_EQ(eval("heard()"), "EditBox:lower:1:prese");

    // No function: nothing is called and the box goes on.
    ASSERT_EQ(run("P.geui_setCallback('EditBox', 'not a function')"), "");
    tap(64, 106);
    platform->typeText("c\n");
    // "c" is added to "ab", so the text is "abc" though no function was called.
    EXPECT_EQ(eval("list(heard(), P.geEditBox_getText(upper))"), ",abc");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

// Covers video player events reaching the script, state changes of the underlying movie player,
// playing to the end, and the scaling and full-screen settings.
TEST_F(UiBindingsTest, TheVideoPlayersEventsReachTheScript)
{
    // The two-colour clip lasts half a second, short enough for the forty frames below to reach
    // its end.
    ColourClip clip; // half a second
    clip.colours = {Rgba{255, 0, 0, 255}, Rgba{0, 0, 255, 255}};
    ASSERT_TRUE(writeColourClip(dir.file("bundle/intro.mp4"), clip));
    ASSERT_EQ(run(R"(
      player = place('player', P.geVideoPlayer_create('intro.mp4'), 30, 30, 40, 20)
      P.geui_setCallback('VideoPlayer', function(p, code) events[#events + 1] = 'VideoPlayer:' .. names[p] .. ':' .. code end)
    )"),
              "");
    // The Lua global is fetched as the C++ player so the movie player under it can be inspected.
    auto* player = global<experimental::ui::VideoPlayer>("player");
    host::video::MoviePlayer* movie = player->getVideoView()->getMoviePlayer();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->contentURL(), "file://" + files->fullPathForFilename("intro.mp4"));

    // Nothing is heard before addEventListener.
    ASSERT_EQ(run("P.geVideoPlayer_play(player); P.geVideoPlayer_stop(player)"), "");
    // Play and stop before addEventListener log nothing.
    EXPECT_EQ(eval("heard()"), "");

    ASSERT_EQ(run("P.geVideoPlayer_addEventListener(player); P.geVideoPlayer_play(player)"), "");
    // After addEventListener, play puts the movie in its Playing state.
    EXPECT_EQ(movie->playbackState(), host::video::PlaybackState::Playing);
    // Pause and resume are the movie's own.
    ASSERT_EQ(run("P.geVideoPlayer_pause(player)"), "");
    EXPECT_EQ(movie->playbackState(), host::video::PlaybackState::Paused);
    ASSERT_EQ(run("P.geVideoPlayer_resume(player)"), "");
    EXPECT_EQ(movie->playbackState(), host::video::PlaybackState::Playing);
    ASSERT_EQ(run("P.geVideoPlayer_stop(player)"), "");
    // Play is heard as 0, pause as 1, resume as 0 again and stop as 2.
    EXPECT_EQ(eval("heard()"), "VideoPlayer:player:0 VideoPlayer:player:1 VideoPlayer:player:0 VideoPlayer:player:2");

    // Played to its end in the engine's frames (each once the decoder has
    // caught up; the wait only guards against a hang, as the movie tests'
    // do: on a busy machine the movie's check alone can take seconds).
    ASSERT_EQ(run("P.geVideoPlayer_play(player)"), "");
    // Each of the forty frames first waits, up to 120 seconds, for the decoder; a false answer
    // stops the test rather than letting it hang.
    for (int frame = 0; frame < 40; ++frame) {
        ASSERT_TRUE(movie->waitForDecoder(120.0));
        tick();
    }
    // Playing again is heard as 0, and reaching the end as 3.
    EXPECT_EQ(eval("heard()"), "VideoPlayer:player:0 VideoPlayer:player:3");

    ASSERT_EQ(run("P.geVideoPlayer_setKeepAspectRatioEnabled(player, true)"), "");
    // Keeping the aspect ratio selects AspectFit scaling; turning it off selects Fill.
    EXPECT_EQ(movie->scalingMode(), host::video::ScalingMode::AspectFit);
    ASSERT_EQ(run("P.geVideoPlayer_setFullScreenEnabled(player, true)"), "");
    EXPECT_TRUE(player->isFullScreenEnabled());
    ASSERT_EQ(run("P.geVideoPlayer_setFullScreenEnabled(player, false); "
                  "P.geVideoPlayer_setKeepAspectRatioEnabled(player, false)"),
              "");
    EXPECT_FALSE(player->isFullScreenEnabled());
    EXPECT_EQ(movie->scalingMode(), host::video::ScalingMode::Fill);

    // A file that is not there: a player all the same, whose movie never plays.
    ASSERT_EQ(run("missing = P.geVideoPlayer_create('none.mp4'); P.geVideoPlayer_addEventListener(missing); "
                  "names[missing] = 'missing'; P.geVideoPlayer_play(missing)"),
              "");
    // The player for a missing file still has the VideoPlayer type, and its play logs nothing.
    EXPECT_EQ(eval("list(P.getObjectTypeID(missing) == P.geVideoPlayer_getClassID(), heard())"), "true,");
    EXPECT_EQ(eval("#reported .. ',' .. #handled"), "0,0");
}

// Each wrong call is checked against the message it should produce, and afterwards the objects are
// checked to be unchanged and frames still drawn.
TEST_F(UiBindingsTest, WrongArgumentsAreReportedAndChangeNothing)
{
    // Each object is retained so it stays alive across the frames below. gone is not retained, so
    // the next frame frees it and calls that pass it are reported.
    ASSERT_EQ(run(R"(
      n = P.geNode_create(); P.geNode_retain(n)
      list1 = P.geListView_create(); P.geNode_retain(list1)
      pages = P.gePageView_create(); P.geNode_retain(pages)
      scroll = P.geScrollView_create(); P.geNode_retain(scroll)
      box = P.geCheckBox_create('grey.png', 'blue.png', 'green.png', 'grey.png', 'red.png'); P.geNode_retain(box)
      layout = P.geLayout_create(); P.geNode_retain(layout)
      text = P.geText_create('t', 'Sans', 12); P.geNode_retain(text)
      field = P.geTextField_create('p', 'Sans', 12); P.geNode_retain(field)
      edit = P.geEditBox_create(40, 10, 'grey.png'); P.geNode_retain(edit)
      player = P.geVideoPlayer_create('none.mp4'); P.geNode_retain(player)
      gone = P.geWidget_create()
    )"),
              "");
    tick(); // gone goes
    // "error:bad argument #n" means Lua raised an argument error at that position. "report:" names
    // the argument the binding reported. For example, texture kinds 2, −1 and 9 are reported where
    // 0 and 1 are taken, and font sizes of 2^25, NaN and 2^31 are reported.
    expectWrongCalls({
        {"P.geui_setCallback(nil, print)", "error:bad argument #1"},
        {"P.geui_doLayout('n')", "error:bad argument #1"},
        {"P.geui_doLayout(gone)", "report:node"},
        {"P.geImageView_create('red.png')", "error:bad argument #2"},
        {"P.geImageView_create('red.png', 2)", "report:texType"},
        {"P.geImageView_setFlippedX(n, true)", "report:self"},
        {"P.geLayout_setBackGroundImage(layout, 'red.png', -1)", "report:texType"},
        {"P.geLayout_setBackGroundImage(list1, 'red.png')", "error:bad argument #3"},
        {"P.geLayout_setBackGroundImage(box, 'red.png', 0)", "report:self"},
        {"P.geLayerColor_create(1, 2, 3, 4, 5)", "error:bad argument #6"},
        {"P.geListView_setDirection(list1, 4)", "report:direction"},
        {"P.geListView_setDirection(scroll, 1)", "report:self"},
        {"P.geListView_setGravity(list1, 6)", "report:gravity"},
        {"P.geListView_setGravity(list1, 'top')", "error:bad argument #2"},
        {"P.geListView_setItemsMargin(pages, 2)", "report:self"},
        {"P.geListView_pushBackCustomItem(list1, gone)", "report:item"},
        {"P.geListView_pushBackCustomItem(list1, nil)", "error:bad argument #2"},
        {"P.geListView_pushBackCustomItem(scroll, layout)", "report:self"},
        {"P.geListView_setItemModel(list1, n)", "report:model"},
        {"P.geListView_getItem(list1)", "error:bad argument #2"},
        {"P.geListView_getItemCount(scroll)", "report:self"},
        {"P.geListView_scrollToTop(list1)", "error:bad argument #2"},
        {"P.geListView_addEventListener(pages)", "report:self"},
        {"P.gePageView_addPage(pages, box)", "report:page"},
        {"P.gePageView_addPage(pages, gone)", "report:page"},
        {"P.gePageView_addPage(list1, layout)", "report:self"},
        {"P.gePageView_getPages(layout)", "report:self"},
        {"P.gePageView_scrollToPage(pages, 'next')", "error:bad argument #2"},
        {"P.gePageView_setBackGroundImage(pages, 'red.png', 9)", "report:texType"},
        {"P.gePageView_setTouchEnabled(n, true)", "report:self"},
        {"P.geScrollView_setDirection(scroll, -1)", "report:direction"},
        {"P.geScrollView_setInnerContainerSize(scroll, 10)", "error:bad argument #3"},
        {"P.geScrollView_getInnerContainerPosition(pages)", "report:self"},
        {"P.geScrollView_stopAutoScroll(gone)", "report:self"},
        {"P.geCheckBox_create('grey.png', 'blue.png', 'green.png', 'grey.png')", "error:bad argument #5"},
        {"P.geCheckBox_setSelected(text, true)", "report:self"},
        {"P.geCheckBox_isSelected(pointer({}))", "report:self"},
        {"P.geCheckBox_addEventListener(scroll)", "report:self"},
        {"P.geText_create('t', 'Sans')", "error:bad argument #3"},
        {"P.geText_setString(text)", "error:bad argument #2"},
        {"P.geText_getString(box)", "report:self"},
        {"P.geText_setFlippedX(n, true)", "report:self"},
        {"P.geTextBMFont_setString(text, 'x')", "report:self"},
        {"P.geTextBMFont_getString(pointer(nil))", "report:self"},
        {"P.geTextField_create('p', 'Sans')", "error:bad argument #3"},
        {"P.geTextField_setString(field, {})", "error:bad argument #2"},
        {"P.geTextField_getString(text)", "report:self"},
        {"P.geTextField_setFlippedY(gone, true)", "report:self"},
        {"P.geEditBox_create(40, 10)", "error:bad argument #3"},
        {"P.geEditBox_create('wide', 10, 'grey.png')", "error:bad argument #1"},
        {"P.geEditBox_setText(edit, nil)", "error:bad argument #2"},
        {"P.geEditBox_setText(field, 'x')", "report:self"},
        {"P.geEditBox_getText(text)", "report:self"},
        {"P.geEditBox_setFont(edit, 'Sans')", "error:bad argument #3"},
        {"P.geEditBox_setFont(box, 'Sans', 12)", "report:self"},
        {"P.geText_create('t', 'Sans', 2^25)", "report:fontSize"},
        {"P.geTextField_create('p', 'Sans', 0/0)", "report:fontSize"},
        {"P.geEditBox_setFont(edit, 'Sans', 2^31)", "report:fontSize"},
        {"P.geVideoPlayer_create()", "error:bad argument #1"},
        {"P.geVideoPlayer_play(edit)", "report:self"},
        {"P.geVideoPlayer_pause(gone)", "report:self"},
        {"P.geVideoPlayer_addEventListener(pointer(nil))", "report:self"},
        {"P.geVideoPlayer_setFullScreenEnabled(box, true)", "report:self"},
    });
    // The objects have no items or pages and empty texts. The scroll view, never sized, still has
    // a 0 by 0 inner container.
    EXPECT_EQ(eval("list(P.geListView_getItemCount(list1), P.gePageView_getPageCount(pages), "
                   "P.geEditBox_getText(edit), P.geTextField_getString(field), "
                   "P.geScrollView_getInnerContainerSize(scroll))"),
              "0,0,,,0,0");
    // The first report carries "Classes/LuaBase" as its file field.
    EXPECT_EQ(eval("reported[1].file"), "Classes/LuaBase");
    // Two frames still draw after all the wrong calls, so the last frame's pixels are not empty.
    tick(2);
    EXPECT_FALSE(lastFrame().rgba.empty());
}

} // namespace
} // namespace e2d::test
