/*
 * Turns the saved sample records of interfaces into CSV or JSON text for scripts. historyExport
 * picks the interfaces to include: all of them, or those whose key equals onlyInterface. It then
 * hands them to csv or json. Both writers walk records 0..recordCount-1 of each entry and pair
 * record i of the down buffer (written as "in") with record i of the up buffer ("out"). Times go
 * through iso8601UTCWithMilliseconds, which turns seconds since the reference date into Unix
 * seconds with Date and formats them in UTC. A failure comes back in the error field with empty
 * text, not as an exception.
 */
#include "traffic/HistoryExport.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "base/Date.h"
#include "traffic/HistoryBuffers.h"

namespace vantorel {

namespace {

// Plain decimals, never exponents, as short as reads back the same.
std::string number(double value)
{
    // Fixed notation writes every integer digit, so a double near 1e300 alone needs over 300
    // characters; the buffer is sized beyond that.
    char text[400];
    // With no precision argument, to_chars gives the shortest fixed form that parses back to the
    // same double, e.g. 1e6 becomes "1000000" and 1500.25 stays "1500.25".
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

std::string csvField(const std::string& text)
{
    // Fields without a comma, quote, CR or LF pass through unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        // Each quote is doubled inside the quoted field, so a"b is written as "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// Records 0..addIndex of both buffers: in and out were sampled together.
std::int64_t recordCount(const InterfaceEntry& entry)
{
    // An entry without buffers counts 0 records: it adds no CSV rows and gets an empty samples
    // array in JSON.
    return entry.hasBuffers() ? recordsPresent(entry.hgSampleAddIndex, entry.hgSampleSlotsAllocated) : 0;
}

std::string csv(const std::vector<const std::pair<std::string, InterfaceEntry>*>& chosen)
{
    // The header is always written, so exporting no interfaces still gives this one line.
    std::string text = "interface,name,start,end,bytes_per_second_in,bytes_per_second_out\r\n";
    for (const auto* item : chosen) {
        const auto& [key, entry] = *item;
        const std::string prefix = csvField(key) + "," + csvField(entry.localName) + ",";
        for (std::int64_t i = 0; i < recordCount(entry); ++i) {
            const SampleRecord& in = entry.hgDownSampleBuffer[i];
            const SampleRecord& out = entry.hgUpSampleBuffer[i];
            // Start and end come from the in record only. A non-finite time gives an empty field.
            text += prefix + iso8601UTCWithMilliseconds(in.start) + "," + iso8601UTCWithMilliseconds(in.end) + "," +
                    number(in.value) + "," + number(out.value) + "\r\n";
        }
    }
    return text;
}

std::string json(const std::vector<const std::pair<std::string, InterfaceEntry>*>& chosen)
{
    // ordered_json keeps keys in insertion order, so objects read interface, name, samples and
    // start, end, in, out.
    nlohmann::ordered_json interfaces = nlohmann::ordered_json::array();
    for (const auto* item : chosen) {
        const auto& [key, entry] = *item;
        nlohmann::ordered_json samples = nlohmann::ordered_json::array();
        for (std::int64_t i = 0; i < recordCount(entry); ++i) {
            const SampleRecord& in = entry.hgDownSampleBuffer[i];
            const SampleRecord& out = entry.hgUpSampleBuffer[i];
            samples.push_back({{"start", iso8601UTCWithMilliseconds(in.start)},
                               {"end", iso8601UTCWithMilliseconds(in.end)},
                               {"bytesPerSecondIn", in.value},
                               {"bytesPerSecondOut", out.value}});
        }
        interfaces.push_back({{"interface", key}, {"name", entry.localName}, {"samples", std::move(samples)}});
    }
    // Bytes that are not UTF-8 (a hand-edited name) become U+FFFD rather than failing the export.
    return interfaces.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string iso8601UTCWithMilliseconds(double secondsSinceReference)
{
    // NaN and infinities give an empty string instead of a date.
    if (!std::isfinite(secondsSinceReference)) return "";
    const double unixSeconds = Date(secondsSinceReference).unixSeconds();
    // Rounding to whole milliseconds comes before the split, so 10.9996 s becomes 11000 ms, which
    // prints as second 11 with .000.
    const auto totalMilliseconds = static_cast<long long>(std::llround(unixSeconds * 1000.0));
    long long whole = totalMilliseconds / 1000;
    long long milliseconds = totalMilliseconds % 1000;
    // Integer division truncates toward zero. For -1500 ms this gives whole -1 and milliseconds
    // -500; the adjustment makes them -2 and 500, which prints as 1969-12-31T23:59:58.500Z.
    if (milliseconds < 0) {
        milliseconds += 1000;
        whole -= 1;
    }
    const std::time_t time = static_cast<std::time_t>(whole);
    std::tm parts{};
    // gmtime_r fails when the year does not fit in std::tm; the result is then empty.
    if (!gmtime_r(&time, &parts)) return "";
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03lldZ", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, milliseconds);
    return text;
}

HistoryExportText historyExport(const std::vector<std::pair<std::string, InterfaceEntry>>& interfaces,
                                HistoryExportFormat format, const std::optional<std::string>& onlyInterface)
{
    std::vector<const std::pair<std::string, InterfaceEntry>*> chosen;
    for (const auto& item : interfaces)
        if (!onlyInterface || item.first == *onlyInterface) chosen.push_back(&item);
    // Example: with keys eth0 and en1 and onlyInterface "wlan0", the error reads: no interface
    // "wlan0" in the history (it holds eth0, en1).
    if (onlyInterface && chosen.empty()) {
        std::string keys;
        for (const auto& item : interfaces) keys += (keys.empty() ? "" : ", ") + item.first;
        return {{}, "no interface \"" + *onlyInterface + "\" in the history (it holds " +
                        (keys.empty() ? std::string("none") : keys) + ")"};
    }
    // Any format other than CSV produces JSON.
    return {format == HistoryExportFormat::CSV ? csv(chosen) : json(chosen), {}};
}

}  // namespace vantorel
