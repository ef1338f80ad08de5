/*
 * Checks historyExport, which turns a list of keyed interface entries into CSV or JSON text or an
 * error string, and the ISO 8601 time formatter it uses for record times. The fixture builds three
 * entries with raw calloc'd sample buffers: one whose name needs CSV quoting, one with two records
 * of very different sizes, and one with buffers but no records. Each test passes a format and an
 * optional interface key and checks the text or the error.
 */
#include "traffic/HistoryExport.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantorel {
namespace {

// An entry of `slots` records whose first ones are `in` and `out` (same intervals).
InterfaceEntry entryWith(std::string name, const std::vector<SampleRecord>& in, const std::vector<double>& out,
                         std::int64_t slots)
{
    InterfaceEntry entry;
    entry.localName = std::move(name);
    // calloc zeroes every slot, so the slots after the filled records read as all-zero records.
    entry.hgDownSampleBuffer = SampleBuffer(std::calloc(static_cast<std::size_t>(slots), sizeof(SampleRecord)), slots);
    entry.hgUpSampleBuffer = SampleBuffer(std::calloc(static_cast<std::size_t>(slots), sizeof(SampleRecord)), slots);
    entry.hgSampleSlotsAllocated = slots;
    // The add index is the last filled slot, so an empty `in` gives -1, the "no records yet"
    // state.
    entry.hgSampleAddIndex = static_cast<std::int64_t>(in.size()) - 1;
    for (std::size_t i = 0; i < in.size(); ++i) {
        entry.hgDownSampleBuffer[static_cast<std::int64_t>(i)] = in[i];
        // The upload buffer reuses the download intervals and takes only its values from `out`,
        // which must be at least as long as `in`.
        entry.hgUpSampleBuffer[static_cast<std::int64_t>(i)] = {in[i].start, in[i].end, out[i]};
    }
    return entry;
}

class HistoryExportTest : public ::testing::Test {
protected:
    HistoryExportTest()
    {
        // 800000000 s after 2001 is 2026-05-09 06:13:20 UTC.
        interfaces.emplace_back("192.168.1.1:5000", entryWith("Gate, \"Main\"", {{800000000.25, 800000002.25, 1500.5}},
                                                               {20.0}, 10));
        // The second eth0 record carries 0.1 and 1e-7, so the CSV test also checks that tiny
        // values print as plain decimals (0.0000001) and not in exponent form.
        interfaces.emplace_back("eth0", entryWith("Ethernet",
                                                  {{800000000.0, 800000002.0, 125000.0}, {800000002.0, 800000004.0, 0.1}},
                                                  {3000.0, 1e-7}, 100));
        // An interface with buffers but no records yet.
        interfaces.emplace_back("wlan0", entryWith("Wi-Fi", {}, {}, 10));
    }
    std::vector<std::pair<std::string, InterfaceEntry>> interfaces;
};

// Rows follow the fixture's interface order and then record order, and wlan0 adds none. The name
// containing a comma and quotes is wrapped in quotes with each inner quote doubled, and every line
// ends in CRLF.
TEST_F(HistoryExportTest, CSVHasOneRowPerRecordQuotedOnlyWhereNeeded)
{
    const HistoryExportText exported = historyExport(interfaces, HistoryExportFormat::CSV, std::nullopt);
    ASSERT_TRUE(exported.error.empty());
    EXPECT_EQ(exported.text,
              "interface,name,start,end,bytes_per_second_in,bytes_per_second_out\r\n"
              "192.168.1.1:5000,\"Gate, \"\"Main\"\"\",2026-05-09T06:13:20.250Z,2026-05-09T06:13:22.250Z,1500.5,20\r\n"
              "eth0,Ethernet,2026-05-09T06:13:20.000Z,2026-05-09T06:13:22.000Z,125000,3000\r\n"
              "eth0,Ethernet,2026-05-09T06:13:22.000Z,2026-05-09T06:13:24.000Z,0.1,0.0000001\r\n");
}

// JSON keeps one object per interface, including wlan0 with an empty samples array, and stores the
// speeds as numbers.
TEST_F(HistoryExportTest, JSONHoldsTheSameRecordsPerInterface)
{
    const HistoryExportText exported = historyExport(interfaces, HistoryExportFormat::JSON, std::nullopt);
    ASSERT_TRUE(exported.error.empty());
    const auto json = nlohmann::json::parse(exported.text);
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["name"], "Gate, \"Main\"");
    EXPECT_EQ(json[1]["interface"], "eth0");
    ASSERT_EQ(json[1]["samples"].size(), 2u);
    EXPECT_EQ(json[1]["samples"][1]["start"], "2026-05-09T06:13:22.000Z");
    EXPECT_EQ(json[1]["samples"][1]["bytesPerSecondIn"].get<double>(), 0.1);
    EXPECT_EQ(json[1]["samples"][1]["bytesPerSecondOut"].get<double>(), 1e-7);
    EXPECT_TRUE(json[2]["samples"].empty());
}

TEST_F(HistoryExportTest, OneInterfaceOrAClearError)
{
    // Only the eth0 rows remain: the header plus two records gives three newlines.
    const HistoryExportText eth0 = historyExport(interfaces, HistoryExportFormat::CSV, "eth0");
    EXPECT_EQ(std::count(eth0.text.begin(), eth0.text.end(), '\n'), 3);
    EXPECT_EQ(eth0.text.find("192.168"), std::string::npos);

    // An unknown key gives empty text, and the error lists every key in fixture order.
    const HistoryExportText missing = historyExport(interfaces, HistoryExportFormat::JSON, "en0");
    EXPECT_TRUE(missing.text.empty());
    EXPECT_EQ(missing.error, "no interface \"en0\" in the history (it holds 192.168.1.1:5000, eth0, wlan0)");
}

TEST(HistoryExportTimeTest, MillisecondsRoundAcrossSecondsAndBeforeTheEpoch)
{
    EXPECT_EQ(iso8601UTCWithMilliseconds(0.0), "2001-01-01T00:00:00.000Z");
    // 59.9996 s rounds to 60.000, and the carry moves into the minute field instead of printing
    // 59.1000.
    EXPECT_EQ(iso8601UTCWithMilliseconds(59.9996), "2001-01-01T00:01:00.000Z");
    // -978307200.5 s from the 2001 reference is half a second before 1970-01-01. Negative times
    // must still show the .500 fraction within the previous second.
    EXPECT_EQ(iso8601UTCWithMilliseconds(-978307200.5), "1969-12-31T23:59:59.500Z");
}

}  // namespace
}  // namespace vantorel
