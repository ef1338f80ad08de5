/*
 * Reads and writes URL Monitor session files as XML property lists. Writing merges the
 * configuration dictionary with the session's log texts, active flag and numbers into one root,
 * then streams it atomically, splicing the sample array in at its sorted place instead of copying
 * it into the dictionary. Reading parses the file, requires the configuration's format key, lifts
 * the known session keys out of the root with type checks, and brings each sample to its in-memory
 * form. Whatever remains becomes the configuration. The plot rectangle of a sample is dropped both
 * when writing and when reading.
 */
#include "urlmonitor/URLMonitorSessionFile.h"

#include <algorithm>
#include <cassert>
#include <iterator>

#include "base/AtomicFile.h"
#include "plist/XmlPlist.h"
#include "urlmonitor/URLMonitorConfig.h"

namespace vantorel {

namespace {

// These sample keys must hold a number; on reading, integers are accepted and stored as reals.
constexpr const char* kDateKeys[] = {samplekey::requestStartDate, samplekey::headerEndDate, samplekey::dataEndDate};
// These sample keys must hold a string; any other sample key is kept without a check.
constexpr const char* kStringKeys[] = {samplekey::URL,
                                       samplekey::uniqueURL,
                                       samplekey::HeaderStatusCode,
                                       samplekey::headerDescription,
                                       samplekey::secondaryURLResponded,
                                       samplekey::secondaryURLFailed,
                                       samplekey::dataSize,
                                       samplekey::bytesPerSecond,
                                       samplekey::speedIsEstimated,
                                       samplekey::urlFailure,
                                       samplekey::networkUp,
                                       samplekey::error,
                                       samplekey::failureMessage,
                                       samplekey::testProtocolType};
// These root keys are read as numbers; urlMonitorSessionFromDict indexes this array, so its order
// matches the three fields filled there.
constexpr const char* kRealKeys[] = {sessionkey::longestResponseTime, sessionkey::graphYTimeSeconds,
                                     sessionkey::peakRequestBytesPerSecond};

bool isOneOf(std::string_view key, const auto& keys)
{
    // A linear search is enough, since the largest table has fourteen keys.
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

void writeSample(pl::XmlStreamWriter& writer, const pl::Value& sample)
{
    const pl::Dict* record = sample.asDict();
    // With NDEBUG a non-dictionary sample is written as an empty dictionary, so the array keeps
    // its length.
    assert(record && "test samples are dictionaries");
    writer.beginDict();
    if (record) {
        for (const auto& [key, value] : *record) {
            // convertSample erases this key on reading as well.
            if (key == samplekey::samplePlotRect) continue;
            writer.key(key);
            writer.value(value);
        }
    }
    writer.endDict();
}

// Checks one sample and brings it to the in-memory form; false with a message when a known key
// has the wrong type.
bool convertSample(pl::Value& value, std::size_t index, std::string& error)
{
    // Messages count samples from 1, so index 0 is reported as "sample 1".
    const std::string where = "sample " + std::to_string(index + 1);
    pl::Dict* sample = value.asDict();
    if (!sample) {
        error = where + " is not a dictionary";
        return false;
    }
    sample->erase(samplekey::samplePlotRect);
    for (auto& [key, member] : *sample) {
        if (isOneOf(key, kDateKeys)) {
            // An integer date is replaced in place, for example 42 becomes 42.0; any other
            // non-real type then fails the check.
            if (auto whole = member.asInt64()) member = pl::Value(static_cast<double>(*whole));
            if (!member.isReal()) {
                error = where + ": " + inQuotes(key) + " is not a number";
                return false;
            }
        } else if (isOneOf(key, kStringKeys) && !member.isString()) {
            error = where + ": " + inQuotes(key) + " is not a string";
            return false;
        }
    }
    return true;
}

}  // namespace

bool writeURLMonitorSessionFile(const std::filesystem::path& path, const URLMonitorSessionSave& save,
                                std::string* error)
{
    // Every root key but the samples, so that the whole root can be written in sorted key order.
    pl::Dict head = save.configuration;
    // Stored as the text "1" or "0", which boolValue reads back on load.
    head[sessionkey::sessionWasActiveWhenLastSaved] = pl::Value(save.sessionWasActiveWhenLastSaved ? "1" : "0");
    head[sessionkey::activityLogText] = pl::Value(save.activityLogText);
    head[sessionkey::websiteOutageLogText] = pl::Value(save.websiteOutageLogText);
    head[sessionkey::longestResponseTime] = pl::Value(save.longestResponseTime);
    head[sessionkey::graphYTimeSeconds] = pl::Value(save.graphYTimeSeconds);
    head[sessionkey::peakRequestBytesPerSecond] = pl::Value(save.peakRequestBytesPerSecond);
    // Any samples left in the configuration are removed, so they are written exactly once, from
    // save.testResults.
    head.erase(sessionkey::testResultsArray);
    // Mobile alert targets carry their devices' push tokens: such a file is for its owner only.
    const auto targets = head.find(configkey::mobileAlertTargets);
    const pl::Array* targetList = targets == head.end() ? nullptr : targets->second.asArray();
    // Only a non-empty list of mobile targets makes the file private; an absent key or a value
    // that is not an array is written with shared permissions.
    const auto permissions = targetList && !targetList->empty() ? kPrivateFilePermissions : kSharedFilePermissions;

    return pl::writeXmlStreamAtomically(
        path,
        [&](pl::XmlStreamWriter& writer) {
            auto writeSamples = [&] {
                writer.key(sessionkey::testResultsArray);
                writer.beginArray();
                // A null testResults still writes the key, with an empty array.
                if (save.testResults) {
                    for (const pl::Value& sample : *save.testResults) {
                        writeSample(writer, sample);
                        // After the writer fails, the remaining samples are skipped.
                        if (!writer.ok()) break;
                    }
                }
                writer.endArray();
            };
            bool samplesWritten = false;
            writer.beginDict();
            for (const auto& [key, value] : head) {
                // The samples go in just before the first key that sorts after "testResultsArray".
                // For example, between "serverOutageAnnouncement" and "uniqueURLs", since "s" <
                // "t" < "u".
                if (!samplesWritten && std::string_view(sessionkey::testResultsArray) < key) {
                    writeSamples();
                    samplesWritten = true;
                }
                writer.key(key);
                writer.value(value);
            }
            // If no key sorts after it, the samples end the dictionary.
            if (!samplesWritten) writeSamples();
            writer.endDict();
        },
        error, permissions);
}

URLMonitorSessionLoadResult urlMonitorSessionFromDict(pl::Dict root)
{
    auto fail = [](std::string message) { return URLMonitorSessionLoadResult{std::nullopt, std::move(message)}; };
    // The format key is checked before anything else is read.
    if (!isMonitorConfigDict(root)) return fail("no format key (\"vantorelVersion\")");

    URLMonitorSession session;
    if (auto found = root.find(sessionkey::sessionWasActiveWhenLastSaved); found != root.end()) {
        const auto active = found->second.boolValue();
        // A value boolValue cannot read fails the whole load; it is not given a default.
        if (!active) return fail("\"sessionWasActiveWhenLastSaved\" is not \"1\" or \"0\"");
        session.sessionWasActiveWhenLastSaved = *active;
        // Each known key is erased once used, so that only configuration keys are left in root at
        // the end.
        root.erase(found);
    }
    if (auto found = root.find(sessionkey::testResultsArray); found != root.end()) {
        pl::Array* samples = found->second.asArray();
        if (!samples) return fail("\"testResultsArray\" is not an array");
        std::string error;
        for (std::size_t i = 0; i < samples->size(); ++i)
            if (!convertSample((*samples)[i], i, error)) return fail(error);
        session.testResults = std::move(*samples);
        root.erase(found);
    }
    // A missing log text keeps the value that URLMonitorSession starts with.
    for (auto [key, text] : {std::pair{sessionkey::activityLogText, &session.activityLogText},
                             std::pair{sessionkey::websiteOutageLogText, &session.websiteOutageLogText}}) {
        auto found = root.find(key);
        if (found == root.end()) continue;
        const std::string* value = found->second.asString();
        if (!value) return fail(inQuotes(key) + " is not a string");
        *text = *value;
        root.erase(found);
    }
    for (auto [key, number] :
         {std::pair{kRealKeys[0], &session.longestResponseTime}, std::pair{kRealKeys[1], &session.graphYTimeSeconds},
          std::pair{kRealKeys[2], &session.peakRequestBytesPerSecond}}) {
        auto found = root.find(key);
        if (found == root.end()) continue;
        std::optional<double> value = found->second.asReal();
        // An integer takes precedence over asReal's result and is widened, for example 3 becomes
        // 3.0.
        if (auto whole = found->second.asInt64()) value = static_cast<double>(*whole);
        if (!value) return fail(inQuotes(key) + " is not a number");
        *number = *value;
        root.erase(found);
    }
    // Everything left, including "vantorelVersion" and any unknown keys, is kept as the
    // configuration.
    session.configuration = std::move(root);
    return {std::move(session), {}};
}

URLMonitorSessionLoadResult readURLMonitorSessionFile(const std::filesystem::path& path)
{
    pl::ReadResult read = pl::readXmlFile(path);
    if (!read) return {std::nullopt, "not a property list: " + read.error};
    pl::Dict* root = read.value->asDict();
    // The root is moved out of the read result and is not copied.
    if (!root) return {std::nullopt, "the root is not a dictionary"};
    return urlMonitorSessionFromDict(std::move(*root));
}

}  // namespace vantorel
