/*
 * Converts the interface table to and from an XML property-list network history file. Writing
 * streams each chosen entry's scalar keys, merged in key order with its two history buffers as
 * data keys. Reading checks the format tag and every field of every entry, then rebuilds the
 * buffers, cutting them to the current capacity when the file's entries are larger. The
 * kEntryFields table drives the scalar keys both ways. Helpers convert paths to and from file
 * URLs, choose which interfaces a save keeps, and install loaded entries in the monitor.
 */
#include "traffic/NetworkHistoryFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <variant>

#include "plist/XmlPlist.h"

namespace vantorel {

namespace {

// Buffers are saved as raw record bytes, so payload sizes are converted to record counts with this
// size.
constexpr std::int64_t kRecordSize = static_cast<std::int64_t>(sizeof(SampleRecord));
// The highest unit index of the speed tables (Yotta).
constexpr std::int64_t kMaximumUnitIndex = 7;
// A capacity change keeps the newest 1 % of the new capacity.
constexpr double kCutFreeFraction = 0.99;

// One scalar key of an interface entry and where it lives in the struct.
struct EntryField {
    std::string_view key;
    // A pointer to the member, typed by its width; std::visit and std::get_if pick the read and
    // write rules from the alternative held.
    std::variant<std::int64_t InterfaceEntry::*, std::int32_t InterfaceEntry::*, double InterfaceEntry::*> member;
    bool unitIndex = false;  // indexes the speed unit tables: 0 to 7
};

// Every key of an interface entry but "localName", "ip_Interface" and the buffers.
const EntryField kEntryFields[] = {
    {"menuTag", &InterfaceEntry::menuTag},
    {"hgSampleSlotsAllocated", &InterfaceEntry::hgSampleSlotsAllocated},
    {"hgSampleAddIndex", &InterfaceEntry::hgSampleAddIndex},
    {"durationDisplayedOnHG", &InterfaceEntry::durationDisplayedOnHG},
    {"samplesSinceDataDetected", &InterfaceEntry::samplesSinceDataDetected},
    {"metricMagnitudeUnitIndex", &InterfaceEntry::metricMagnitudeUnitIndex, true},
    {"peakBytesPerSecondForNic", &InterfaceEntry::peakBytesPerSecondForNic},
    {"unitBitsPerSecondGraphScale", &InterfaceEntry::unitBitsPerSecondGraphScale},
    {"hgScaleSpeed", &InterfaceEntry::hgScaleSpeed},
    {"newHistoryGraphDownBytesPerSecondPeak", &InterfaceEntry::newHistoryGraphDownBytesPerSecondPeak},
    {"newHistoryGraphUpBytesPerSecondPeak", &InterfaceEntry::newHistoryGraphUpBytesPerSecondPeak},
    {"realTimeDownLocalPeakBPS", &InterfaceEntry::realTimeDownLocalPeakBPS},
    {"realTimeUpLocalPeakBPS", &InterfaceEntry::realTimeUpLocalPeakBPS},
    {"currentDownUnitIndex", &InterfaceEntry::currentDownUnitIndex, true},
    {"currentUpUnitIndex", &InterfaceEntry::currentUpUnitIndex, true},
    {"currentDownUnitBitsPerSecond", &InterfaceEntry::currentDownUnitBitsPerSecond},
    {"currentUpUnitBitsPerSecond", &InterfaceEntry::currentUpUnitBitsPerSecond},
    {"currentLargerUnitBitsPerSecond", &InterfaceEntry::currentLargerUnitBitsPerSecond},
    {"currentLargerUnitIndex", &InterfaceEntry::currentLargerUnitIndex, true},
    {"maxBytesVisibleOnRealtimeGraph", &InterfaceEntry::maxBytesVisibleOnRealtimeGraph},
    {"realtimeGraphPeakIndex", &InterfaceEntry::realtimeGraphPeakIndex},
    {"maxUnitBitsPerSecondVisibleOnRealtimeGraph", &InterfaceEntry::maxUnitBitsPerSecondVisibleOnRealtimeGraph},
    {"realtimeMetricMagnitudeUnitIndex", &InterfaceEntry::realtimeMetricMagnitudeUnitIndex, true},
};

// The URL unreserved characters, which file URLs keep as they are; every other byte except '/' is
// percent-escaped.
bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

// -1 marks a character that is not a hexadecimal digit, which makes the URL decoder reject the
// escape.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Streams one buffer as "slotTotal" records: what the buffer holds, then zero records should the
// buffer be shorter than the slot count it is saved with.
void writeBufferData(pl::XmlStreamWriter& writer, const SampleBuffer& buffer, std::int64_t slotTotal)
{
    // A fixed block of zero records pads short buffers without allocating. For example, a slot
    // total of 600 with 100 records held writes those 100 records and then 500 zero records, as
    // 256 and then 244.
    static constexpr SampleRecord kZeroRecords[256] = {};
    writer.beginData();
    // A null buffer holds nothing, so its data is all padding.
    const std::int64_t held = std::min(slotTotal, buffer ? buffer.slotCount() : 0);
    if (held > 0) writer.appendData(buffer.data(), static_cast<std::size_t>(held * kRecordSize));
    // Padding stops as soon as the writer reports a failure.
    for (std::int64_t left = slotTotal - std::max<std::int64_t>(held, 0); left > 0 && writer.ok();) {
        const std::int64_t count = std::min<std::int64_t>(left, 256);
        writer.appendData(kZeroRecords, static_cast<std::size_t>(count * kRecordSize));
        left -= count;
    }
    writer.endData();
}

void writeEntry(pl::XmlStreamWriter& writer, const InterfaceEntry& entry)
{
    const pl::Dict record = interfaceEntryRecord(entry);
    // A negative slot count writes empty data for both buffers.
    const std::int64_t slotTotal = std::max<std::int64_t>(entry.hgSampleSlotsAllocated, 0);
    // The two data keys join the scalar keys in sorted order, as a property-list writer orders a
    // whole dictionary.
    struct DataKey {
        std::string_view key;
        const SampleBuffer* buffer;
    };
    const DataKey dataKeys[] = {{kDownSampleBufferDataKey, &entry.hgDownSampleBuffer},
                                {kUpSampleBufferDataKey, &entry.hgUpSampleBuffer}};
    std::size_t nextData = 0;
    auto writeDataKeysBefore = [&](std::string_view key) {
        // Writes each data key that sorts before `key`; an empty key flushes every remaining one.
        // The merge needs dataKeys themselves listed in sorted order.
        while (nextData < std::size(dataKeys) && (key.empty() || dataKeys[nextData].key < key)) {
            writer.key(dataKeys[nextData].key);
            writeBufferData(writer, *dataKeys[nextData].buffer, slotTotal);
            ++nextData;
        }
    };
    writer.beginDict();
    // The merge relies on `record` iterating in key order.
    for (const auto& [key, value] : record) {
        writeDataKeysBefore(key);
        writer.key(key);
        writer.value(value);
    }
    // Data keys that sort after every scalar key are written last.
    writeDataKeysBefore({});
    writer.endDict();
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Reads the scalar keys of one entry into `entry`; false with a message when one has the wrong
// type or an impossible value.
bool readEntryFields(const pl::Dict& record, InterfaceEntry& entry, std::string& error)
{
    // A missing localName keeps the entry's empty default; a present one must be a string.
    if (auto found = record.find("localName"); found != record.end()) {
        if (!found->second.asString()) {
            error = "\"localName\" is not a string";
            return false;
        }
        entry.localName = *found->second.asString();
    }
    if (auto found = record.find("ip_Interface"); found != record.end()) {
        if (!found->second.asString()) {
            error = "\"ip_Interface\" is not a string";
            return false;
        }
        entry.ip_Interface = *found->second.asString();
    }
    for (const EntryField& field : kEntryFields) {
        auto found = record.find(field.key);
        if (found == record.end()) {
            // Missing numbers read as 0.
            std::visit([&entry](auto member) { entry.*member = 0; }, field.member);
            continue;
        }
        const pl::Value& value = found->second;
        // Real fields accept both reals and integers; the integer fields below accept integers and
        // reals.
        if (auto* real = std::get_if<double InterfaceEntry::*>(&field.member)) {
            // Reals may come as integers from writers that keep whole numbers as integers.
            if (auto number = value.asReal()) {
                entry.** real = *number;
            } else if (auto whole = value.asInt64()) {
                entry.** real = static_cast<double>(*whole);
            } else {
                error = inQuotes(field.key) + " is not a number";
                return false;
            }
            continue;
        }
        auto integer = value.asInt64();
        // Writers that keep every number as a real ("<real>4</real>") are read for the whole part,
        // as an integer read of a number object does.
        if (!integer && value.isReal()) integer = value.integerValue();
        if (!integer) {
            // A number that gives no whole value is reported as out of range; any other type as
            // not an integer.
            error =
                inQuotes(field.key) + (value.isInteger() || value.isReal() ? " is out of range" : " is not an integer");
            return false;
        }
        // For example, a currentDownUnitIndex of 8 fails here even though it fits the field.
        if (field.unitIndex && (*integer < 0 || *integer > kMaximumUnitIndex)) {
            error = inQuotes(field.key) + " is " + std::to_string(*integer) + ", not a unit index from 0 to 7";
            return false;
        }
        // 64-bit fields take the value as it is; 32-bit fields must fit their range first.
        if (auto* wide = std::get_if<std::int64_t InterfaceEntry::*>(&field.member)) {
            entry.** wide = *integer;
        } else {
            auto* narrow = std::get_if<std::int32_t InterfaceEntry::*>(&field.member);
            if (*integer < std::numeric_limits<std::int32_t>::min() ||
                *integer > std::numeric_limits<std::int32_t>::max()) {
                error = inQuotes(field.key) + " is out of range";
                return false;
            }
            entry.** narrow = static_cast<std::int32_t>(*integer);
        }
    }
    // Checked after every field has been read, when both values are final.
    if (entry.hgSampleSlotsAllocated < 0) {
        error = "\"hgSampleSlotsAllocated\" is negative";
        return false;
    }
    if (entry.hgSampleAddIndex < -1) {
        error = "\"hgSampleAddIndex\" is below -1";
        return false;
    }
    return true;
}

// The buffer payload of one direction: absent reads as no records.
bool bufferPayload(pl::Dict& record, std::string_view key, pl::Data*& data, std::string& error)
{
    // An absent payload gives null and success, and the buffer is then built from zero records.
    auto found = record.find(key);
    if (found == record.end()) {
        data = nullptr;
        return true;
    }
    data = found->second.asData();
    if (!data) error = inQuotes(key) + " is not data";
    return data != nullptr;
}

std::int64_t recordsIn(const pl::Data* data)
{
    // Whole records only; a trailing partial record is ignored.
    return data ? static_cast<std::int64_t>(data->size()) / kRecordSize : 0;
}

// A zero-filled buffer of `slotTotal` records holding records first .. first + count - 1 of `data`.
SampleBuffer bufferFromPayload(const pl::Data* data, std::int64_t slotTotal, std::int64_t first, std::int64_t count,
                               const NetworkHistoryLoadOptions& options)
{
    // Allocates at least one record, so that only failure gives null; the options' allocator is
    // used when one is set.
    const auto elements = static_cast<std::size_t>(std::max<std::int64_t>(slotTotal, 1));
    void* memory = options.callocFunction ? options.callocFunction(elements, sizeof(SampleRecord))
                                          : std::calloc(elements, sizeof(SampleRecord));
    if (!memory) return {};
    SampleBuffer buffer(memory, slotTotal);
    // Copies no more than the records left after `first` and no more than the slot total. With no
    // data the limit is negative and nothing is copied.
    count = std::min({count, recordsIn(data) - first, slotTotal});
    if (data && count > 0)
        std::memcpy(buffer.data(), data->data() + first * kRecordSize, static_cast<std::size_t>(count * kRecordSize));
    return buffer;
}

void release(pl::Data* data)
{
    // Swapping with an empty payload frees its bytes as soon as its buffer is built, so the file's
    // copy and the new buffer are not both held for longer than needed.
    if (data) pl::Data().swap(*data);
}

// Builds the entry's two buffers from its payloads (see networkHistoryFromDict).
bool loadBuffers(InterfaceEntry& entry, pl::Data* down, pl::Data* up, const NetworkHistoryLoadOptions& options,
                 std::string& error)
{
    const std::int64_t s = entry.hgSampleSlotsAllocated;
    // A slot count of 0, also the reading of a missing key, starts the entry over with empty
    // buffers and ignores any payload.
    if (s == 0) {
        // An entry without slotTotal gets the buffers a new interface gets.
        const std::int64_t slotTotal = std::max<std::int64_t>(options.hgSampleBufferIncrementSize, 1);
        entry.hgDownSampleBuffer = bufferFromPayload(nullptr, slotTotal, 0, 0, options);
        entry.hgUpSampleBuffer = bufferFromPayload(nullptr, slotTotal, 0, 0, options);
        entry.hgSampleSlotsAllocated = slotTotal;
        entry.hgSampleAddIndex = -1;
    } else {
        // Records present: within the slot count, the add index and both payloads.
        const std::int64_t present =
            std::max<std::int64_t>(0, std::min({s, entry.hgSampleAddIndex + 1, recordsIn(down), recordsIn(up)}));
        std::int64_t slotTotal = s, first = 0, count = s, addIndex = present - 1;
        const std::int64_t capacity = std::max<std::int64_t>(options.capacity, 1);
        // Cut as cutSampleBuffersToCapacity would: a capacity of 1000 keeps the newest 1000 × 0.01
        // = 10 of those 790 records (first 780, add index 9).
        if (s > capacity) {
            slotTotal = capacity;
            if (addIndex >= 1) {
                const auto byFraction =
                    static_cast<std::int64_t>(static_cast<double>(capacity) * (1.0 - kCutFreeFraction));
                count = std::min(present, byFraction);
                first = present - count;
                addIndex = count - 1;
            } else {
                count = present;
            }
        }
        entry.hgDownSampleBuffer = bufferFromPayload(down, slotTotal, first, count, options);
        release(down);
        entry.hgUpSampleBuffer = bufferFromPayload(up, slotTotal, first, count, options);
        release(up);
        entry.hgSampleSlotsAllocated = slotTotal;
        entry.hgSampleAddIndex = addIndex;
    }
    // Checked once for both branches; the message gives the slot count that could not be
    // allocated.
    if (!entry.hasBuffers()) {
        error = "out of memory for " + std::to_string(entry.hgSampleSlotsAllocated) + " history records";
        return false;
    }
    return true;
}

}  // namespace

std::string fileURLStringForPath(const std::filesystem::path& path)
{
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        if (isUnreserved(c) || c == '/') {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            // Four bytes hold "%" and two uppercase hex digits plus the terminator.
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

std::optional<std::filesystem::path> pathForFileURLString(std::string_view url)
{
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size() || url.substr(0, kScheme.size()) != kScheme) return std::nullopt;
    url.remove_prefix(kScheme.size());
    // A host that only begins with "localhost" leaves text before the '/', which the next check
    // rejects.
    if (url.substr(0, 9) == "localhost") url.remove_prefix(9);
    if (url.empty() || url.front() != '/') return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%') {
            // Both hex digits must be present, so a '%' within the last two characters fails.
            if (i + 2 >= url.size() || hexDigit(url[i + 1]) < 0 || hexDigit(url[i + 2]) < 0) return std::nullopt;
            const char decoded = static_cast<char>(hexDigit(url[i + 1]) * 16 + hexDigit(url[i + 2]));
            if (decoded == '\0') return std::nullopt;
            path += decoded;
            i += 2;
        } else if (url[i] == '?' || url[i] == '#') {
            break;
        } else {
            path += url[i];
        }
    }
    return std::filesystem::path(path);
}

// Keeps the most viewed interfaces that were ever displayed, then fills any places left up to
// maxNICsToSave with never-displayed interfaces that carried traffic this session, most bytes
// first.
std::vector<std::string> trimmedmasterNIClookupKeysForFileSave(const TrafficMonitor& monitor,
                                                               std::int64_t maxNICsToSave)
{
    std::vector<std::string> keys;
    // The ranking is a temporary, so its keys are moved into the result.
    for (std::string& key : monitor.topXnicKeysSortedByMostViewedAndTrimmedTo(maxNICsToSave)) {
        auto found = monitor.masterNIClookup.find(key);
        if (found != monitor.masterNIClookup.end() && found->second.durationDisplayedOnHG > 0.0)
            keys.push_back(std::move(key));
    }
    std::vector<const InterfaceTable::value_type*> carried;
    for (const auto& item : monitor.masterNIClookup)
        if (!(item.second.durationDisplayedOnHG > 0.0) && item.second.bytesCarriedThisSession > 0.0)
            carried.push_back(&item);
    // Stable: equal counts keep the table's key order.
    std::stable_sort(carried.begin(), carried.end(), [](const auto* a, const auto* b) {
        return a->second.bytesCarriedThisSession > b->second.bytesCarriedThisSession;
    });
    for (const auto* item : carried) {
        // The fill stops at the limit; interfaces that carried no bytes are never added.
        if (static_cast<std::int64_t>(keys.size()) >= maxNICsToSave) break;
        keys.push_back(item->first);
    }
    return keys;
}

// Holds localName, ip_Interface when set, and every field of kEntryFields; the buffers are not
// part of it and are written by writeEntry.
pl::Dict interfaceEntryRecord(const InterfaceEntry& entry)
{
    pl::Dict record;
    record["localName"] = entry.localName;
    if (entry.ip_Interface) record["ip_Interface"] = *entry.ip_Interface;
    for (const EntryField& field : kEntryFields)
        std::visit([&](auto member) { record.emplace(std::string(field.key), pl::Value(entry.*member)); },
                   field.member);
    return record;
}

bool writeNetworkHistoryFile(const std::filesystem::path& path, const NetworkHistorySave& save, std::string* error)
{
    // A save without a table writes an empty interface dictionary.
    static const TrafficMonitor::InterfaceTable kNoInterfaces;
    const TrafficMonitor::InterfaceTable& table = save.masterNIClookup ? *save.masterNIClookup : kNoInterfaces;
    std::vector<std::string> keys = save.keys;
    // Sorting writes entries in key order, and a duplicated key is written once.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    return pl::writeXmlStreamAtomically(
        path,
        [&](pl::XmlStreamWriter& writer) {
            // Root keys in sorted order.
            writer.beginDict();
            writer.key("URLMonitorSessionFilenames");
            pl::Array filenames;
            for (const std::string& name : save.URLMonitorSessionFilenames) filenames.emplace_back(name);
            writer.value(pl::Value(std::move(filenames)));
            writer.key("masterNIClookup");
            writer.beginDict();
            for (const std::string& key : keys) {
                auto found = table.find(key);
                // Keys with no entry in the table are skipped.
                if (found == table.end()) continue;
                writer.key(key);
                writeEntry(writer, found->second);
                // A failed entry stops the loop; the error travels through the writer to `error`.
                if (!writer.ok()) break;
            }
            writer.endDict();
            // The events key is left out when there are none.
            if (save.networkOutageLogEvents && !save.networkOutageLogEvents->empty()) {
                writer.key("networkOutageLogEvents");
                writer.value(pl::Value(*save.networkOutageLogEvents));
            }
            writer.key("vantorelVersion");
            writer.value(pl::Value(kNetworkHistoryFormatTag));
            writer.endDict();
        },
        error);
}

// Checks in order the format tag, the session filenames, the outage events and the interface
// table; the first problem ends the load with no contents. The root is taken by value so that its
// events and payloads can be moved or released.
NetworkHistoryLoadResult networkHistoryFromDict(pl::Dict root, const NetworkHistoryLoadOptions& options)
{
    auto fail = [](std::string message) { return NetworkHistoryLoadResult{std::nullopt, std::move(message)}; };

    auto tag = root.find("vantorelVersion");
    if (tag == root.end()) return fail("no format tag (\"vantorelVersion\")");
    if (!tag->second.asString()) return fail("the format tag (\"vantorelVersion\") is not a string");
    if (*tag->second.asString() != kNetworkHistoryFormatTag)
        return fail("format tag " + inQuotes(*tag->second.asString()) + " is not " +
                    inQuotes(kNetworkHistoryFormatTag));

    NetworkHistoryContents contents;
    if (auto found = root.find("URLMonitorSessionFilenames"); found != root.end()) {
        const pl::Array* names = found->second.asArray();
        if (!names) return fail("\"URLMonitorSessionFilenames\" is not an array");
        for (const pl::Value& name : *names) {
            if (!name.asString()) return fail("\"URLMonitorSessionFilenames\" holds something other than a string");
            contents.URLMonitorSessionFilenames.push_back(*name.asString());
        }
    }
    if (auto found = root.find("networkOutageLogEvents"); found != root.end()) {
        pl::Array* events = found->second.asArray();
        if (!events) return fail("\"networkOutageLogEvents\" is not an array");
        for (const pl::Value& event : *events)
            if (!event.asDict()) return fail("\"networkOutageLogEvents\" holds something other than a dictionary");
        // Every event was checked above, so the array moves out of the root whole.
        contents.networkOutageLogEvents = std::move(*events);
    }

    auto table = root.find("masterNIClookup");
    if (table == root.end()) {
        // A configuration-only load takes nothing from the table, so a file without one still
        // reopens its URL Monitors.
        if (!options.includeData) return {std::move(contents), {}};
        return fail("no interface table (\"masterNIClookup\")");
    }
    pl::Dict* interfaces = table->second.asDict();
    if (!interfaces) return fail("\"masterNIClookup\" is not a dictionary");

    std::size_t index = 0;
    for (auto& [key, value] : *interfaces) {
        // Reported before each entry, with its index and the number of entries.
        if (options.progress) options.progress(index, interfaces->size());
        ++index;
        const std::string where = "interface " + inQuotes(key) + ": ";
        pl::Dict* record = value.asDict();
        if (!record) return fail(where + "the entry is not a dictionary");
        InterfaceEntry entry;
        std::string error;
        // Fields and payload types are checked even without includeData, so a configuration-only
        // load still rejects a malformed entry.
        if (!readEntryFields(*record, entry, error)) return fail(where + error);
        pl::Data* down = nullptr;
        pl::Data* up = nullptr;
        if (!bufferPayload(*record, kDownSampleBufferDataKey, down, error) ||
            !bufferPayload(*record, kUpSampleBufferDataKey, up, error))
            return fail(where + error);
        // A configuration-only load adds no entries and builds no buffers.
        if (!options.includeData) continue;
        if (!loadBuffers(entry, down, up, options, error)) return fail(where + error);
        // Entries keep the key order of the file's dictionary.
        contents.masterNIClookup.emplace_back(key, std::move(entry));
    }
    return {std::move(contents), {}};
}

// Empties the table through removeDeviceWithName, so everything that refers to the old interfaces
// goes with them, then installs the loaded entries. insert_or_assign lets a later entry with a
// repeated key replace an earlier one.
void replaceInterfacesWithLoadedHistory(TrafficMonitor& monitor,
                                        std::vector<std::pair<std::string, InterfaceEntry>> entries)
{
    while (!monitor.masterNIClookup.empty()) monitor.removeDeviceWithName(monitor.masterNIClookup.begin()->first);
    // The status menu lost every item with them: no tag refers to an item any more.
    monitor.selectedNICTag = 0;
    for (auto& [key, entry] : entries) {
        // Tags are cleared because none of them refers to a current status menu item.
        entry.menuTag = 0;
        monitor.masterNIClookup.insert_or_assign(std::move(key), std::move(entry));
    }
    // The old selection indexed records that are gone, and the draw buffers must be rebuilt from
    // the new history.
    monitor.historyGraph().selectedRawArrayIndex = -1;
    monitor.historyGraph().recalculateHistoryGraphDrawBuffer = true;
}

}  // namespace vantorel
