// The themes shipped in resources/Color Themes/.
#include <cmath>
#include <gtest/gtest.h>

#include "platform/Files.h"
#include "themes/ColorTheme.h"
#include "themes/ThemeFile.h"

namespace vantorel {
namespace {

// Every file in this folder is read as a theme by the tests below.
const std::filesystem::path kShipped = std::filesystem::path(VANTOREL_SOURCE_RESOURCES) / "Color Themes";

ColorTheme shipped(const char* name)
{
    const auto path = kShipped / name;
    // A missing file is reported with its path, but readThemeFile is still called on it.
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    return readThemeFile(path);
}

// WCAG 2 relative luminance of an opaque sRGB colour.
double luminance(const RgbaColor& color)
{
    // Undoes the sRGB transfer curve for each channel: values up to 0.04045 scale linearly, and
    // larger ones follow the 2.4 power. For example, 1.0 stays 1.0 and 0 stays 0.
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    // Alpha plays no part, which is why the contrast test also requires every alpha to be 1.
    return 0.2126 * linear(color.red) + 0.7152 * linear(color.green) + 0.0722 * linear(color.blue);
}

double contrastRatio(const RgbaColor& a, const RgbaColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 added on each side keeps the ratio finite for black: black on white gives (1 +
    // 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What is drawn on what: each background with the text and graph colours drawn on it.
struct Ground {
    const char* background;
    std::vector<const char*> drawn;
};
// Each entry pairs a background element name with the element names drawn over it. The light-theme
// test uses only the backgrounds; the contrast test uses every pair.
const std::vector<Ground> kGrounds{
    {"Status Window Background Color",
     {"All Text Labels", "Status Connection Online", "Status Connection Offline", "Status Testing Connection",
      "Status Ready To Test"}},
    {"Status Window Text Entry Field Background",
     {"Network Outage Log Started", "Network Up Outage Log", "Network Down Outage Log", "Outage Log Date Stamp"}},
    {"Realtime Graph Background",
     {"Data In", "Data Out", "Realtime Graph Large Speed Stats", "Realtime Graph Scale Numbers",
      "Realtime Graph Speed Stats", "Realtime Graph Scale Lines", "Selected Sample"}},
    {"History Graph Background",
     {"Data In", "Data Out", "History Graph Scale Numbers", "History Graph Dates Text", "History Graph Speed Stats",
      "History Graph Scale Lines", "Selected Sample", "Good Condition", "Good Condition Dim", "Error Condition"}},
    {"URL Monitor Window Background", {"All Text Labels"}},
    {"URL Monitor Text Entry Field Background",
     {"URL Monitor Log Text for URL 1", "URL Monitor Log Text for URL 2", "Web Site Outage Log Started",
      "URL Monitor Baseline Test Message", "URL Monitor Date Stamp", "URL Monitor Primary Text",
      "URL Monitor Estimated Speed Condition", "Good Condition", "Error Condition"}},
    {"URL Monitor Graph Background",
     {"URL Monitor Primary URL", "URL Monitor Secondary URL", "URL Monitor Scale Numbers", "URL Monitor Graph Date",
      "URL Monitor Scale Lines", "Selected Sample"}},
};

TEST(BuiltInThemesTest, BlueAndGreenIsTheDefaultDefinition)
{
    EXPECT_EQ(shipped("Blue & Green"), defineDefaultColorTheme());
}

TEST(BuiltInThemesTest, EveryShippedThemeColoursEveryElement)
{
    std::size_t themes = 0;
    // Every file in the folder counts as a theme, and each must define every element of the
    // default definition.
    for (const auto& path : Files::walkFiles(kShipped)) {
        ++themes;
        const ColorTheme theme = readThemeFile(path);
        for (const auto& [element, color] : defineDefaultColorTheme())
            EXPECT_TRUE(theme.contains(element)) << path.filename() << ": " << element;
        // Containing every default element is not enough; the theme's size must also be exactly
        // 48.
        EXPECT_EQ(theme.size(), 48u) << path.filename();
    }
    // At least three files are required, so an empty or misplaced folder fails instead of passing
    // with no checks.
    EXPECT_GE(themes, 3u);
}

TEST(BuiltInThemesTest, TheLightThemeHasLightGroundsAndDarkText)
{
    const ColorTheme light = shipped("Light");
    // Every background listed in kGrounds must be bright, above 0.8 luminance, while the label
    // text must stay below 0.1.
    for (const Ground& ground : kGrounds) EXPECT_GT(luminance(light.at(ground.background)), 0.8) << ground.background;
    EXPECT_LT(luminance(light.at("All Text Labels")), 0.1);
}

TEST(BuiltInThemesTest, HighContrastTextAndGraphColoursKeepAtLeast4Point5To1)
{
    const ColorTheme theme = shipped("High Contrast");
    for (const Ground& ground : kGrounds) {
        const RgbaColor& background = theme.at(ground.background);
        EXPECT_EQ(background.alpha, 1.0) << ground.background;
        for (const char* element : ground.drawn) {
            const RgbaColor& color = theme.at(element);
            EXPECT_EQ(color.alpha, 1.0) << element;
            // Each colour is compared only with the background it is listed under, so an element
            // such as Data In is checked once against each graph background.
            EXPECT_GE(contrastRatio(color, background), 4.5) << element << " on " << ground.background;
        }
    }
}

TEST(BuiltInThemesTest, TheContrastRatioMatchesKnownPairs)
{
    // Black on white gives the largest possible ratio, 21, and any colour on itself gives 1.
    EXPECT_NEAR(contrastRatio({0, 0, 0, 1}, {1, 1, 1, 1}), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio({1, 1, 1, 1}, {1, 1, 1, 1}), 1.0, 1e-9);
    // #777777 on white is the well-known near miss of 4.48:1.
    EXPECT_NEAR(contrastRatio({0x77 / 255.0, 0x77 / 255.0, 0x77 / 255.0, 1}, {1, 1, 1, 1}), 4.48, 0.01);
}

}  // namespace
}  // namespace vantorel
