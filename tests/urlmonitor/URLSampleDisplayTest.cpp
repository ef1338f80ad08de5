// The display text of one test sample and the time, speed and jitter texts inside it.
#include "urlmonitor/URLSampleDisplay.h"

#include <gtest/gtest.h>
#include <ostream>

#include "support/ScopedEnvironment.h"
#include "urlmonitor/SessionFileSamples.h"

namespace vantorel {

// Shows a run's colour with its text when a comparison fails.
[[maybe_unused]] static void PrintTo(const URLMonitorTextRun& run, std::ostream* out)
{
    *out << "{" << ::testing::PrintToString(run.text) << ", \"" << run.colorName << "\"}";
}

namespace {

constexpr const char* kURL1 = urlcolor::logTextForURL1;
constexpr const char* kURL2 = urlcolor::logTextForURL2;
constexpr const char* kDate = urlcolor::dateStamp;
constexpr const char* kError = urlcolor::errorCondition;

constexpr const char* kBaselineNote =
    "Now performing 3 ten second baseline tests, then requests will be made at the scheduled intervals.\n\n";

pl::Dict pingSuccess(double start, double rtt)
{
    return {{"URL", "192.168.1.1"},
            {"requestStartDate", start},
            {"dataEndDate", start + rtt},
            {"testProtocolType", "ping"}};
}

pl::Dict pingFailure(double start)
{
    return {{"URL", "192.168.1.1"}, {"requestStartDate", start},          {"urlFailure", "YES"},
            {"networkUp", "1"},     {"failureMessage", "Ping timed out"}, {"testProtocolType", "ping"}};
}

// Request at `start`, header `headerSeconds` later, body `dataSeconds` after that.
pl::Dict httpSuccess(double start, double headerSeconds, double dataSeconds, const char* size)
{
    return {{"URL", "http://shop.test/"},
            {"HeaderStatusCode", "200"},
            {"requestStartDate", start},
            {"headerEndDate", start + headerSeconds},
            {"dataEndDate", start + headerSeconds + dataSeconds},
            {"dataSize", size},
            {"testProtocolType", "http"}};
}

std::string plainText(const URLMonitorStyledText& runs)
{
    std::string text;
    for (const URLMonitorTextRun& run : runs) text += run.text;
    return text;
}

class URLSampleDisplayTest : public ::testing::Test {
protected:
    URLSampleDisplayTest() { environment.set("TZ", "UTC").setTimeLocale(nullptr); }
    test::ScopedEnvironment environment;
    SampleDisplayOptions twelveHour{true, false};
};

TEST(URLSampleTimeTextTest, TimesTakeTheLargestUnitInWhichTheyReachOne)
{
    // Values below every unit take the last one; a negative value's magnitude picks its unit.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0 s "},        {1.5, "1.5 s "},     {3600, "3600.0 s "}, {0.0123, "12.3 ms"},
        {2.5e-6, "2.5 µs"}, {3e-7, "300.0 ns"},  {4e-13, "400.0 fs"}, {4e-15, "4.0 fs"},
        {1e-20, "0.0 fs"},  {-0.5, "-500.0 ms"}, {-2, "-2.0 s "},
    };
    for (const auto& c : cases) EXPECT_EQ(stringFromTimeInterval(c.seconds), c.text) << c.seconds;
}

TEST(URLSampleTimeTextTest, PaddingFillsTheFieldCountingMicroAsOneCharacter)
{
    EXPECT_EQ(stringWithSpaces(3), "   ");
    EXPECT_EQ(stringWithSpaces(0), "");
    EXPECT_EQ(stringWithSpaces(-2), "");
    EXPECT_EQ(displayLength("2.5 µs"), 6u);

    // A time wider than its field gets no padding.
    const struct {
        double seconds;
        int width;
        const char* text;
    } cases[] = {
        {0, kHTTPTimeFieldWidth, "  0 s "},         {1.5, kHTTPTimeFieldWidth, "1.5 s "},
        {0.0123, kHTTPTimeFieldWidth, "12.3 ms"},   {2.5e-6, kHTTPTimeFieldWidth, "2.5 µs"},
        {0.0123, kPingTimeFieldWidth, "  12.3 ms"}, {2.5e-6, kPingTimeFieldWidth, "   2.5 µs"},
    };
    for (const auto& c : cases) EXPECT_EQ(paddedTimeString(c.seconds, c.width), c.text) << c.seconds;
}

TEST(URLSampleJitterTest, MeanChangeOfRoundTripOverSuccessesInTheWindow)
{
    // Index 0 has nothing before it; an index past the list has no sample.
    EXPECT_EQ(calculateJitterFromPingRTTs(pl::Array{pingSuccess(10, 0.01)}, 10, 0), 0.0);
    EXPECT_EQ(calculateJitterFromPingRTTs(pl::Array{pingSuccess(10, 0.01)}, 10, 5), 0.0);

    // Failures are skipped: 10 ms and 12.5 ms are neighbours.
    const pl::Array withFailure{pingSuccess(10, 0.010), pingFailure(20), pingSuccess(30, 0.0125)};
    EXPECT_NEAR(calculateJitterFromPingRTTs(withFailure, 10, 2), 0.0025, 1e-12);

    // A change away from a zero round trip does not count: only 20 ms -> 0 does, not 0 -> 10 ms.
    const pl::Array withZero{pingSuccess(10, 0.010), pingSuccess(20, 0), pingSuccess(30, 0.020)};
    EXPECT_NEAR(calculateJitterFromPingRTTs(withZero, 10, 2), 0.020, 1e-12);

    // Only failures before the sample: nothing to compare.
    const pl::Array onlyFailures{pingFailure(10), pingFailure(20), pingSuccess(30, 0.02)};
    EXPECT_EQ(calculateJitterFromPingRTTs(onlyFailures, 10, 2), 0.0);
}

TEST(URLSampleJitterTest, TheWindowReachesTenSamplesBackAndNoFurther)
{
    // Sample 0 is out of the window of sample 11; sample 1, ten back, is in it.
    pl::Array samples{pingSuccess(0, 1.0), pingSuccess(10, 0.040)};
    for (int i = 2; i <= 11; ++i) samples.push_back(pingSuccess(10.0 * i, 0.010));
    // Nine changes of 0 and one of 30 ms.
    EXPECT_NEAR(calculateJitterFromPingRTTs(samples, kJitterSampleWindow, 11), 0.003, 1e-12);
    // From sample 10 the window takes in sample 0's one-second round trip too.
    EXPECT_NEAR(calculateJitterFromPingRTTs(samples, kJitterSampleWindow, 10), (0.96 + 0.03) / 10, 1e-12);
}

TEST(URLSampleSpeedTest, BitsPerSecondInTheUnitThatKeepsThemToAMillion)
{
    const struct {
        double bytes, seconds, value;
        const char* unit;
    } cases[] = {
        {0, 6, 0, "Kbps"},
        {125000, 1, 1000, "Kbps"},  // 1,000,000 bits stays in kilobits
        {125001, 1, 1.000008, "Mbps"},
        {1.5e6, 6, 2, "Mbps"},
        {1.25e11, 1, 1000, "Gbps"},
        {1.25e30, 1, 1e7, "Ybps"},  // past the last unit: stays there
        // A body that came with its header took no time of its own: no rate, as in the samples.
        {0, 0, 0, "Kbps"},
        {5000, 0, 0, "Kbps"},
    };
    for (const auto& c : cases) {
        const SampleSpeed speed = sampleSpeed(c.bytes, c.seconds);
        EXPECT_NEAR(speed.value, c.value, c.value * 1e-9) << c.bytes;
        EXPECT_EQ(speed.unit, c.unit) << c.bytes;
    }
}

TEST_F(URLSampleDisplayTest, AQuickBodyShowsAnEstimatedSpeedAndASlowOneAnAverage)
{
    // A body of 2 s after a 1 s wait for the header.
    const pl::Array quick{httpSuccess(1000, 1, 2, "500000"), httpSuccess(2000, 1, 2, "500000")};
    const URLMonitorStyledText quickText = generateDisplayAttriStringForSampleIndex(quick, 1, twelveHour);
    ASSERT_EQ(quickText.size(), 4u);
    EXPECT_EQ(quickText[2],
              (URLMonitorTextRun{"  Estimated Data Speed:    2.00 Mbps\n", urlcolor::estimatedSpeedCondition}));

    // 1.5 MB in 6 s: 250 KB/s, 2 Mbit/s.
    const pl::Array slow{httpSuccess(1000, 0.5, 6, "1500000"), httpSuccess(2000, 0.5, 6, "1500000")};
    const std::string slowText = plainText(generateDisplayAttriStringForSampleIndex(slow, 1, twelveHour));
    EXPECT_NE(slowText.find("\n  Average Data Speed:      2.00 Mbps\n"), std::string::npos) << slowText;
    EXPECT_EQ(slowText.find("Estimated"), std::string::npos);
}

TEST_F(URLSampleDisplayTest, HTTPSuccess)
{
    const pl::Array samples = test::sessionSamples();
    EXPECT_EQ(generateDisplayAttriStringForSampleIndex(samples, 0, twelveHour),
              (URLMonitorStyledText{{"  May 09 6:13:20 AM ", kDate},
                                    {"\n"
                                     "  Retrieved URL: http://shop.test/\n"
                                     "  Data Size:               1.50 mb \n"
                                     "  Average Data Speed:      2.00 Mbps\n"
                                     "  Total Request Time:      6.5 s \n"
                                     "  Header Response Time:    500.0 ms\n"
                                     "  Data Transmission Time:  6.0 s \n"
                                     "  Header Status Code:      200\n"
                                     "\n",
                                     kURL1}}));

    // With header display on, 24-hour time, a secondary test of a small page with its header fields.
    pl::Array secondary = samples;
    pl::Dict& sample = *secondary[0].asDict();
    sample["secondaryURLResponded"] = "1";
    sample["dataSize"] = "2500";
    sample["requestStartDate"] = 800043200.25;  // 12 hours later
    sample["headerEndDate"] = 800043200.75;
    sample["dataEndDate"] = 800043206.75;
    sample["headerDescription"] = "  HTTP Header Fields:\n    Content-Length = 2500\n    Content-Type = text/html";
    EXPECT_EQ(generateDisplayAttriStringForSampleIndex(secondary, 0, SampleDisplayOptions{false, true}),
              (URLMonitorStyledText{{"  May 09 18:13:20 PM ", kDate},
                                    {"\n"
                                     "  Retrieved URL: http://shop.test/?uniqifyingToken=abcdefghij0123456789\n"
                                     "  Data Size:               2.50 kb  \n"
                                     "  Average Data Speed:      3.33 Kbps\n"
                                     "  Total Request Time:      6.5 s \n"
                                     "  Header Response Time:    500.0 ms\n"
                                     "  Data Transmission Time:  6.0 s \n"
                                     "  Header Status Code:      200\n"
                                     "  HTTP Header Fields:\n"
                                     "    Content-Length = 2500\n"
                                     "    Content-Type = text/html\n"
                                     "\n",
                                     kURL2}}));
}

TEST_F(URLSampleDisplayTest, HTTPFailure)
{
    pl::Array samples = test::sessionSamples();
    EXPECT_EQ(generateDisplayAttriStringForSampleIndex(samples, 1, twelveHour),
              (URLMonitorStyledText{{"  May 09 6:13:50 AM ", kDate},
                                    {"  No HTTP Response For: http://shop.test/\n  The request timed out.\n", kError},
                                    {"\n", kURL1}}));

    // A secondary failure while the Internet connection was down, with no error text.
    pl::Dict& sample = *samples[1].asDict();
    sample["secondaryURLFailed"] = "1";
    sample["networkUp"] = "0";
    sample.erase("error");
    EXPECT_EQ(generateDisplayAttriStringForSampleIndex(samples, 1, twelveHour),
              (URLMonitorStyledText{{"  May 09 6:13:50 AM ", kDate},
                                    {"  No HTTP Response For: http://shop.test/\n", kError},
                                    {"  The Internet connection was down during this request.\n\n", kURL2}}));
}

TEST_F(URLSampleDisplayTest, PingSuccessWithItsJitter)
{
    pl::Array samples{pingSuccess(800000080, 0.010), pingFailure(800000085), pingSuccess(800000090, 0.0125)};
    (*samples[2].asDict())["secondaryURLResponded"] = "1";
    EXPECT_EQ(generateDisplayAttriStringForSampleIndex(samples, 2, twelveHour),
              (URLMonitorStyledText{{"  May 09 6:14:50 AM ", kDate},
                                    {"  Received Ping Response For: 192.168.1.1\n"
                                     "  Round Trip Time:  12.5 ms\n"
                                     "  Jitter:            2.5 ms\n\n",
                                     kURL2}}));
}

TEST_F(URLSampleDisplayTest, PingFailure)
{
    const pl::Array samples = test::sessionSamples();  // sample 3: timed out while the Internet was down
    EXPECT_EQ(generateDisplayAttriStringForSampleIndex(samples, 3, twelveHour),
              (URLMonitorStyledText{{"  May 09 6:15:00 AM ", kDate},
                                    {"\n  No Ping Response For: 192.168.1.1\n  Ping timed out\n", kError},
                                    {"  The Internet connection was down during this request.\n\n", kURL1}}));
}

TEST_F(URLSampleDisplayTest, TheFirstSampleOfAListAnnouncesTheBaselineTests)
{
    const pl::Array samples = test::sessionSamples();
    for (std::size_t kind = 0; kind < samples.size(); ++kind) {
        const pl::Array alone{samples[kind]};
        const pl::Array twice{samples[kind], samples[kind]};
        const std::string first = plainText(generateDisplayAttriStringForSampleIndex(alone, 0, twelveHour));
        const std::string later = plainText(generateDisplayAttriStringForSampleIndex(twice, 0, twelveHour));
        // An HTTP success sets the note two lines apart; the other kinds indent it.
        const std::string note = (kind == 0 ? "\n\n" : "  ") + std::string(kBaselineNote);
        EXPECT_EQ(first, later + note) << "kind " << kind;
    }
}

}  // namespace
}  // namespace vantorel
