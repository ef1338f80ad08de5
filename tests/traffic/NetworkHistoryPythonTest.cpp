// Network history files we write load in Python's plistlib with every key and with data of
// "hgSampleSlotsAllocated" x 24 bytes, and files plistlib writes with the same keys load here,
// also when it writes every number as a real.
#include <cstring>
#include <gmock/gmock.h>

#include "plist/XmlPlist.h"
#include "support/Fakes.h"
#include "support/Subprocess.h"
#include "traffic/HistoryFileSupport.h"
#include "traffic/NetworkHistoryFile.h"

namespace vantorel {
namespace {

// Both sides describe the same session: interface key -> (name, seed, slots, add index).
constexpr const char* kScript = R"PY(
import datetime, plistlib, struct, sys

INTERFACES = {
    "en0": ("Ethernet", 1, 20000, 12345),
    "192.168.1.1#2": ("Router port 2", 2, 700, 699),
    "10.0.0.1:5000": ("Gateway", 3, 50, -1),
}
INTEGER_KEYS = ["menuTag", "hgSampleSlotsAllocated", "hgSampleAddIndex", "samplesSinceDataDetected",
                "metricMagnitudeUnitIndex", "currentDownUnitIndex", "currentUpUnitIndex",
                "currentLargerUnitIndex", "realtimeGraphPeakIndex", "realtimeMetricMagnitudeUnitIndex"]
REAL_KEYS = ["durationDisplayedOnHG", "peakBytesPerSecondForNic", "unitBitsPerSecondGraphScale", "hgScaleSpeed",
             "newHistoryGraphDownBytesPerSecondPeak", "newHistoryGraphUpBytesPerSecondPeak",
             "realTimeDownLocalPeakBPS", "realTimeUpLocalPeakBPS", "currentDownUnitBitsPerSecond",
             "currentUpUnitBitsPerSecond", "currentLargerUnitBitsPerSecond", "maxBytesVisibleOnRealtimeGraph",
             "maxUnitBitsPerSecondVisibleOnRealtimeGraph"]
URLS = ["file:///home/user/Vantorel%20Sessions/URL%20Monitor%20Session%203.vrms"]

def record(seed, i, upload):
    start = 800000000.0 + 2.0 * i
    return struct.pack("<3d", start, start + 2.0, seed * 1e6 + i + (0.5 if upload else 0.0))

def buffer(seed, slots, add_index, upload):
    used = b"".join(record(seed, i, upload) for i in range(add_index + 1))
    return used + bytes(24 * (slots - add_index - 1))

def events():
    base = datetime.datetime(2001, 1, 1)
    return [{"logEntryType": 1, "eventDate": base + datetime.timedelta(seconds=800000000)},
            {"logEntryType": 2, "eventDate": base + datetime.timedelta(seconds=800000600), "failureCount": 7}]

def fail(message):
    print(message)
    sys.exit(1)

def check(path):
    with open(path, "rb") as f:
        root = plistlib.load(f)
    if set(root) != {"vantorelVersion", "masterNIClookup", "networkOutageLogEvents", "URLMonitorSessionFilenames"}:
        fail(f"root keys {sorted(root)}")
    if root["vantorelVersion"] != "VRLog_4":
        fail("format tag")
    if root["URLMonitorSessionFilenames"] != URLS:
        fail(f"monitor list {root['URLMonitorSessionFilenames']}")
    if root["networkOutageLogEvents"] != events():
        fail(f"events {root['networkOutageLogEvents']}")
    table = root["masterNIClookup"]
    if set(table) != set(INTERFACES):
        fail(f"interfaces {sorted(table)}")
    for key, (name, seed, slots, add_index) in INTERFACES.items():
        entry = table[key]
        expected = set(INTEGER_KEYS + REAL_KEYS + ["localName", "hgDownSampleBufferData", "hgUpSampleBufferData"])
        if "#" in key:
            expected.add("ip_Interface")
        if set(entry) != expected:
            fail(f"{key}: keys {sorted(set(entry) ^ expected)} differ")
        for k in INTEGER_KEYS:
            if type(entry[k]) is not int:
                fail(f"{key}: {k} is {type(entry[k]).__name__}")
        for k in REAL_KEYS:
            if type(entry[k]) is not float:
                fail(f"{key}: {k} is {type(entry[k]).__name__}")
        if entry["localName"] != name or entry["hgSampleSlotsAllocated"] != slots or entry["hgSampleAddIndex"] != add_index:
            fail(f"{key}: name, slots or add index")
        for data_key, upload in (("hgDownSampleBufferData", False), ("hgUpSampleBufferData", True)):
            data = entry[data_key]
            if type(data) is not bytes or len(data) != slots * 24:
                fail(f"{key}: {data_key} has {len(data)} bytes, not {slots * 24}")
            if data != buffer(seed, slots, add_index, upload):
                fail(f"{key}: {data_key} records differ")

def write(path, reals):
    table = {}
    for key, (name, seed, slots, add_index) in INTERFACES.items():
        entry = {k: 0 for k in INTEGER_KEYS}
        entry.update({k: 0.0 for k in REAL_KEYS})
        entry.update({"localName": name, "hgSampleSlotsAllocated": slots, "hgSampleAddIndex": add_index,
                      "durationDisplayedOnHG": 10.0, "metricMagnitudeUnitIndex": 1, "currentLargerUnitIndex": 2,
                      "samplesSinceDataDetected": 3, "peakBytesPerSecondForNic": 125000.0 + seed,
                      "hgScaleSpeed": 0.25 + seed,
                      "hgDownSampleBufferData": buffer(seed, slots, add_index, False),
                      "hgUpSampleBufferData": buffer(seed, slots, add_index, True)})
        if "#" in key:
            entry["ip_Interface"] = key
        if reals:
            entry.update({k: float(entry[k]) for k in INTEGER_KEYS})
        table[key] = entry
    root = {"vantorelVersion": "VRLog_4", "masterNIClookup": table, "networkOutageLogEvents": events(),
            "URLMonitorSessionFilenames": URLS}
    with open(path, "wb") as f:
        plistlib.dump(root, f, fmt=plistlib.FMT_XML)

mode, path = sys.argv[1], sys.argv[2]
if mode == "check":
    check(path)
elif mode in ("write", "write-reals"):
    write(path, mode == "write-reals")
)PY";

// Mirrors one tuple of the script's INTERFACES table, so both languages build the same session;
// addIndex is signed because an interface with no recorded samples uses -1.
struct SessionInterface {
    const char* key;
    const char* name;
    double seed;
    std::int64_t slotTotal, addIndex;
};
// Must stay in step with INTERFACES in kScript. In the script, each slot is 24 bytes: three
// little-endian doubles (start, start + 2, seed * 1e6 + i, plus 0.5 in the upload buffer), with
// zero bytes after slot addIndex. For en0 that means 12346 filled slots and 7654 zero slots in
// 480000 bytes. The router key fills all 700 slots, and the gateway's -1 leaves all 50 slots
// zeroed.
constexpr SessionInterface kInterfaces[] = {
    {"en0", "Ethernet", 1, 20000, 12345},
    {"192.168.1.1#2", "Router port 2", 2, 700, 699},
    {"10.0.0.1:5000", "Gateway", 3, 50, -1},
};
// Must equal the script's URLS exactly, because the check mode and the load test both compare the
// whole list.
const std::vector<std::string> kURLs{"file:///home/user/Vantorel%20Sessions/URL%20Monitor%20Session%203.vrms"};

// Builds the outage log that both the check and the load test compare against whole. The offsets
// in seconds match the timedelta offsets that the script's events() adds to its base datetime, so
// equality holds only if Date counts from that same base.
pl::Array events()
{
    return pl::Array{pl::Dict{{"logEntryType", 1}, {"eventDate", Date(800'000'000.0)}},
                     pl::Dict{{"logEntryType", 2}, {"eventDate", Date(800'000'600.0)}, {"failureCount", 7}}};
}

// Runs kScript through test::runPython in one of four modes: probe, check, write or write-reals.
// Each test gets its own TemporaryFolder for the files the two sides exchange.
class NetworkHistoryPythonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "probe" matches no branch in the script, so a started interpreter just exits. The run
        // only shows whether the Python process could be launched.
        const test::CommandResult probe = test::runPython(kScript, {"probe", "/dev/null"});
        // Only a failure to start skips the tests; a nonzero exit status here is ignored.
        if (!probe.started) GTEST_SKIP() << "python3 is not installed";
    }
    test::TemporaryFolder folder;
};

// Writes a file from C++ and lets plistlib's check mode judge it. The script exits 1 and prints
// the first difference, which becomes the failure message.
TEST_F(NetworkHistoryPythonTest, PlistlibReadsEveryKeyAndWholeBuffersOfOurFiles)
{
    TrafficMonitor::InterfaceTable table;
    std::vector<std::string> keys;
    for (const SessionInterface& item : kInterfaces) {
        // The used-record count is addIndex + 1, matching range(add_index + 1) in the script's
        // buffer(); for the gateway that is 0.
        InterfaceEntry entry = test::makeHistoryEntry(item.name, item.slotTotal, item.addIndex + 1, item.seed);
        // Only keys containing '#' carry ip_Interface, because check() expects that key exactly
        // when '#' is in the interface key.
        if (std::string_view(item.key).find('#') != std::string_view::npos) entry.ip_Interface = item.key;
        table.emplace(item.key, std::move(entry));
        keys.emplace_back(item.key);
    }
    const pl::Array logEvents = events();
    const auto path = folder.path() / "Network Log 1.vrnh";
    std::string error;
    // The save takes the addresses of table and logEvents, so both locals must stay alive through
    // this call. The keys list names each table entry once.
    ASSERT_TRUE(writeNetworkHistoryFile(path, NetworkHistorySave{&table, keys, &logEvents, kURLs}, &error)) << error;
    const test::CommandResult outcome = test::runPython(kScript, {"check", path.string()});
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.output;
}

TEST_F(NetworkHistoryPythonTest, FilesPlistlibWritesLoadHere)
{
    // The write-reals run turns every INTEGER_KEYS value into a float, so the loader must accept
    // reals where integers are expected and still produce the same record.
    for (const char* mode : {"write", "write-reals"}) {
        SCOPED_TRACE(mode);
        // Each mode writes its own file, so the second run cannot read what the first one left.
        const auto path = folder.path() / (std::string(mode) + ".vrnh");
        const test::CommandResult outcome = test::runPython(kScript, {mode, path.string()});
        // ASSERT stops this mode before parsing a file the script may not have written.
        ASSERT_EQ(outcome.exitStatus, 0) << outcome.output;

        pl::ReadResult read = pl::readXmlFile(path);
        ASSERT_TRUE(read) << read.error;
        ASSERT_TRUE(read.value->asDict());
        NetworkHistoryLoadOptions options;
        options.capacity = 1'296'000;
        // The dictionary is moved out of the parse result, so read.value must not be used after
        // this call.
        NetworkHistoryLoadResult loaded = networkHistoryFromDict(std::move(*read.value->asDict()), options);
        ASSERT_TRUE(loaded) << loaded.error;
        // Wrapping events() in an optional makes the check require the log to be present as well
        // as equal.
        EXPECT_EQ(loaded.contents->networkOutageLogEvents, std::optional<pl::Array>(events()));
        EXPECT_EQ(loaded.contents->URLMonitorSessionFilenames, kURLs);
        // Equal to 3, so the load must produce no extra or dropped interfaces.
        ASSERT_EQ(loaded.contents->masterNIClookup.size(), std::size(kInterfaces));
        for (const SessionInterface& item : kInterfaces) {
            SCOPED_TRACE(item.key);
            // Finds the entry by key, so the check does not depend on the order the loaded
            // interfaces come back in.
            auto found = std::find_if(loaded.contents->masterNIClookup.begin(), loaded.contents->masterNIClookup.end(),
                                      [&item](const auto& loadedItem) { return loadedItem.first == item.key; });
            ASSERT_NE(found, loaded.contents->masterNIClookup.end());
            const InterfaceEntry& entry = found->second;
            const InterfaceEntry expected =
                test::makeHistoryEntry(item.name, item.slotTotal, item.addIndex + 1, item.seed);
            // Comparing whole record dictionaries covers every scalar key. It passes only if
            // makeHistoryEntry produces the values the script's write() sets, such as
            // durationDisplayedOnHG 10.0 and peakBytesPerSecondForNic 125000 plus the seed.
            pl::Dict expectedRecord = interfaceEntryRecord(expected);
            if (std::string_view(item.key).find('#') != std::string_view::npos)
                expectedRecord["ip_Interface"] = item.key;
            EXPECT_EQ(interfaceEntryRecord(entry), expectedRecord);
            // The slot count is asserted before the byte comparisons, so a size mismatch ends this
            // interface's checks before memcmp runs.
            ASSERT_EQ(entry.hgDownSampleBuffer.slotCount(), item.slotTotal);
            // Compares all slotTotal * 24 bytes, including the zero tail after addIndex, not just
            // the filled records.
            EXPECT_EQ(std::memcmp(entry.hgDownSampleBuffer.data(), expected.hgDownSampleBuffer.data(),
                                  static_cast<std::size_t>(item.slotTotal) * 24),
                      0);
            // The upload buffer differs from the download buffer only by the 0.5 the script adds
            // to each record's third double, so it needs its own comparison.
            EXPECT_EQ(std::memcmp(entry.hgUpSampleBuffer.data(), expected.hgUpSampleBuffer.data(),
                                  static_cast<std::size_t>(item.slotTotal) * 24),
                      0);
        }
    }
}

}  // namespace
}  // namespace vantorel
