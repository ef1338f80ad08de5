/*
 * Turns test samples, which are dictionaries keyed by samplekey, into the lines of a test results
 * export, and writes exports to disk. The helpers in the anonymous namespace return empty text or
 * no value when a key is missing or holds another type, so even a partial sample yields a line of
 * nine fields. testResultsCSV puts the fixed header first. writeTestResultsCSV streams the text as
 * it is, while writeWebOutageLog converts the outage text to UTF-16 and commits it through
 * AtomicFile.
 */
#include "urlmonitor/URLMonitorExports.h"

#include <cstdio>
#include <fstream>
#include <optional>

#include "base/AtomicFile.h"
#include "base/LocalTime.h"
#include "connection/OutageLog.h"
#include "urlmonitor/URLMonitorSessionFile.h"

namespace vantorel {

namespace {

std::string csvField(std::string_view text)
{
    // Only text holding a comma, double quote, CR or LF is quoted, and each double quote is
    // doubled. For example, say "hi", bye becomes "say ""hi"", bye".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string stringIn(const pl::Dict& sample, const char* key)
{
    auto found = sample.find(key);
    if (found == sample.end()) return {};
    const std::string* text = found->second.asString();
    return text ? *text : std::string();
}

std::optional<double> dateIn(const pl::Dict& sample, const char* key)
{
    auto found = sample.find(key);
    if (found == sample.end()) return std::nullopt;
    // A real date is returned as it is, and an integer one is widened to double, so whole seconds
    // still give a time.
    if (auto real = found->second.asReal()) return real;
    if (auto whole = found->second.asInt64()) return static_cast<double>(*whole);
    return std::nullopt;
}

// "%f" and "%1.6f" print the same digits: six after the point.
std::string sixDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// "y-MM-dd hh:mm:ss a " or "y-MM-dd HH:mm:ss a ", local time.
std::string requestDateText(double seconds, bool use12Hour)
{
    const std::tm fields = localCalendarFields(Date(seconds));
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the additions below.
    const int hour = use12Hour ? displayHour(fields, true) : fields.tm_hour;
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d ", fields.tm_year + 1900, fields.tm_mon + 1,
                  fields.tm_mday, hour, fields.tm_min, fields.tm_sec);
    // The day period is appended in 24-hour mode too, matching the trailing "a" of both formats.
    return text + dayPeriod(fields) + " ";
}

std::string difference(const pl::Dict& sample, const char* later, const char* earlier)
{
    const auto end = dateIn(sample, later);
    const auto start = dateIn(sample, earlier);
    // The field stays empty if either date is missing. For example, a later date of 12.5 and an
    // earlier one of 10.25 give "2.250000".
    if (!end || !start) return {};
    return sixDecimals(*end - *start);
}

}  // namespace

std::string testResultsCSVLine(const pl::Dict& sample, bool use12HourTimeFormat)
{
    std::string line = csvField(stringIn(sample, samplekey::URL));
    line += ',';
    // Success is marked by the absence of urlFailure, whatever its value would be; a failed sample
    // leaves the field empty rather than writing "NO".
    if (!sample.contains(samplekey::urlFailure)) line += "YES";
    line += ',';
    line += csvField(stringIn(sample, samplekey::dataSize));
    line += ',';
    // The text date and the seconds come out together; without a request date the else branch
    // still adds the comma between them, so the line keeps nine fields.
    if (const auto requested = dateIn(sample, samplekey::requestStartDate)) {
        line += csvField(requestDateText(*requested, use12HourTimeFormat));
        line += ',';
        line += sixDecimals(*requested);
    } else {
        line += ',';
    }
    line += ',';
    line += difference(sample, samplekey::headerEndDate, samplekey::requestStartDate);
    line += ',';
    line += difference(sample, samplekey::dataEndDate, samplekey::headerEndDate);
    line += ',';
    // The mere presence of speedIsEstimated writes "NO".
    line += sample.contains(samplekey::speedIsEstimated) ? "NO" : "YES";
    line += ',';
    line += csvField(stringIn(sample, samplekey::bytesPerSecond));
    line += '\n';
    return line;
}

std::string testResultsCSV(const pl::Array& samples, bool use12HourTimeFormat)
{
    std::string text(kTestResultsCSVHeader);
    // Array entries that are not dictionaries are skipped without a line.
    for (const pl::Value& sample : samples)
        if (const pl::Dict* record = sample.asDict()) text += testResultsCSVLine(*record, use12HourTimeFormat);
    return text;
}

bool writeTestResultsCSV(const std::filesystem::path& path, const pl::Array& samples, bool use12HourTimeFormat)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << testResultsCSV(samples, use12HourTimeFormat);
    out.close();
    // The stream's state after close covers failures to open, write or close; a failed write may
    // leave a truncated file behind.
    return static_cast<bool>(out);
}

bool writeWebOutageLog(const std::filesystem::path& path, std::string_view plainText)
{
    const std::vector<std::uint8_t> bytes = OutageLog::utf16WithByteOrderMark(plainText);
    AtomicFile file(path);
    // On any early return the file is never committed.
    if (!file.isOpen()) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) return false;
    return file.commit();
}

}  // namespace vantorel
