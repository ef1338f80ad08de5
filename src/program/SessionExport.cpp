/*
 * Turns a saved session file into export text. exportSession picks the reader by kind, or by
 * extension for the outage log. URL Monitor sessions go through readURLMonitorSessionFile; network
 * history files go through the XML plist reader and networkHistoryFromDict. Every failure becomes
 * one line, prefixed with the file's path.
 */
#include "program/SessionExport.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <utility>

#include "base/Date.h"
#include "base/LogText.h"
#include "connection/OutageLog.h"
#include "plist/XmlPlist.h"
#include "traffic/HistoryExport.h"
#include "traffic/NetworkHistoryFile.h"
#include "urlmonitor/URLMonitorExports.h"
#include "urlmonitor/URLMonitorSessionFile.h"

namespace vantorel {

namespace {

// A damaged slot count must fail the export, not take the machine's memory: no history buffer
// of a real file comes near this.
constexpr std::size_t kLargestBuffer = std::size_t{1} << 32;

SessionExportResult failure(const std::filesystem::path& file, const std::string& why)
{
    // foldLineBreaks keeps a multi-line reason on the single line the result's error promises.
    return {{}, file.string() + ": " + foldLineBreaks(why)};
}

bool hasExtension(const std::filesystem::path& file, std::string_view extension)
{
    // extension() includes the dot and is lowered byte by byte, so "x.ABC" matches the extension
    // "abc".
    std::string actual = file.extension().string();
    std::transform(actual.begin(), actual.end(), actual.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return actual == "." + std::string(extension);
}

SessionExportResult exportURLMonitorSession(SessionExport kind, const std::filesystem::path& file)
{
    URLMonitorSessionLoadResult loaded = readURLMonitorSessionFile(file);
    if (!loaded) return failure(file, loaded.error);
    const URLMonitorSession& session = *loaded.session;
    if (kind == SessionExport::TestResultsCSV) return {testResultsCSV(session.testResults, false), {}};
    // Only OutageLog reaches here; a session without a stored web outage log exports as empty
    // text.
    return {session.websiteOutageLogText.value_or(std::string()), {}};
}

SessionExportResult exportNetworkHistory(SessionExport kind, const std::filesystem::path& file,
                                         const ExportChoices& choices)
{
    pl::ReadResult read = pl::readXmlFile(file);
    if (!read) return failure(file, read.error);
    // asDict gives null when the root is some other plist type.
    pl::Dict* root = read.value->asDict();
    if (!root) return failure(file, "not a network history file (its root is not a dictionary)");

    NetworkHistoryLoadOptions options;
    const bool history = kind == SessionExport::History;
    // The outage log needs no buffers (the rest of the file is still checked).
    options.includeData = history;
    // Every record the file holds, none cut to a history capacity.
    options.capacity = std::numeric_limits<std::int64_t>::max();
    options.callocFunction = [](std::size_t count, std::size_t size) -> void* {
        // Tests count * size against the 2^32 bound by division, so the product is never formed
        // and cannot overflow; with size 8, up to 2^29 slots pass. A refused request returns null,
        // as a failed calloc does, and a zero size goes straight to calloc.
        if (size != 0 && count > kLargestBuffer / size) return nullptr;
        return std::calloc(count, size);
    };
    // The parsed root is moved out, and `read` is not used again.
    NetworkHistoryLoadResult loaded = networkHistoryFromDict(std::move(*root), options);
    if (!loaded) return failure(file, loaded.error);

    if (history) {
        const HistoryExportText text =
            historyExport(loaded.contents->masterNIClookup,
                          choices.historyFormat == HistoryTextFormat::JSON ? HistoryExportFormat::JSON
                                                                           : HistoryExportFormat::CSV,
                          choices.historyInterface);
        if (!text.error.empty()) return failure(file, text.error);
        return {text.text, {}};
    }
    // The log the status panel shows after loading this file.
    OutageLog log([] { return Date::systemNow(); });
    // A file without outage events is treated as an empty event array.
    log.generateOutageLog(loaded.contents->networkOutageLogEvents.value_or(pl::Array{}));
    return {log.plainText(), {}};
}

}  // namespace

SessionExportResult exportSession(SessionExport kind, const std::filesystem::path& file,
                                  const ExportChoices& choices)
{
    switch (kind) {
    // TestResultsCSV and History each take their file type as given, whatever the extension.
    case SessionExport::TestResultsCSV: return exportURLMonitorSession(kind, file);
    case SessionExport::History: return exportNetworkHistory(kind, file, choices);
    case SessionExport::OutageLog:
        if (hasExtension(file, kNetworkHistoryExtension)) return exportNetworkHistory(kind, file, choices);
        if (hasExtension(file, kURLMonitorSessionExtension)) return exportURLMonitorSession(kind, file);
        return failure(file, "--export-outage-log takes a network history file (." +
                                 std::string(kNetworkHistoryExtension) + ") or a URL Monitor session file (." +
                                 std::string(kURLMonitorSessionExtension) + ")");
    // None leaves the switch, as would any value outside the enum, and ends at the error below.
    case SessionExport::None: break;
    }
    return {{}, "no export chosen"};
}

}  // namespace vantorel
