/*
 * Builds the coloured text a URL Monitor shows for one test sample, along with the time, speed and
 * jitter strings that text uses. generateDisplayAttriStringForSampleIndex writes the date stamp
 * first. It then hands off to one of four builders, chosen by whether the protocol is ping or HTTP
 * and whether the sample holds a failure key. Each builder appends runs to a StyledTextBuilder,
 * which merges neighbouring runs of the same colour. Times are right-aligned by paddedTimeString,
 * which measures width in UTF-16 units. Nothing is kept between calls.
 */
#include "urlmonitor/URLSampleDisplay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "base/Date.h"
#include "base/LocalTime.h"
#include "traffic/SpeedUnits.h"
#include "urlmonitor/URLMonitorSessionFile.h"

namespace vantorel {

namespace {

// A unit's label and the factor that turns seconds into that unit.
struct TimeUnit {
    const char* name;
    double factor;
};
// Largest unit first, so the first unit whose scaled value reaches 1 is the largest that keeps the
// value at least 1. "s " carries a blank so that every label is two units wide.
constexpr std::array<TimeUnit, 6> kTimeUnits = {
    {{"s ", 1.0}, {"ms", 1e3}, {"µs", 1e6}, {"ns", 1e9}, {"ps", 1e12}, {"fs", 1e15}}};

// Always two decimals: for example, 1.5 gives "1.50". snprintf truncates to the buffer rather than
// overrunning it.
std::string twoDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%1.2f", value);
    return text;
}

// Null when the key is absent. Otherwise it returns whatever asString() gives for the value, and
// callers treat a null from it as absent too.
const std::string* stringMember(const pl::Dict& sample, const char* key)
{
    const auto found = sample.find(key);
    return found == sample.end() ? nullptr : found->second.asString();
}

// Gives an empty string for a missing member, so callers can concatenate without checking.
std::string textMember(const pl::Dict& sample, const char* key)
{
    const std::string* text = stringMember(sample, key);
    return text ? *text : std::string();
}

// Flags are stored as strings, and only exactly "1" counts as set.
bool isOne(const pl::Dict& sample, const char* key)
{
    const std::string* text = stringMember(sample, key);
    return text && *text == "1";
}

// The key's presence alone marks a failure, whatever its value.
bool isFailure(const pl::Dict& sample) { return sample.contains(samplekey::urlFailure); }

// Appends text runs, joining a run to the one before it when they share a colour.
class StyledTextBuilder {
public:
    // Empty text never creates a run. Text in the same colour as the last run extends that run, so
    // a whole HTTP success block in one colour ends up as a single run.
    void add(std::string text, const char* colorName)
    {
        if (text.empty()) return;
        if (!runs_.empty() && runs_.back().colorName == colorName)
            runs_.back().text += text;
        else
            runs_.push_back({std::move(text), colorName});
    }
    // Moves the runs out, so this is called once, after the last add.
    URLMonitorStyledText take() { return std::move(runs_); }

private:
    URLMonitorStyledText runs_;
};

constexpr const char* kBaselineNote =
    "Now performing 3 ten second baseline tests, then requests will be made at the scheduled intervals.\n\n";
constexpr const char* kInternetWasDown = "  The Internet connection was down during this request.\n";

// Every display text begins with the sample's request date: "  LLL dd h:mm:ss a ".
std::string requestDateText(const pl::Dict& sample, const SampleDisplayOptions& options)
{
    return "  " + logDateStamp(Date(pl::realMember(sample, samplekey::requestStartDate)), options.use12HourTimeFormat);
}

// The label-and-value pieces ("  Retrieved URL: " and the URL, the status code, a ping failure's
// text) end their line here, as every other piece of the text does.
void addHTTPSuccess(StyledTextBuilder& text, const pl::Dict& sample, const char* urlColor,
                    const SampleDisplayOptions& options)
{
    // The body's own time runs from the header's end to the data's end. For example, a request at
    // 100.0, header at 100.4 and data end at 102.4 give dataSeconds 2, which is shown as an
    // estimated speed.
    const double requestStart = pl::realMember(sample, samplekey::requestStartDate);
    const double headerEnd = pl::realMember(sample, samplekey::headerEndDate);
    const double dataEnd = pl::realMember(sample, samplekey::dataEndDate);
    const double dataSeconds = dataEnd - headerEnd;
    const double bytes = pl::realMember(sample, samplekey::dataSize);

    text.add("\n", urlColor);
    const std::string* uniqueURL = stringMember(sample, samplekey::uniqueURL);
    const std::string url = options.displayHeaderInfo && uniqueURL ? *uniqueURL : textMember(sample, samplekey::URL);
    text.add("  Retrieved URL: " + url + "\n", urlColor);
    // Decimal units. 1,500,000 bytes shows as "1.50 mb", while 999,999 bytes stays in kilobytes as
    // "1000.00 kb".
    if (bytes > 999999)
        text.add("  Data Size:               " + twoDecimals(bytes / 1000000) + " mb \n", urlColor);
    else
        text.add("  Data Size:               " + twoDecimals(bytes / 1000) + " kb  \n", urlColor);

    // The speed label always gets a newline, because both speed lines below share it.
    const SampleSpeed speed = sampleSpeed(bytes, dataSeconds);
    const std::string speedText = twoDecimals(speed.value) + " " + std::string(speed.unit) + "\n";
    // A body that arrives in under 5 s is over too soon for its rate to mean much.
    if (dataSeconds < 5.0)
        text.add("  Estimated Data Speed:    " + speedText, urlcolor::estimatedSpeedCondition);
    else
        text.add("  Average Data Speed:      " + speedText, urlColor);

    // Total and header times are both measured from the request's start. All three times are
    // padded to kHTTPTimeFieldWidth so their units line up.
    text.add("  Total Request Time:      " + paddedTimeString(dataEnd - requestStart, kHTTPTimeFieldWidth) + "\n",
             urlColor);
    text.add("  Header Response Time:    " + paddedTimeString(headerEnd - requestStart, kHTTPTimeFieldWidth) + "\n",
             urlColor);
    text.add("  Data Transmission Time:  " + paddedTimeString(dataSeconds, kHTTPTimeFieldWidth) + "\n", urlColor);
    // A missing status code leaves the label followed by nothing.
    text.add("  Header Status Code:      " + textMember(sample, samplekey::HeaderStatusCode) + "\n", urlColor);
    if (const std::string* header = stringMember(sample, samplekey::headerDescription))
        text.add(*header + "\n", urlColor);
    text.add("\n", urlColor);
}

void addHTTPFailure(StyledTextBuilder& text, const pl::Dict& sample, const char* urlColor)
{
    // The failure lines take the error colour, but the Internet-down note and the closing blank
    // line keep the URL's colour.
    text.add("  No HTTP Response For: " + textMember(sample, samplekey::URL) + "\n", urlcolor::errorCondition);
    if (const std::string* error = stringMember(sample, samplekey::error))
        text.add("  " + *error + "\n", urlcolor::errorCondition);
    // Only an explicit "0" means the network was down; a missing networkUp adds nothing.
    if (textMember(sample, samplekey::networkUp) == "0") text.add(kInternetWasDown, urlColor);
    text.add("\n", urlColor);
}

void addPingSuccess(StyledTextBuilder& text, const pl::Array& samples, std::size_t index, const pl::Dict& sample,
                    const char* urlColor)
{
    // For a ping, the round trip spans from the request's start to the data's end.
    const double roundTrip =
        pl::realMember(sample, samplekey::dataEndDate) - pl::realMember(sample, samplekey::requestStartDate);
    // Jitter looks back at most kJitterSampleWindow samples before this one, as well as this one.
    const double jitter = calculateJitterFromPingRTTs(samples, kJitterSampleWindow, index);
    text.add("  Received Ping Response For: " + textMember(sample, samplekey::URL) + "\n", urlColor);
    text.add("  Round Trip Time:" + paddedTimeString(roundTrip, kPingTimeFieldWidth) + "\n", urlColor);
    text.add("  Jitter:         " + paddedTimeString(jitter, kPingTimeFieldWidth) + "\n\n", urlColor);
}

void addPingFailure(StyledTextBuilder& text, const pl::Dict& sample, const char* urlColor)
{
    // Unlike an HTTP failure, this starts with a blank line.
    text.add("\n  No Ping Response For: " + textMember(sample, samplekey::URL) + "\n", urlcolor::errorCondition);
    if (const std::string* failure = stringMember(sample, samplekey::failureMessage))
        text.add("  " + *failure + "\n", urlcolor::errorCondition);
    if (textMember(sample, samplekey::networkUp) == "0") text.add(kInternetWasDown, urlColor);
    text.add("\n", urlColor);
}

}  // namespace

// The sign is ignored when picking the unit. For example, 0.0042 s fails at "s " (0.0042) and
// passes at "ms" (4.2), giving "4.2 ms". Values below one femtosecond still print in "fs".
std::string stringFromTimeInterval(double seconds)
{
    if (seconds == 0) return "0 s ";
    const TimeUnit* unit = &kTimeUnits.back();
    for (const TimeUnit& candidate : kTimeUnits) {
        if (std::fabs(seconds * candidate.factor) >= 1.0) {
            unit = &candidate;
            break;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %s", seconds * unit->factor, unit->name);
    return text;
}

// Negative counts are clamped to 0, so callers can pass a width minus a length without checking.
std::string stringWithSpaces(int count) { return std::string(static_cast<std::size_t>(std::max(count, 0)), ' '); }

// For example, "4.2 µs" is 7 bytes but 6 units, because "µ" takes two UTF-8 bytes and one of them
// is a continuation byte.
std::size_t displayLength(std::string_view utf8)
{
    std::size_t units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;  // the first byte of each character
        if (byte >= 0xF0) ++units;  // characters beyond U+FFFF take a surrogate pair
    }
    return units;
}

// With width 9, "4.2 µs" (6 units) gets 3 blanks. With width 6, "12.0 ms" (7 units) gets none and
// simply runs one column wider.
std::string paddedTimeString(double seconds, int fieldWidth)
{
    const std::string time = stringFromTimeInterval(seconds);
    return stringWithSpaces(fieldWidth - static_cast<int>(displayLength(time))) + time;
}

// Walks from forSample down to first, inclusive, which covers up to numSamples + 1 entries.
// Non-dictionaries and failures are skipped, and each success is compared with the success after
// it. For example, round trips of 0.030, 0.020 and 0.025 s, newest first, give differences of
// 0.010 and 0.005, so the result is 0.0075.
double calculateJitterFromPingRTTs(const pl::Array& samples, std::size_t numSamples, std::size_t forSample)
{
    if (forSample == 0 || forSample >= samples.size()) return 0;
    const std::size_t first = forSample > numSamples ? forSample - numSamples : 0;
    double previousRTT = 0;
    double sum = 0;
    int count = 0;
    for (std::size_t i = forSample + 1; i-- > first;) {
        const pl::Dict* sample = samples[i].asDict();
        if (!sample || isFailure(*sample)) continue;
        const double rtt =
            pl::realMember(*sample, samplekey::dataEndDate) - pl::realMember(*sample, samplekey::requestStartDate);
        // The first success has nothing to compare with, and a zero round trip is no measurement.
        if (previousRTT != 0) {
            sum += std::fabs(rtt - previousRTT);
            ++count;
        }
        previousRTT = rtt;
    }
    return count == 0 ? 0 : sum / count;
}

// Bits per second, divided by 1000 until at most 1,000,000: unit k shows 8 r / 1000^(k+1).
SampleSpeed sampleSpeed(double bytes, double dataSeconds)
{
    // A body that came with its header has no time of its own to divide by; its rate is 0, as the
    // sample records it.
    const double bytesPerSecond = dataSeconds > 0.0 ? bytes / dataSeconds : 0.0;
    // A single unit index picks both the scaled value and its abbreviation, so the two always
    // agree.
    const std::int32_t unit = metricBitPerSecondIndexForMagnitudeOfBytes(bytesPerSecond);
    return {valueInUnit(bytesPerSecond, unit), speedScaleAbbrevLookup[static_cast<std::size_t>(unit)]};
}

URLMonitorStyledText generateDisplayAttriStringForSampleIndex(const pl::Array& samples, std::size_t index,
                                                              const SampleDisplayOptions& options)
{
    // An index past the end, or an entry that is not a dictionary, gives an empty text.
    if (index >= samples.size()) return {};
    const pl::Dict* sample = samples[index].asDict();
    if (!sample) return {};

    // Either secondary flag marks the sample as the second URL's, which has its own colour.
    const bool secondary =
        isOne(*sample, samplekey::secondaryURLResponded) || isOne(*sample, samplekey::secondaryURLFailed);
    const char* urlColor = secondary ? urlcolor::logTextForURL2 : urlcolor::logTextForURL1;
    // Anything other than exactly "ping", including a missing protocol, is treated as HTTP.
    const bool ping = textMember(*sample, samplekey::testProtocolType) == "ping";
    const bool failure = isFailure(*sample);

    StyledTextBuilder text;
    text.add(requestDateText(*sample, options), urlcolor::dateStamp);
    if (!ping && !failure)
        addHTTPSuccess(text, *sample, urlColor, options);
    else if (!ping)
        addHTTPFailure(text, *sample, urlColor);
    else if (!failure)
        addPingSuccess(text, samples, index, *sample, urlColor);
    else
        addPingFailure(text, *sample, urlColor);

    // The first sample of a run is followed by a word on the baseline tests that come next.
    if (samples.size() == 1) text.add((!ping && !failure ? "\n\n" : "  ") + std::string(kBaselineNote), urlColor);
    // An HTTP success already ends with a blank line, so only its baseline note is preceded by
    // "\n\n". The other cases use two blanks instead.
    return text.take();
}

}  // namespace vantorel
