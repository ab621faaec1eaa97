// The text field reader: a field from a scene file (text, place-holder,
// fonts, maximum length, password mode, size and line breaking), a missing
// font file, the options' edge cases, and the JSON and binary-tree records.

#include "engine/editor/TextFieldReader.h"
#include "engine/text/Label.h"
#include "engine/widgets/TextField.h"
#include "tests/engine/editor/WidgetReaderFixture.h"

#include <string>
#include <vector>

namespace editor::test {
namespace {

using e2d::ui::TextField;

// The font file path given by E2D_TEST_FONT_SANS. It is used both as a FontResource path and as
// the expected font name, so a field whose font name equals it took the file rather than its
// FontName.
const std::string kFont = E2D_TEST_FONT_SANS;

// It adds nothing to WidgetReaderFixture. The fixture supplies build, lastOptions, show,
// childLabelTexts, applyRecord, LogCapture and the sceneBytes member that the cases below use.
class TextFieldReaderTest : public WidgetReaderFixture {};

TEST_F(TextFieldReaderTest, ASceneFileFieldTakesItsTextFontLimitsAndSize)
{
    // build converts the element with the given reader into a scene file and makes the node from
    // it. Twelve W's in a field 40 points wide are what the line-breaking check at the end relies
    // on.
    auto* field = dynamic_cast<TextField*>(build(TextFieldReader::getInstance(), "TextField", R"(
        <F Name="name" PlaceHolderText="Your name" LabelText="WWWWWWWWWWWW" FontSize="18" FontName="Serif"
           MaxLengthEnable="True" MaxLengthText="12" TouchEnable="True" IsCustomSize="False">
          <Position X="10" Y="10" /><Size X="40" Y="100" /><FontResource Path=")" + kFont + R"(" /></F>)"));
    ASSERT_NE(field, nullptr);
    // lastOptions reads back the options table of the scene file just built. The element has no
    // AreaWidth or AreaHeight, so both come through as zero.
    const auto* options = lastOptions<CsbTextFieldOptions>();
    EXPECT_EQ(options->areaWidth(), 0);
    EXPECT_EQ(options->areaHeight(), 0);
    EXPECT_EQ(field->getName(), "name");
    EXPECT_EQ(field->getPlaceHolder(), "Your name");
    EXPECT_EQ(field->getString(), "WWWWWWWWWWWW");
    EXPECT_EQ(field->getFontSize(), 18);
    EXPECT_EQ(field->getFontName(), kFont) << "the font file over the font name";
    EXPECT_TRUE(field->isMaxLengthEnabled());
    EXPECT_EQ(field->getMaxLength(), 12);
    EXPECT_FALSE(field->isPasswordEnabled());
    EXPECT_TRUE(field->isTouchEnabled());
    // The field is custom sized even though IsCustomSize is "False", so its content size is the
    // element's Size of 40 x 100.
    EXPECT_FALSE(field->isIgnoreContentAdaptWithSize()) << "whatever IsCustomSize says";
    EXPECT_TRUE(field->getContentSize().equals(e2d::Size(40, 100)));
    // No "missed" label is added as a child, because the font file exists.
    EXPECT_TRUE(childLabelTexts(field).empty());
    show(field);
    // show puts the field on stage so its renderer lays out. More than one line means
    // "WWWWWWWWWWWW" breaks inside the 40-point width.
    EXPECT_GT(field->getTextFieldRenderer()->getStringNumLines(), 1) << "a word breaks inside the field";
}

TEST_F(TextFieldReaderTest, PasswordsAndLimitsAsTheOptionsSay)
{
    struct Case {
        const char* what;
        bool passwordEnable;
        const char* styleText; // null: absent
        bool maxLengthEnable;
        int maxLength; // < 0: absent
        std::string style;
        int limit;
    };
    // Traced: with passwordEnable false, the "#" written to the table still reads back as an empty
    // style. With maxLengthEnable true and no maxLength, the limit is 0.
    const Case cases[] = {
        {"a password with its style", true, "#", false, -1, "#", 0},
        {"no password: the style stays", false, "#", false, -1, "", 0},
        {"a limit without its length", false, nullptr, true, -1, "", 0},
        {"a limit", false, nullptr, true, 4, "", 4},
    };
    for (const Case& c : cases) {
        flatbuffers::FlatBufferBuilder builder;
        // A null offset leaves passwordStyleText out of the table, so the reader sees the field as
        // absent rather than as an empty string.
        auto style = c.styleText ? builder.CreateString(c.styleText) : flatbuffers::Offset<flatbuffers::String>();
        auto text = builder.CreateString("secret");
        CsbTextFieldOptionsBuilder table(builder);
        table.add_text(text);
        table.add_passwordEnable(c.passwordEnable);
        table.add_passwordStyleText(style);
        table.add_maxLengthEnable(c.maxLengthEnable);
        // maxLength is added only when it is not negative, so -1 in a case means the field is left
        // out.
        if (c.maxLength >= 0) {
            table.add_maxLength(c.maxLength);
        }
        // The bytes are kept in the fixture's sceneBytes, and the options table that
        // verifiedOptions hands to the reader points into them.
        sceneBytes = finishScene(builder, "TextField", tableOffset(table.Finish()));
        auto* field = dynamic_cast<TextField*>(
            TextFieldReader::getInstance()->createNodeWithFlatBuffers(verifiedOptions(sceneBytes)));
        ASSERT_NE(field, nullptr) << c.what;
        EXPECT_EQ(field->isPasswordEnabled(), c.passwordEnable) << c.what;
        EXPECT_EQ(field->getPasswordStyleText(), c.style) << c.what;
        EXPECT_EQ(field->isMaxLengthEnabled(), c.maxLengthEnable) << c.what;
        EXPECT_EQ(field->getMaxLength(), c.limit) << c.what;
        if (c.passwordEnable) {
            // The qualified Label::getString reads what the renderer shows: six '#' for the six
            // letters of "secret". The field's own getString still gives the real text.
            EXPECT_EQ(field->getTextFieldRenderer()->Label::getString(), "######") << c.what << ": the mask shows";
            EXPECT_EQ(field->getString(), "secret") << c.what;
        }
    }
}

TEST_F(TextFieldReaderTest, AFontFileIsTheFieldsFontOrAMissedLabel)
{
    // The FontResource file exists, so it wins over FontName="Serif" and the renderer becomes a
    // TrueType label.
    auto* font = dynamic_cast<TextField*>(build(TextFieldReader::getInstance(), "TextField",
                                                std::string(R"(<F FontName="Serif"><FontResource Path=")") + kFont
                                                    + R"(" /></F>)"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->getFontName(), kFont);
    EXPECT_EQ(font->getTextFieldRenderer()->getLabelType(), e2d::Label::LabelType::TTF);

    // The capture starts here, so it holds only the messages from the second build.
    LogCapture log;
    auto* missing = dynamic_cast<TextField*>(build(TextFieldReader::getInstance(), "TextField",
                                                   R"(<F FontName="Serif"><FontResource Path="gone.ttf" /></F>)"));
    ASSERT_NE(missing, nullptr);
    // gone.ttf cannot be loaded, so the field keeps its FontName. A child label "gone.ttf missed"
    // is added, and the same text is logged.
    EXPECT_EQ(missing->getFontName(), "Serif") << "the font name stays";
    EXPECT_EQ(childLabelTexts(missing), std::vector<std::string>{"gone.ttf missed"});
    EXPECT_TRUE(log.contains("gone.ttf missed"));
}

TEST_F(TextFieldReaderTest, RecordsThroughBothForms)
{
    const std::string record = R"({"placeHolder": "Name", "text": "Ann", "fontSize": 14, "fontName": "Serif",
        "touchSizeWidth": 30, "touchSizeHeight": 12, "maxLengthEnable": true, "maxLength": 5,
        "passwordEnable": true, "passwordStyleText": "+"})";
    // Each form applies the same record: JSON directly, or through the binary-tree record.
    // SCOPED_TRACE tags any failure with the form's name.
    for (RecordForm form : {RecordForm::kJson, RecordForm::kBinary}) {
        SCOPED_TRACE(formName(form));
        TextField* field = TextField::create();
        applyRecord(TextFieldReader::getInstance(), field, record, form);
        EXPECT_EQ(field->getPlaceHolder(), "Name");
        EXPECT_EQ(field->getString(), "Ann");
        EXPECT_EQ(field->getFontSize(), 14);
        EXPECT_EQ(field->getFontName(), "Serif");
        // touchSizeWidth and touchSizeHeight together give a touch size of 30 x 12.
        EXPECT_TRUE(field->getTouchSize().equals(e2d::Size(30, 12)));
        EXPECT_TRUE(field->isMaxLengthEnabled());
        EXPECT_EQ(field->getMaxLength(), 5);
        EXPECT_TRUE(field->isPasswordEnabled());
        EXPECT_EQ(field->getPasswordStyleText(), "+");
    }

    // JSON defaults: "Text Tield", the field's own place-holder, size 20.
    TextField* plain = TextField::create();
    applyRecord(TextFieldReader::getInstance(), plain, "{}", RecordForm::kJson);
    EXPECT_EQ(plain->getString(), "Text Tield");
    EXPECT_EQ(plain->getPlaceHolder(), "input words here");
    EXPECT_EQ(plain->getFontSize(), 20);

    // The binary touch size keys keep the other side.
    TextField* touch = TextField::create();
    touch->setTouchSize(e2d::Size(7, 9));
    // Traced: the preset touch size is (7, 9). The record names only the height, 20, so the result
    // is (7, 20).
    applyRecord(TextFieldReader::getInstance(), touch, R"({"touchSizeHeight": 20})", RecordForm::kBinary);
    EXPECT_TRUE(touch->getTouchSize().equals(e2d::Size(7, 20)));
}

} // namespace
} // namespace editor::test
