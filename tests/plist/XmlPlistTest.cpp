/*
 * Tests the XML property-list code. Values must round-trip through toXmlString and parseXml, and
 * the output layout must match exactly. The reader must accept the forms other writers use and
 * reject malformed or truncated input with an error. File reading and atomic writing are covered,
 * including their failures. XmlStreamWriter must produce the same document as the whole-value
 * writer. The helpers wrap, parsed and roundTrip turn a failed parse into a test failure and
 * return a default Value, so the comparison that follows fails too.
 */
#include "plist/XmlPlist.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

#include "support/Fakes.h"

namespace vantorel::pl {
namespace {

std::string wrap(std::string_view body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + std::string(body) + "\n</plist>\n";
}

Value parsed(std::string_view body)
{
    ReadResult result = parseXml(wrap(body));
    EXPECT_TRUE(result) << result.error << " for " << body;
    return result ? *result.value : Value();
}

Value roundTrip(const Value& value)
{
    const std::string xml = toXmlString(value);
    ReadResult result = parseXml(xml);
    EXPECT_TRUE(result) << result.error << "\n" << xml;
    return result ? *result.value : Value();
}

// The cast keeps the low eight bits, so this matches the interop test's pattern() without the %
// 256. For example, i = 300 gives 2101, which becomes 53.
Data bytesOfLength(std::size_t length)
{
    Data data(length);
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
    return data;
}

TEST(XmlPlistTest, EveryTypeAndEdgeValueSurvivesARoundTrip)
{
    const double kInf = std::numeric_limits<double>::infinity();
    // Data of lengths 1, 2 and 3 covers base64 with two, one and no padding characters. 57 bytes
    // encode to one 76-character line, so 58 spills onto a second line.
    const Array values{
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1,
        std::numeric_limits<std::uint64_t>::max(),
        0.0,
        -0.0,
        0.1,
        1.0 / 3.0,
        -2.5e-300,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::max(),
        1e100,
        123456789012345678.0,
        kInf,
        -kInf,
        "",
        "   ",
        " leading and trailing\t",
        "&<>\"' & &amp; ]]> <![CDATA[x]]>",
        "line\nbreak\r\nand\rreturn",
        "Grüße, 漢字, emoji 🙂",
        Date(0.0),
        Date(-978307200.0),  // the Unix epoch
        Date(820000000.0),  // 2026
        Date(-63113904000.0),  // year 1
        Data{},
        bytesOfLength(1),
        bytesOfLength(2),
        bytesOfLength(3),
        bytesOfLength(57),  // exactly one line
        bytesOfLength(58),
        bytesOfLength(256 * 64),
        Array{},
        Dict{},
        Array{Array{Array{1, "deep"}}, Dict{{"k", Array{}}}},
    };
    // The keys include an empty one, markup characters that must be escaped, and non-ASCII text.
    Dict dict{{"values", values}, {"", "empty key"}, {"a&b<c>", 1}, {"ключ", Dict{{"nested", Dict{}}}}};
    EXPECT_EQ(roundTrip(dict), Value(dict));
    // Each value is also round-tripped on its own, so a failure shows that value's XML.
    for (const Value& value : values) EXPECT_EQ(roundTrip(value), value) << toXmlString(value);
}

TEST(XmlPlistTest, NotANumberRoundTrips)
{
    // This is checked apart from the others because a NaN never compares equal, even to itself.
    const Value value = roundTrip(std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(value.asReal());
    EXPECT_TRUE(std::isnan(*value.asReal()));
}

TEST(XmlPlistTest, DatesKeepWholeSecondsRoundedDown)
{
    // The seconds are rounded down, not toward zero, so -10.25 becomes -11 while 10.75 becomes 10.
    EXPECT_EQ(roundTrip(Date(10.75)), Value(Date(10.0)));
    EXPECT_EQ(roundTrip(Date(-10.25)), Value(Date(-11.0)));
    EXPECT_EQ(toXmlString(Date(0.0)).find("<date>2001-01-01T00:00:00Z</date>") != std::string::npos, true);
    // Out of the four-digit-year range: clamped, still readable.
    EXPECT_TRUE(parseXml(toXmlString(Date(1e300))));
    // A NaN date must still produce a document that parses; only the parse is checked, not the
    // value read back.
    EXPECT_TRUE(parseXml(toXmlString(Date(std::numeric_limits<double>::quiet_NaN()))));
}

TEST(XmlPlistTest, WritesTheStandardDocumentForm)
{
    // The keys are given as b, a, c, d, e but come out as a to e. Nesting is indented with tabs,
    // an empty dict is self-closing, and the base64 line of data sits at the same depth as its
    // tag.
    const Dict dict{{"b", Array{1, 2.5}}, {"a", "x&y"}, {"c", Data{'h', 'i'}}, {"d", Dict{}}, {"e", true}};
    EXPECT_EQ(
        toXmlString(dict),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n"
        "<dict>\n"
        "\t<key>a</key>\n"
        "\t<string>x&amp;y</string>\n"
        "\t<key>b</key>\n"
        "\t<array>\n"
        "\t\t<integer>1</integer>\n"
        "\t\t<real>2.5</real>\n"
        "\t</array>\n"
        "\t<key>c</key>\n"
        "\t<data>\n"
        "\taGk=\n"
        "\t</data>\n"
        "\t<key>d</key>\n"
        "\t<dict/>\n"
        "\t<key>e</key>\n"
        "\t<true/>\n"
        "</dict>\n"
        "</plist>\n");
}

TEST(XmlPlistTest, TextXmlCannotCarryIsReplacedSoTheFileStaysReadable)
{
    // This holds a control character, a NUL, an invalid byte and a lead byte cut off at the end.
    // Each one becomes U+FFFD, giving the four replacement characters expected, while "a" and "b"
    // stay.
    const std::string broken = std::string("a\x01") + '\0' + "b\xff\xc3";
    const Value back = roundTrip(std::string(broken));
    EXPECT_EQ(back, Value("a\uFFFD\uFFFDb\uFFFD\uFFFD"));
}

// Pairs a body, which is wrapped before parsing, with the value it must parse to.
struct Accepted {
    const char* body;
    Value expected;
};

TEST(XmlPlistTest, ReadsTheFormsOtherWritersUse)
{
    const double kInf = std::numeric_limits<double>::infinity();
    // In these cases, 0x1F is 31, and 1e999 overflows to infinity. In the date case, the 306 days
    // from 2000-03-01 to 2001-01-01 give -306 * 86400 for that March midnight, so one second
    // earlier is 2000-02-29T23:59:59. For a repeated key, the last value wins.
    const Accepted cases[] = {
        {"<integer> 42 </integer>", 42},
        {"<integer>+7</integer>", 7},
        {"<integer>0x1F</integer>", 31},
        {"<integer>-9223372036854775808</integer>", std::numeric_limits<std::int64_t>::min()},
        {"<integer>18446744073709551615</integer>", std::numeric_limits<std::uint64_t>::max()},
        {"<real>inf</real>", kInf},
        {"<real>-inf</real>", -kInf},
        {"<real>+infinity</real>", kInf},
        {"<real>-infinity</real>", -kInf},
        {"<real>5</real>", 5.0},
        {"<real>1e999</real>", kInf},
        {"<real>.5</real>", 0.5},
        {"<date>2001-01-01T00:00:01.5Z</date>", Date(1.5)},
        {"<date>2000-02-29T23:59:59Z</date>", Date(-306 * 86400.0 - 1)},
        {"<data>aGVs\n  bG8=\r\n\t</data>", Data{'h', 'e', 'l', 'l', 'o'}},
        {"<data>aGVsbG8</data>", Data{'h', 'e', 'l', 'l', 'o'}},
        {"<data>\n\t</data>", Data{}},
        {"<data/>", Data{}},
        {"<string/>", ""},
        {"<string><![CDATA[a<b]]> &amp; <![CDATA[c]]></string>", "a<b & c"},
        {"<string>&#x1F642;&#233;&quot;&apos;</string>", "🙂é\"'"},
        {"<true> </true>", true},
        {"<dict><key>k</key><integer>1</integer><key>k</key><integer>2</integer></dict>", Dict{{"k", 2}}},
        {"<dict>\n<!-- comment -->\n<key>z</key><false/><key>a</key><array/></dict>",
         Dict{{"z", false}, {"a", Array{}}}},
    };
    for (const auto& [body, expected] : cases) EXPECT_EQ(parsed(body), expected) << body;

    // NaN is checked apart from the table because it never compares equal to the expected value.
    const Value nan = parsed("<real>nan</real>");
    EXPECT_TRUE(nan.asReal() && std::isnan(*nan.asReal()));
    // No <plist> version attribute or DOCTYPE needed; a BOM is fine, and so is UTF-16.
    EXPECT_TRUE(parseXml("\xEF\xBB\xBF<plist><true/></plist>"));
    // FF FE marks UTF-16 little-endian, so each ASCII character is followed by a zero byte to form
    // its code unit.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string_view("<plist><data>aGk=</data></plist>")) utf16 += {c, '\0'};
    ReadResult converted = parseXml(utf16);
    ASSERT_TRUE(converted) << converted.error;
    EXPECT_EQ(*converted.value, Value(Data{'h', 'i'}));
}

TEST(XmlPlistTest, MalformedInputGivesAnErrorNeverAValue)
{
    // This is 3000 well-formed nested arrays; the case list requires that they be refused with an
    // error.
    std::string nested;
    for (int i = 0; i < 3000; ++i) nested += "<array>";
    for (int i = 0; i < 3000; ++i) nested += "</array>";

    // The cases are empty or non-XML input, a missing or repeated root, broken nesting, keys and
    // values out of place, unknown tags, stray text, bad numbers, impossible dates, invalid base64
    // or padding, an unknown entity with trailing bytes, and the deep nesting.
    const std::string cases[] = {
        "",
        "   \n",
        "not xml at all",
        std::string("\x00\x01\x02\xff", 4),
        "<?xml version=\"1.0\"?>",
        "<plist version=\"1.0\"></plist>",
        "<plist><true/><false/></plist>",
        "<plist><dict><key>a</key><integer>1</integer></dict>",  // truncated
        "<plist><dict><key>a</key><integer>1</integer></plist></dict>",  // wrong nesting
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><integer>1</integer></dict></plist>",
        "<plist><dict><key>a</key><key>b</key><true/></dict></plist>",
        "<plist><dict>stray<key>a</key><true/></dict></plist>",
        "<plist><array>text</array></plist>",
        "<plist>text<true/></plist>",
        "<plist><key>a</key></plist>",
        "<plist><set/></plist>",
        "<plist><array><integer>1</integer><number>2</number></array></plist>",
        "<dict/>",
        "<plist><true/></plist><plist><true/></plist>",
        "<plist><string>a<b/>c</string></plist>",
        "<plist><true>yes</true></plist>",
        "<plist><integer/></plist>",
        "<plist><integer>12a</integer></plist>",
        "<plist><integer>1.5</integer></plist>",
        "<plist><integer>18446744073709551616</integer></plist>",
        "<plist><integer>-9223372036854775809</integer></plist>",
        "<plist><integer>- 1</integer></plist>",
        "<plist><integer>0x</integer></plist>",
        "<plist><real></real></plist>",
        "<plist><real>1.2.3</real></plist>",
        "<plist><real>0x10</real></plist>",
        "<plist><real>nan(1)</real></plist>",
        "<plist><real>--1</real></plist>",
        "<plist><date>2026-13-01T00:00:00Z</date></plist>",
        "<plist><date>2026-02-29T00:00:00Z</date></plist>",
        "<plist><date>2026-01-01T24:00:00Z</date></plist>",
        "<plist><date>2026-01-01T00:00:00</date></plist>",
        "<plist><date>2026-01-01 00:00:00Z</date></plist>",
        "<plist><date>2026-01-01T00:00:00.Z</date></plist>",
        "<plist><date></date></plist>",
        "<plist><data>aGVsbG8*</data></plist>",
        "<plist><data>a</data></plist>",
        "<plist><data>aGVsbG8=aGVs</data></plist>",
        "<plist><data>aG=s</data></plist>",
        "<plist><data>====</data></plist>",
        "<plist><data>aGVsbG8=\n=</data></plist>",
        "<plist><string>&bogus;</string></plist><",
        "<plist>" + nested + "</plist>",
    };
    for (const std::string& input : cases) {
        ReadResult result = parseXml(input);
        // Each case is cut to 120 characters so the long nested case does not flood the failure
        // message.
        EXPECT_FALSE(result) << "accepted: " << input.substr(0, 120);
        // A rejected input must also come with a message; an empty error counts as a failure.
        EXPECT_FALSE(result.error.empty()) << input.substr(0, 120);
    }
}

TEST(XmlPlistTest, EveryTruncationOfADocumentFailsCleanly)
{
    const Dict dict{{"a", Array{1, -2.5, "x&y", Date(3.0)}}, {"b", bytesOfLength(100)}, {"c", Dict{{"d", false}}}};
    const std::string xml = toXmlString(dict);
    // The closing tag is eight bytes long, from end to end + 7. So the longest prefix tried stops
    // one byte short: if end were 100, it would be 107 bytes ending in "</plist".
    const std::size_t end = xml.rfind("</plist>");
    for (std::size_t length = 0; length <= end + 7; ++length) {
        ReadResult result = parseXml(std::string_view(xml).substr(0, length));
        EXPECT_FALSE(result) << "prefix of " << length << " bytes was accepted";
    }
    // The whole document, unlike every prefix, parses back to the dict.
    EXPECT_EQ(*parseXml(xml).value, Value(dict));
}

TEST(XmlPlistTest, LargeDataFollowedByMoreValuesReadsBackFromAFile)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "large.plist";
    // Payloads spanning many pages, between other values: decoding frees the pages of each
    // payload, which must leave everything after it intact. Large enough (over 8 MB) that the
    // file is mapped rather than copied.
    Dict dict;
    for (int i = 0; i < 4; ++i) {
        // Each payload is about 2 MB, whose base64 is about 2.7 MB, so the four push the file past
        // 10 MB. The step of 4099 keeps the four lengths different.
        dict["data" + std::to_string(i)] = bytesOfLength(2'000'000 + static_cast<std::size_t>(i) * 4099);
        dict["name" + std::to_string(i)] = "after payload " + std::to_string(i);
        dict["number" + std::to_string(i)] = i;
    }
    dict["list"] = Array{bytesOfLength(70000), "tail", bytesOfLength(5)};
    std::string error;
    ASSERT_TRUE(writeXmlFileAtomically(path, dict, &error)) << error;
    // This guards the premise of the test: 8u << 20 is 8 MiB, and the file must be larger than
    // that.
    ASSERT_GT(std::filesystem::file_size(path), 8u << 20);
    ReadResult result = readXmlFile(path);
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(*result.value, Value(dict));
}

TEST(XmlPlistTest, FileErrorsAreReported)
{
    test::TemporaryFolder folder;
    // A missing file must fail with an error that names the file.
    ReadResult missing = readXmlFile(folder.path() / "absent.plist");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("absent.plist"), std::string::npos);
    // A folder passed as the file must fail as well.
    EXPECT_FALSE(readXmlFile(folder.path()));

    std::string error;
    // Writing into a folder that does not exist must fail and set the message.
    EXPECT_FALSE(writeXmlFileAtomically(folder.path() / "no" / "such" / "folder.plist", true, &error));
    EXPECT_FALSE(error.empty());

    std::ostringstream failing;
    // A stream with badbit set makes writeXml report failure instead of claiming success.
    failing.setstate(std::ios::badbit);
    EXPECT_FALSE(writeXml(Value(Dict{{"a", 1}}), failing));
}

TEST(XmlPlistTest, StreamWriterGivesTheSameDocumentAsTheWholeValueWriter)
{
    // Data streamed in pieces that straddle the 57-byte lines, nested containers, small values.
    const Data payload = bytesOfLength(1000);
    const Value whole(Dict{{"a", Array{1, "two", Data{}}},
                           {"b", Dict{{"blob", payload}, {"empty", Dict{}}, {"n", 2.5}}},
                           {"c", Data{1, 2}}});
    std::ostringstream streamed;
    XmlStreamWriter writer(streamed);
    writer.beginDict();
    writer.key("a");
    writer.value(Array{1, "two", Data{}});
    writer.key("b");
    writer.beginDict();
    writer.key("blob");
    writer.beginData();
    // The piece sizes run 1, 4, 13, 40, 20, 61, 83 and so on (piece * 3 % 101 + 1), so pieces
    // start and end all over the 57-byte lines, and min cuts the last piece to what is left.
    for (std::size_t at = 0, piece = 1; at < payload.size(); at += piece, piece = piece * 3 % 101 + 1)
        writer.appendData(payload.data() + at, std::min(piece, payload.size() - at));
    writer.endData();
    writer.key("empty");
    writer.value(Dict{});
    writer.key("n");
    writer.value(2.5);
    writer.endDict();
    writer.key("c");
    writer.beginData();
    writer.appendData(Data{1, 2}.data(), 2);
    writer.endData();
    writer.endDict();
    // finish must succeed once every begin has been matched by its end.
    ASSERT_TRUE(writer.finish());
    ReadResult read = parseXml(streamed.str());
    ASSERT_TRUE(read) << read.error;
    EXPECT_EQ(*read.value, whole);
    // Whole lines are laid out as the value writer lays them out.
    EXPECT_NE(toXmlString(whole).find(streamed.str().substr(streamed.str().find("<key>blob</key>"), 400)),
              std::string::npos);
}

TEST(XmlPlistTest, AtomicWriteReplacesTheFileAndLeavesNoTemporaryFiles)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "prefs.plist";
    ASSERT_TRUE(writeXmlFileAtomically(path, Dict{{"v", 1}}));
    ASSERT_TRUE(writeXmlFileAtomically(path, Dict{{"v", 2}}));
    EXPECT_EQ(*readXmlFile(path).value, Value(Dict{{"v", 2}}));
    // Exactly one entry in the folder means the second write replaced the file and left no
    // temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

}  // namespace
}  // namespace vantorel::pl
