// The test results CSV, line by line, and the outage log export.
#include "urlmonitor/URLMonitorExports.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

#include "support/Fakes.h"
#include "support/ScopedEnvironment.h"
#include "urlmonitor/SessionFileSamples.h"

namespace vantorel {
namespace {

class URLMonitorExportsTest : public ::testing::Test {
protected:
    // Setting TZ to UTC makes the expected date text the same on any machine.
    URLMonitorExportsTest() { environment.set("TZ", "UTC").setTimeLocale(nullptr); }
    test::ScopedEnvironment environment;
};

TEST_F(URLMonitorExportsTest, EachKindOfSampleGivesNineFields)
{
    const pl::Array samples = test::sessionSamples();
    // A copy of the success sample without its request date and with an estimated speed.
    pl::Dict noRequestDate = *samples[0].asDict();
    noRequestDate.erase("requestStartDate");
    noRequestDate["speedIsEstimated"] = pl::Value("1");
    // A URL containing a comma and quotes must be quoted, with each inner quote doubled.
    pl::Dict commaURL{{"URL", "http://shop.test/a,b?q=\"x\""}, {"requestStartDate", 800000000.25}};
    const struct {
        const char* name;
        pl::Dict sample;
        bool twelveHour;
        const char* line;
    } cases[] = {
        {"HTTP success", *samples[0].asDict(), false,
         "http://shop.test/,YES,1500000,2026-05-09 06:13:20 AM ,800000000.250000,0.500000,6.000000,YES,250000.000\n"},
        {"HTTP failure", *samples[1].asDict(), false,
         "http://shop.test/,,,2026-05-09 06:13:50 AM ,800000030.000000,,,YES,\n"},
        {"ping success", *samples[2].asDict(), false,
         "192.168.1.1,YES,,2026-05-09 06:14:50 AM ,800000090.000000,,,YES,\n"},
        {"ping failure, 12-hour clock", *samples[3].asDict(), true,
         "192.168.1.1,,,2026-05-09 06:15:00 AM ,800000100.000000,,,YES,\n"},
        {"no request date", noRequestDate, false, "http://shop.test/,YES,1500000,,,,6.000000,NO,250000.000\n"},
        {"URL with a comma and quotes", commaURL, false,
         "\"http://shop.test/a,b?q=\"\"x\"\"\",YES,,2026-05-09 06:13:20 AM ,800000000.250000,,,YES,\n"},
    };
    // The six fields after the URL read as follows: good response, size, formatted request date,
    // raw request date, header delay (headerEnd - requestStart = 0.5), data time (dataEnd -
    // headerEnd = 6.0), then YES or NO, and then bytes per second. Without a request date the date
    // fields and the header delay are empty, but the data time stays; an estimated speed turns the
    // YES into NO.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(testResultsCSVLine(c.sample, c.twelveHour), c.line);
    }
    // With the 24-hour flag the hour shows as 20, but the AM/PM marker is still appended.
    pl::Dict afternoon{{"requestStartDate", 800050000.5}};
    EXPECT_EQ(testResultsCSVLine(afternoon, true), ",YES,,2026-05-09 08:06:40 PM ,800050000.500000,,,YES,\n");
    EXPECT_EQ(testResultsCSVLine(afternoon, false), ",YES,,2026-05-09 20:06:40 PM ,800050000.500000,,,YES,\n");
}

TEST_F(URLMonitorExportsTest, FileHasTheHeaderAndOneLinePerSampleOldestFirst)
{
    test::TemporaryFolder folder;
    const pl::Array samples = test::sessionSamples();
    const auto path = folder.path() / "Vantorel Test Results.csv";
    // The file is the header constant followed by one line per sample, in array order.
    ASSERT_TRUE(writeTestResultsCSV(path, samples, false));
    std::ifstream in(path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    std::string expected(kTestResultsCSVHeader);
    for (const pl::Value& sample : samples) expected += testResultsCSVLine(*sample.asDict(), false);
    EXPECT_EQ(text, expected);
    // Pins the header's first 48 characters literally.
    EXPECT_EQ(text.substr(0, 48), "URL,Good Response,Data Size in Bytes,Request Dat");
    // The write fails when the folder does not exist.
    EXPECT_FALSE(writeTestResultsCSV(folder.path() / "missing" / "x.csv", samples, false));
}

TEST_F(URLMonitorExportsTest, OutageLogIsUtf16WithAByteOrderMark)
{
    test::TemporaryFolder folder;
    const auto path = folder.path() / "Web Outage.log";
    // The text is UTF-8 in the source; the file gets UTF-16 little-endian text after an FF FE
    // mark, which is 2 + 7 × 2 = 16 bytes.
    ASSERT_TRUE(writeWebOutageLog(path, "é down\n"));
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // The length is given because the text holds zero bytes that would end a C string.
    EXPECT_EQ(bytes, std::string("\xFF\xFE\xE9\x00 \x00"
                                 "d\x00o\x00w\x00n\x00\n\x00",
                                 16));
    EXPECT_FALSE(writeWebOutageLog(folder.path() / "missing" / "x.log", "x"));
}

}  // namespace
}  // namespace vantorel
