/*
 * Tests the status item's layout functions with injected text measures, so every width and
 * position is an exact number. `calculateStatusItemProperties` turns a style, the appearance, the
 * inversion setting and the reported bar height into sizes, a font and a text colour.
 * `placeStatusLight` and `placeSpeedTexts` then position the light and the two speed texts inside
 * that layout.
 */
#include "app/StatusItemLayout.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

// Every text is 40 x 12 points in the small font and 50 x 16 in the menu font, unless its length
// says otherwise: 6 points per character, so the placement of texts of other widths shows.
TextSize fixedMeasure(StatusItemFont font, std::string_view text)
{
    // Only the widest-text sample gets the fixed size; any other text is 6 points per byte of its
    // UTF-8 length, so an arrow counts as several bytes.
    if (text == kWidestSpeedText) return font == StatusItemFont::Small ? TextSize{40, 12} : TextSize{50, 16};
    return TextSize{6.0 * static_cast<double>(text.size()), font == StatusItemFont::Small ? 12.0 : 16.0};
}

TEST(StatusItemLayoutTest, WidthIsOneTextAndTheBarHeightInTheNarrowStyleAndTwoTextsInTheOthers)
{
    auto measure40 = [](StatusItemFont, std::string_view) { return TextSize{40, 12}; };
    struct Case {
        std::int64_t style;
        double reportedHeight;
        double width;
        double height;
    };
    // Style 0 is one text, one bar-height square and a 1-point margin: 40 + 22 + 1 = 63. Every
    // other style, including 2 and -7, has two texts and two margins: 80 + 22 + 2 = 104. A
    // reported height of 0 is replaced by 22, and 24 gives 65 while style 1 at 30 gives 112.
    for (const Case& c : {Case{0, 22, 63, 22}, Case{1, 22, 104, 22}, Case{2, 22, 104, 22}, Case{-7, 22, 104, 22},
                          Case{0, 0, 63, 22}, Case{0, 24, 65, 24}, Case{1, 30, 112, 30}}) {
        const StatusItemLayout layout =
            calculateStatusItemProperties(c.style, false, false, c.reportedHeight, measure40);
        EXPECT_DOUBLE_EQ(layout.width, c.width) << "style " << c.style << ", bar " << c.reportedHeight;
        EXPECT_DOUBLE_EQ(layout.menubarHeight, c.height) << "style " << c.style << ", bar " << c.reportedHeight;
        EXPECT_DOUBLE_EQ(layout.marginWidth, 1.0);
    }
}

TEST(StatusItemLayoutTest, OnlyTheOneLineStyleUsesTheMenuFontAndItsMeasureDecidesTheWidth)
{
    std::vector<StatusItemFont> measuredIn;
    auto recording = [&](StatusItemFont font, std::string_view text) {
        measuredIn.push_back(font);
        // The width is measured on the widest possible speed text, not on any current speed.
        EXPECT_EQ(text, "000Mbv");
        return fixedMeasure(font, text);
    };
    const StatusItemLayout oneLine = calculateStatusItemProperties(1, false, false, 22, recording);
    const StatusItemLayout twoLines = calculateStatusItemProperties(2, false, false, 22, recording);
    // Style 1 measures in the menu-bar font and style 2 in the small font, so the widths differ: 2
    // × 50 + 22 + 2 = 124 against 2 × 40 + 22 + 2 = 104.
    EXPECT_EQ(measuredIn, (std::vector{StatusItemFont::MenuBar, StatusItemFont::Small}));
    EXPECT_EQ(oneLine.maxTextSize, (TextSize{50, 16}));
    EXPECT_DOUBLE_EQ(oneLine.width, 2 * 50 + 22 + 2);
    EXPECT_EQ(twoLines.maxTextSize, (TextSize{40, 12}));
    EXPECT_DOUBLE_EQ(twoLines.width, 2 * 40 + 22 + 2);
}

TEST(StatusItemLayoutTest, TextIsBlackWhenExactlyOneOfDarkAppearanceAndInversionHolds)
{
    struct Case {
        bool dark;
        bool invert;
        RgbaColor color;
    };
    // Black when exactly one of dark appearance and inversion holds, white otherwise: an exclusive
    // or.
    for (const Case& c : {Case{true, false, kStatusItemBlack}, Case{false, true, kStatusItemBlack},
                          Case{false, false, kStatusItemWhite}, Case{true, true, kStatusItemWhite}}) {
        EXPECT_EQ(statusItemTextColor(c.dark, c.invert), c.color) << "dark " << c.dark << ", invert " << c.invert;
        EXPECT_EQ(calculateStatusItemProperties(0, c.dark, c.invert, 22, fixedMeasure).textColor, c.color);
    }
}

TEST(StatusItemLayoutTest, LightColourByState)
{
    struct Case {
        std::int32_t state;
        std::optional<RgbaColor> color;
    };
    // Green for 0, 6, 7 and out-of-range -1; yellow for 1 and 2; red for 3 and 4; no colour for 5.
    for (const Case& c : {Case{0, kStatusLightGreen}, Case{1, kStatusLightYellow}, Case{2, kStatusLightYellow},
                          Case{3, kStatusLightRed}, Case{4, kStatusLightRed}, Case{5, std::nullopt},
                          Case{6, kStatusLightGreen}, Case{7, kStatusLightGreen}, Case{-1, kStatusLightGreen}}) {
        EXPECT_EQ(statusLightColor(static_cast<ConnectionState>(c.state)), c.color) << "state " << c.state;
    }
    EXPECT_EQ(kStatusLightGreen, (RgbaColor{0.494, 0.945, 0.173, 1.0}));
}

TEST(StatusItemLayoutTest, TheLightSitsThreePointsAboveTheBottomAndIsLeftEmptyInState5)
{
    const StatusItemLayout layout = calculateStatusItemProperties(0, false, false, 0, fixedMeasure);
    // A reported bar height of 0 means the layout uses 22, which is the height the expected
    // numbers below are based on.
    const std::optional<StatusItemLight> light = placeStatusLight(layout, ConnectionState::IPTrafficOnly);
    ASSERT_TRUE(light);
    // 0.72 x 22 across, 0.125 x 22 from the left; its bottom 3 points above the image's bottom.
    EXPECT_DOUBLE_EQ(light->rect.width, 15.84);
    EXPECT_DOUBLE_EQ(light->rect.height, 15.84);
    EXPECT_DOUBLE_EQ(light->rect.x, 2.75);
    EXPECT_DOUBLE_EQ(light->rect.y + light->rect.height, 22.0 - 3.0);
    EXPECT_EQ(light->color, kStatusLightGreen);
    EXPECT_FALSE(placeStatusLight(layout, ConnectionState::NotTesting));
}

TEST(StatusItemLayoutTest, OneLineStylePutsTheUploadTextAtTheRightEdgeAndTheDownloadTextOneWidestTextLeftOfIt)
{
    const StatusItemLayout layout = calculateStatusItemProperties(1, false, false, 22, fixedMeasure);
    ASSERT_DOUBLE_EQ(layout.width, 124);
    const auto texts = placeSpeedTexts(layout, "12Mb↓", "3Kb↑", fixedMeasure);
    ASSERT_EQ(texts.size(), 2u);
    const double firstWidth = 6.0 * std::string_view("12Mb↓").size();
    const double secondWidth = 6.0 * std::string_view("3Kb↑").size();
    EXPECT_EQ(texts[0].text, "12Mb↓");
    // The download text ends where the upload slot begins. It is pushed left of the right edge by
    // its own width, one widest text (50) and the 1-point margin: 124 − width − 50 − 1.
    EXPECT_DOUBLE_EQ(texts[0].rect.x, 124 - firstWidth - 50 - 1);
    EXPECT_EQ(texts[1].text, "3Kb↑");
    EXPECT_DOUBLE_EQ(texts[1].rect.x + texts[1].rect.width, 124);
    EXPECT_DOUBLE_EQ(texts[1].rect.width, secondWidth);
    // Vertically centred one point high: bottom at (22 - 16) / 2 + 1 = 4 above the image's bottom.
    for (const auto& text : texts) EXPECT_DOUBLE_EQ(text.rect.y + text.rect.height, 22.0 - 4.0);
}

TEST(StatusItemLayoutTest, TwoLineStylesPutTheUploadTextAboveTheDownloadTextBothAtTheRightEdge)
{
    for (std::int64_t style : {0, 2}) {
        const StatusItemLayout layout = calculateStatusItemProperties(style, false, false, 22, fixedMeasure);
        // The texts come back in the order they were passed: download first, then upload.
        const auto texts = placeSpeedTexts(layout, "999Kb↓", "0Kb↑", fixedMeasure);
        ASSERT_EQ(texts.size(), 2u);
        for (const auto& text : texts) EXPECT_DOUBLE_EQ(text.rect.x + text.rect.width, layout.width);
        // Bottoms at 22/2 - 12 + 2 = 1 and 22/2 - 1 = 10 above the image's bottom.
        EXPECT_DOUBLE_EQ(texts[0].rect.y + texts[0].rect.height, 22.0 - 1.0) << "style " << style;
        EXPECT_DOUBLE_EQ(texts[1].rect.y + texts[1].rect.height, 22.0 - 10.0) << "style " << style;
        // A smaller y is higher in the image, so the upload text sits above the download text.
        EXPECT_LT(texts[1].rect.y, texts[0].rect.y);
    }
}

}  // namespace
}  // namespace vantorel
