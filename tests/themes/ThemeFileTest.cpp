/*
 * Checks the theme file format: a colour is stored as four little-endian doubles, and data that is
 * not a colour is refused or clamped into range. Elements that are not colours are dropped from a
 * theme without failing it. Unreadable or missing files read as empty themes, and a written theme
 * reads back equal.
 */
#include "themes/ThemeFile.h"

#include <gtest/gtest.h>
#include <limits>

#include "plist/XmlPlist.h"
#include "themes/ThemeFixture.h"

namespace vantorel {
namespace {

TEST(ThemeFileTest, AColourIsFourLittleEndianDoubles)
{
    const pl::Data data = encodeColor({1.0, 0.5, 0.0, 0.25});
    ASSERT_EQ(data.size(), kEncodedColorSize);
    // 1.0 is 0x3FF0000000000000: the last byte of the first double carries 0x3F.
    EXPECT_EQ(data[7], 0x3F);
    // 0xF0 is the next byte down of the same double. Byte 0 is its lowest byte, which is zero.
    EXPECT_EQ(data[6], 0xF0);
    EXPECT_EQ(data[0], 0x00);
    EXPECT_EQ(decodeColor(data), (RgbaColor{1.0, 0.5, 0.0, 0.25}));
    // These values have no exact binary form, yet the round trip must still compare equal, so no
    // precision may be lost.
    const RgbaColor odd{0.07, 0.59, 0.89, 0.15};
    EXPECT_EQ(decodeColor(encodeColor(odd)), odd);
}

TEST(ThemeFileTest, DataThatIsNoColourIsRefusedAndComponentsAreKeptInRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Only the exact encoded length decodes: empty data, one byte short and one byte over all
    // fail.
    EXPECT_FALSE(decodeColor({}));
    EXPECT_FALSE(decodeColor(pl::Data(31)));
    EXPECT_FALSE(decodeColor(pl::Data(33)));
    // A NaN or infinite component fails the whole colour instead of being clamped.
    EXPECT_FALSE(decodeColor(encodeColor({nan, 0, 0, 1})));
    EXPECT_FALSE(decodeColor(encodeColor({0, 0, inf, 1})));
    // Finite components outside 0..1 are clamped: -0.5 becomes 0, and both 2.0 and 1.5 become 1.
    EXPECT_EQ(decodeColor(encodeColor({-0.5, 2.0, 0.5, 1.5})), (RgbaColor{0.0, 1.0, 0.5, 1.0}));
}

TEST(ThemeFileTest, ElementsThatAreNotColoursAreLeftOutOfATheme)
{
    const pl::Dict root{{"Data In", encodeColor({0, 0, 1, 1})},
                        {"A String", "blue"},
                        {"Short Data", pl::Data(4)},
                        {"Nested", pl::Dict{{"x", 1}}}};
    // Only the well-formed colour survives. The string, the 4-byte data and the nested dictionary
    // are skipped without rejecting the theme.
    EXPECT_EQ(themeFromPlist(root), (ColorTheme{{"Data In", {0, 0, 1, 1}}}));
}

TEST(ThemeFileTest, FilesThatCannotBeReadAreEmptyThemes)
{
    test::TemporaryFolder folder;
    test::writeText(folder.path() / "garbage", "not a property list at all");
    test::writeText(folder.path() / "truncated", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Da");
    test::writeText(folder.path() / "array", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
    test::writeText(folder.path() / "empty", "");
    // "missing" is never written, so a path that does not exist also reads as empty.
    for (const char* name : {"garbage", "truncated", "array", "empty", "missing"})
        EXPECT_TRUE(readThemeFile(folder.path() / name).empty()) << name;
}

TEST(ThemeFileTest, AWrittenThemeReadsBackWhole)
{
    test::TemporaryFolder folder;
    const ColorTheme theme = defineDefaultColorTheme();
    std::string error;
    ASSERT_TRUE(writeThemeFile(folder.path() / "Copy", theme, &error)) << error;
    EXPECT_EQ(readThemeFile(folder.path() / "Copy"), theme);
    // Writing into a folder that does not exist fails and leaves a message in error.
    EXPECT_FALSE(writeThemeFile(folder.path() / "no such folder" / "Copy", theme, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vantorel
