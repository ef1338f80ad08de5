#include "program/SessionExport.h"

#include "base/LogText.h"
#include "urlmonitor/URLMonitorExports.h"
#include "urlmonitor/URLMonitorSessionFile.h"

namespace vantorel {

SessionExportResult exportSession(SessionExport kind, const std::filesystem::path& file)
{
    URLMonitorSessionLoadResult loaded = readURLMonitorSessionFile(file);
    if (!loaded) return {{}, file.string() + ": " + foldLineBreaks(loaded.error)};
    const URLMonitorSession& session = *loaded.session;
    switch (kind) {
    case SessionExport::TestResultsCSV: return {testResultsCSV(session.testResults, false), {}};
    case SessionExport::OutageLog: return {session.websiteOutageLogText.value_or(std::string()), {}};
    case SessionExport::None: break;
    }
    return {{}, "no export chosen"};
}

}  // namespace vantorel
