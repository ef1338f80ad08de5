/*
 * Tests the network history file. It covers choosing which interfaces to save, writing them to an
 * XML property list with outage events and URL monitor file URLs, and reading such a dictionary
 * back with networkHistoryFromDict under a slot capacity. Each saved entry holds the scalar keys
 * from interfaceEntryRecord plus both sample buffers as raw 24-byte records. Loading validates
 * every key, clamps the add index to the data present, cuts to the capacity, and fails the whole
 * load on the first bad value. The tests also cover replaceInterfacesWithLoadedHistory, which
 * swaps loaded entries into a running monitor, and the path and file URL converters.
 */
#include "traffic/NetworkHistoryFile.h"

#include <cstring>
#include <functional>
#include <gmock/gmock.h>
#include <limits>

#include "plist/XmlPlist.h"
#include "traffic/HistoryFileSupport.h"
#include "traffic/TrafficFixture.h"

namespace vantorel {
namespace {

using test::historyRecord;
using test::makeHistoryEntry;
using test::TrafficFixture;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

pl::Data bytesOf(const SampleBuffer& buffer, std::int64_t records)
{
    const auto* begin = reinterpret_cast<const std::uint8_t*>(buffer.data());
    // Each record is 24 bytes in the file, so this takes the first `records` × 24 bytes of the
    // buffer.
    return pl::Data(begin, begin + records * 24);
}

// A bytewise compare, so the zero tails and exact record values must match bit for bit.
bool sameRecord(const SampleRecord& a, const SampleRecord& b) { return std::memcmp(&a, &b, sizeof(SampleRecord)) == 0; }

class NetworkHistoryFileTest : public TrafficFixture {
protected:
    std::filesystem::path path() const { return env.folder.path() / "Network Log 1.vrnh"; }

    InterfaceEntry& add(const std::string& key, InterfaceEntry entry)
    {
        return monitor->masterNIClookup.insert_or_assign(key, std::move(entry)).first->second;
    }

    void save(std::vector<std::string> keys, const pl::Array* events = nullptr, std::vector<std::string> urls = {})
    {
        // The request points at the monitor's own table, so the save writes the live entries that
        // `keys` names.
        NetworkHistorySave request{&monitor->masterNIClookup, std::move(keys), events, std::move(urls)};
        std::string error;
        ASSERT_TRUE(writeNetworkHistoryFile(path(), request, &error)) << error;
    }

    pl::Dict readRoot() const
    {
        pl::ReadResult read = pl::readXmlFile(path());
        EXPECT_TRUE(read) << read.error;
        // A failed read or a root that is not a dictionary gives an empty dictionary once the
        // failure is recorded.
        return read && read.value->asDict() ? *read.value->asDict() : pl::Dict{};
    }

    NetworkHistoryLoadOptions options(std::int64_t capacity = 30000) const
    {
        NetworkHistoryLoadOptions o;
        o.capacity = capacity;
        // The growth step of 10000 is also the slot count that an entry arriving with no slots
        // gets (the "no slots" case below).
        o.hgSampleBufferIncrementSize = 10000;
        return o;
    }
};

TEST_F(NetworkHistoryFileTest, OnlyTheMostViewedInterfacesThatWereEverDisplayedAreSaved)
{
    monitor->parameters.maxNICsToSave = 3;
    add("eth0", makeHistoryEntry("Ethernet", 100, 10, 1, 0.0));  // ranked (as the first key), never displayed
    add("eth1", makeHistoryEntry("Ethernet 2", 100, 10, 2, 40.0));
    add("wlan0", makeHistoryEntry("Wi-Fi", 100, 10, 3, 0.0));
    add("wlan1", makeHistoryEntry("Wi-Fi 2", 100, 10, 4, 90.0));
    // Only two are returned although three are allowed. eth0 and wlan0 were never displayed and
    // carried no counted bytes, so they are left out. The rest are ranked by viewing time, wlan1
    // (90) before eth1 (40).
    const auto keys = trimmedmasterNIClookupKeysForFileSave(*monitor, monitor->parameters.maxNICsToSave);
    EXPECT_THAT(keys, ElementsAre("wlan1", "eth1"));

    save(keys);
    const pl::Dict root = readRoot();
    const pl::Dict* table = root.at("masterNIClookup").asDict();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size(), 2u);
    EXPECT_TRUE(table->contains("eth1"));
    EXPECT_TRUE(table->contains("wlan1"));

    // A limit of 1 keeps only the most viewed interface.
    EXPECT_THAT(trimmedmasterNIClookupKeysForFileSave(*monitor, 1), ElementsAre("wlan1"));
}

// Viewing time ranks first; the slots it leaves go to the interfaces never displayed, by the
// bytes they carried in this session.
TEST_F(NetworkHistoryFileTest, SlotsLeftByTheViewedInterfacesGoToTheBusiestOfThoseNeverDisplayed)
{
    struct Candidate {
        const char* key;
        double viewed;
        double bytes;
    };
    const struct {
        const char* name;
        std::int64_t maxNICsToSave;
        std::vector<Candidate> interfaces;
        std::vector<std::string> saved;
    } cases[] = {
        {"headless: nothing viewed, the busiest are kept", 3,
         {{"eth0", 0, 5e6}, {"lo", 0, 0}, {"10.0.0.1#29", 0, 9e6}, {"10.0.0.1:5000", 0, 2e6}, {"wlan0", 0, 1e6}},
         {"10.0.0.1#29", "eth0", "10.0.0.1:5000"}},
        {"viewed first whatever their bytes, then the busiest unviewed", 3,
         {{"eth0", 40, 1e3}, {"wlan0", 90, 0}, {"10.0.0.1#29", 0, 8e6}, {"10.0.0.1:5000", 0, 9e6}},
         {"wlan0", "eth0", "10.0.0.1:5000"}},
        {"as many viewed as slots: no unviewed one", 2,
         {{"eth0", 40, 1e3}, {"wlan0", 90, 0}, {"10.0.0.1#29", 0, 8e6}},
         {"wlan0", "eth0"}},
        {"never viewed and silent: not saved", 3,
         {{"eth0", 0, 0}, {"wlan0", 10, 0}, {"10.0.0.1#2", 0, 0}},
         {"wlan0"}},
        {"equal bytes keep the key order", 2,
         {{"b", 0, 100}, {"a", 0, 100}, {"c", 0, 100}},
         {"a", "b"}},
        {"nothing to save with no slots", 0,
         {{"eth0", 10, 100}},
         {}},
    };
    // Each case rebuilds the table, with a different seed per entry so their records differ. In
    // the "never viewed and silent" case only wlan0 is saved despite free slots. In the tie case
    // "a" comes before "b" although "b" was added first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        monitor->masterNIClookup.clear();
        double seed = 1;
        for (const Candidate& interface : c.interfaces)
            add(interface.key, makeHistoryEntry(interface.key, 10, 2, seed++, interface.viewed))
                .bytesCarriedThisSession = interface.bytes;
        EXPECT_EQ(trimmedmasterNIClookupKeysForFileSave(*monitor, c.maxNICsToSave), c.saved);
    }
}

TEST_F(NetworkHistoryFileTest, SavedEntryHoldsEveryKeyAndTheWholeBuffersIncludingTheZeroTail)
{
    // 12346 records in 20000 slots: the save writes all 20000 slots, 480000 bytes per buffer,
    // including the zero tail past the add index.
    InterfaceEntry& e = add("eth0", makeHistoryEntry("Ethernet", 20000, 12346, 7));
    e.ip_Interface = "192.168.1.1#2";
    ASSERT_EQ(e.hgSampleAddIndex, 12345);
    pl::Array events{pl::Dict{{"logEntryType", 1}, {"eventDate", Date(800'000'000.0)}}};
    save({"eth0"}, &events, {"file:///home/u/Vantorel%20Sessions/URL%20Monitor%20Session%201.vrms"});

    const pl::Dict root = readRoot();
    EXPECT_EQ(root.at("vantorelVersion"), pl::Value("VRLog_4"));
    EXPECT_EQ(root.at("networkOutageLogEvents"), pl::Value(events));
    EXPECT_EQ(root.at("URLMonitorSessionFilenames"),
              pl::Value(pl::Array{"file:///home/u/Vantorel%20Sessions/URL%20Monitor%20Session%201.vrms"}));
    // The root holds exactly four keys: the format tag, the interface table, the events and the
    // URL list.
    EXPECT_EQ(root.size(), 4u);

    const pl::Dict& saved = *root.at("masterNIClookup").asDict()->at("eth0").asDict();
    const pl::Data* down = saved.at("hgDownSampleBufferData").asData();
    const pl::Data* up = saved.at("hgUpSampleBufferData").asData();
    ASSERT_TRUE(down && up);
    EXPECT_EQ(down->size(), 480'000u);
    EXPECT_EQ(up->size(), 480'000u);
    EXPECT_EQ(*down, bytesOf(e.hgDownSampleBuffer, 20000));
    EXPECT_EQ(*up, bytesOf(e.hgUpSampleBuffer, 20000));
    EXPECT_EQ(saved.at("hgSampleSlotsAllocated"), pl::Value(20000));
    EXPECT_EQ(saved.at("hgSampleAddIndex"), pl::Value(12345));
    EXPECT_EQ(saved.at("ip_Interface"), pl::Value("192.168.1.1#2"));
    // Every scalar key of the entry, the two data keys, and no buffer pointer.
    pl::Dict scalars = saved;
    scalars.erase("hgDownSampleBufferData");
    scalars.erase("hgUpSampleBufferData");
    // Once the two data keys are removed, exactly interfaceEntryRecord(e) must remain.
    EXPECT_EQ(scalars, interfaceEntryRecord(e));
    EXPECT_FALSE(saved.contains("hgDownSampleBufferPtrValue"));
}

TEST_F(NetworkHistoryFileTest, NoEventsLeaveTheEventsKeyOut)
{
    add("eth0", makeHistoryEntry("Ethernet", 10, 3, 1));
    pl::Array none;
    save({"eth0"}, &none);
    const pl::Dict root = readRoot();
    // An empty events array leaves its key out, while an empty URL list is still written.
    EXPECT_FALSE(root.contains("networkOutageLogEvents"));
    EXPECT_EQ(root.at("URLMonitorSessionFilenames"), pl::Value(pl::Array{}));
}

TEST_F(NetworkHistoryFileTest, SaveAndLoadGiveBackTheSameEntriesRecordsAndEvents)
{
    InterfaceEntry& e = add("eth0", makeHistoryEntry("Ethernet", 500, 321, 3));
    e.realtimeGraphPeakIndex = 17;
    e.currentDownUnitBitsPerSecond = 12.5;
    add("192.168.1.1:5000", makeHistoryEntry("Router", 300, 300, 4));
    pl::Array events{pl::Dict{{"logEntryType", 4}, {"outageDuration", 12.0}}};
    save({"eth0", "192.168.1.1:5000"}, &events, {"file:///tmp/a.vrms"});

    // A capacity of 30000 is above both entries' slots, so nothing is cut. The router entry is
    // full, 300 of 300.
    NetworkHistoryLoadResult loaded = networkHistoryFromDict(readRoot(), options());
    ASSERT_TRUE(loaded) << loaded.error;
    const NetworkHistoryContents& c = *loaded.contents;
    EXPECT_EQ(c.networkOutageLogEvents, std::optional<pl::Array>(events));
    EXPECT_THAT(c.URLMonitorSessionFilenames, ElementsAre("file:///tmp/a.vrms"));
    ASSERT_EQ(c.masterNIClookup.size(), 2u);
    for (const auto& [key, entry] : c.masterNIClookup) {
        const InterfaceEntry& original = monitor->masterNIClookup.at(key);
        // Every scalar key is compared through interfaceEntryRecord, then every slot bitwise, up
        // to each original's slot count.
        EXPECT_EQ(interfaceEntryRecord(entry), interfaceEntryRecord(original)) << key;
        ASSERT_EQ(entry.hgDownSampleBuffer.slotCount(), original.hgSampleSlotsAllocated);
        for (std::int64_t i = 0; i < original.hgSampleSlotsAllocated; ++i) {
            ASSERT_TRUE(sameRecord(entry.hgDownSampleBuffer[i], original.hgDownSampleBuffer[i])) << key << " " << i;
            ASSERT_TRUE(sameRecord(entry.hgUpSampleBuffer[i], original.hgUpSampleBuffer[i])) << key << " " << i;
        }
    }

    // Without data only the URL Monitor list comes back.
    NetworkHistoryLoadOptions withoutData = options();
    // With includeData false, the interface table is skipped.
    withoutData.includeData = false;
    loaded = networkHistoryFromDict(readRoot(), withoutData);
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_TRUE(loaded.contents->masterNIClookup.empty());
    EXPECT_THAT(loaded.contents->URLMonitorSessionFilenames, ElementsAre("file:///tmp/a.vrms"));
}

// The root of a file holding one interface "eth0" with `slotTotal` slots, add index
// `addIndex` and the given payloads.
pl::Dict rootWith(std::int64_t slotTotal, std::int64_t addIndex, std::optional<pl::Data> down,
                  std::optional<pl::Data> up)
{
    // Only these keys are set. The load reads any other missing number as 0 (see the test of files
    // written elsewhere).
    pl::Dict entry{{"localName", "Ethernet"},
                   {"hgSampleSlotsAllocated", slotTotal},
                   {"hgSampleAddIndex", addIndex},
                   {"durationDisplayedOnHG", 5.0}};
    if (down) entry["hgDownSampleBufferData"] = std::move(*down);
    if (up) entry["hgUpSampleBufferData"] = std::move(*up);
    return pl::Dict{{"vantorelVersion", "VRLog_4"}, {"masterNIClookup", pl::Dict{{"eth0", std::move(entry)}}}};
}

// `records` records of the history made with `seed`, then `extraBytes` bytes of a partial record.
pl::Data payload(std::int64_t records, double seed, bool upload, std::size_t extraBytes = 0)
{
    // The 0xAB filler means any byte copied from a partial record would not compare equal to a
    // zero record.
    pl::Data data(static_cast<std::size_t>(records) * 24 + extraBytes, 0xAB);
    for (std::int64_t i = 0; i < records; ++i) {
        const SampleRecord record = historyRecord(seed, i, upload);
        std::memcpy(data.data() + i * 24, &record, 24);
    }
    return data;
}

TEST_F(NetworkHistoryFileTest, LoadingMoreSlotsThanTheCapacityKeepsTheNewestOnePercent)
{
    const std::int64_t fileSlots = 1'296'000;
    // 1296000 slots into a capacity of 43200: 1% is 432 records, so records fileSlots - 432
    // through fileSlots - 1 land at indexes 0 to 431, and slot 432 onward is zero.
    NetworkHistoryLoadResult loaded = networkHistoryFromDict(
        rootWith(fileSlots, fileSlots - 1, payload(fileSlots, 1, false), payload(fileSlots, 1, true)), options(43200));
    ASSERT_TRUE(loaded) << loaded.error;
    const InterfaceEntry& e = loaded.contents->masterNIClookup.at(0).second;
    EXPECT_EQ(e.hgSampleSlotsAllocated, 43200);
    EXPECT_EQ(e.hgDownSampleBuffer.slotCount(), 43200);
    EXPECT_EQ(e.hgSampleAddIndex, 431);
    for (std::int64_t i = 0; i < 432; ++i) {
        ASSERT_TRUE(sameRecord(e.hgDownSampleBuffer[i], historyRecord(1, fileSlots - 432 + i, false))) << i;
        ASSERT_TRUE(sameRecord(e.hgUpSampleBuffer[i], historyRecord(1, fileSlots - 432 + i, true))) << i;
    }
    EXPECT_TRUE(sameRecord(e.hgDownSampleBuffer[432], SampleRecord{0, 0, 0}));

    // The cut keeps the records that end at the add index, not the end of the buffer.
    loaded = networkHistoryFromDict(rootWith(100000, 49999, payload(100000, 2, false), payload(100000, 2, true)),
                                    options(43200));
    ASSERT_TRUE(loaded) << loaded.error;
    const InterfaceEntry& f = loaded.contents->masterNIClookup.at(0).second;
    EXPECT_EQ(f.hgSampleAddIndex, 431);
    EXPECT_TRUE(sameRecord(f.hgDownSampleBuffer[431], historyRecord(2, 49999, false)));
}

TEST_F(NetworkHistoryFileTest, ShortOrMissingDataIsReadAsFarAsItGoesAndTheAddIndexClamped)
{
    struct Case {
        const char* name;
        std::int64_t slotTotal, addIndex;
        std::optional<pl::Data> down, up;
        std::int64_t capacity;
        std::int64_t expectedSlots, expectedAddIndex, downRecords, upRecords;
    };
    // The download buffer with 20 records pulls the add index down to 19 while upload keeps its
    // 50. Partial trailing records of 13 or 23 bytes are ignored. A payload longer than the slots
    // stops at 10. Missing or empty payloads give -1, and an add index past the end is clamped to
    // 49. "No slots" gets the 10000 increment and no records. A single record in 50000 slots is
    // cut to 43200 slots but kept.
    const Case cases[] = {
        {"both complete", 50, 39, payload(50, 1, false), payload(50, 1, true), 30000, 50, 39, 50, 50},
        {"download shorter", 50, 39, payload(20, 1, false), payload(50, 1, true), 30000, 50, 19, 20, 50},
        {"partial last record", 50, 39, payload(30, 1, false, 13), payload(30, 1, true, 23), 30000, 50, 29, 30, 30},
        {"longer than the slots", 10, 9, payload(25, 1, false), payload(25, 1, true), 30000, 10, 9, 10, 10},
        {"no payloads", 50, 39, std::nullopt, std::nullopt, 30000, 50, -1, 0, 0},
        {"empty payloads", 50, 39, pl::Data{}, pl::Data{}, 30000, 50, -1, 0, 0},
        {"add index past the end", 50, 80, payload(50, 1, false), payload(50, 1, true), 30000, 50, 49, 50, 50},
        {"empty history", 50, -1, payload(50, 1, false), payload(50, 1, true), 30000, 50, -1, 50, 50},
        {"no slots", 0, 5, payload(5, 1, false), payload(5, 1, true), 30000, 10000, -1, 0, 0},
        {"short data, then cut", 100000, 99999, payload(2000, 1, false), payload(3000, 1, true), 43200, 43200, 431, 432,
         432},
        {"one record above the capacity", 50000, 0, payload(1, 1, false), payload(1, 1, true), 43200, 43200, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkHistoryLoadResult loaded =
            networkHistoryFromDict(rootWith(c.slotTotal, c.addIndex, c.down, c.up), options(c.capacity));
        ASSERT_TRUE(loaded) << loaded.error;
        const InterfaceEntry& e = loaded.contents->masterNIClookup.at(0).second;
        EXPECT_EQ(e.hgSampleSlotsAllocated, c.expectedSlots);
        EXPECT_EQ(e.hgDownSampleBuffer.slotCount(), c.expectedSlots);
        EXPECT_EQ(e.hgUpSampleBuffer.slotCount(), c.expectedSlots);
        EXPECT_EQ(e.hgSampleAddIndex, c.expectedAddIndex);
        // Records taken from the payload, then zeros to the end.
        const std::int64_t offset = c.capacity < c.slotTotal && c.expectedAddIndex >= 1
                                        ? std::min({c.slotTotal, c.addIndex + 1, std::int64_t(2000)}) - 432
                                        : 0;
        for (std::int64_t i = 0; i < e.hgSampleSlotsAllocated; ++i) {
            const SampleRecord zero{0, 0, 0};
            ASSERT_TRUE(
                sameRecord(e.hgDownSampleBuffer[i], i < c.downRecords ? historyRecord(1, offset + i, false) : zero))
                << i;
            ASSERT_TRUE(sameRecord(e.hgUpSampleBuffer[i], i < c.upRecords ? historyRecord(1, offset + i, true) : zero))
                << i;
        }
    }
}

TEST_F(NetworkHistoryFileTest, EveryProblemFailsTheWholeLoadWithAMessage)
{
    // The unchanged root loads, as the final check confirms, so each failure below comes from the
    // one changed key.
    const pl::Dict good = rootWith(10, 4, payload(10, 1, false), payload(10, 1, true));
    auto changed = [&good](const std::function<void(pl::Dict&)>& change) {
        pl::Dict root = good;
        change(root);
        return root;
    };
    auto entry = [](pl::Dict& root) -> pl::Dict& { return *root["masterNIClookup"].asDict()->at("eth0").asDict(); };
    // A second, good interface first in the table: a bad one after it must still fail everything.
    auto withGoodFirst = [&](pl::Dict root) {
        (*root["masterNIClookup"].asDict())["a-first"] = good.at("masterNIClookup").asDict()->at("eth0");
        return root;
    };
    struct Case {
        const char* name;
        pl::Dict root;
        const char* message;
        bool onlyWithData = false;  // a configuration-only load accepts it
    };
    // Reals in integer keys must be finite and within the key's range: 1e30 and NaN fail, and 1e12
    // exceeds a 32-bit key. Unit index 8 is outside the tables whether it is given as an integer
    // or a real, and 1 << 63 exceeds the signed 64-bit range.
    const Case cases[] = {
        {"other format tag", changed([](pl::Dict& r) { r["vantorelVersion"] = "VRLog_3"; }),
         "\"VRLog_3\" is not \"VRLog_4\""},
        {"no format tag", changed([](pl::Dict& r) { r.erase("vantorelVersion"); }), "no format tag"},
        {"format tag not a string", changed([](pl::Dict& r) { r["vantorelVersion"] = 4; }), "not a string"},
        {"no interface table", changed([](pl::Dict& r) { r.erase("masterNIClookup"); }), "no interface table", true},
        {"table not a dictionary", changed([](pl::Dict& r) { r["masterNIClookup"] = pl::Array{}; }),
         "not a dictionary"},
        {"entry not a dictionary", changed([](pl::Dict& r) { (*r["masterNIClookup"].asDict())["eth0"] = "x"; }),
         "interface \"eth0\": the entry is not a dictionary"},
        {"slot count a string", withGoodFirst(changed([&](pl::Dict& r) { entry(r)["hgSampleSlotsAllocated"] = "10"; })),
         "\"hgSampleSlotsAllocated\" is not an integer"},
        {"add index a real beyond any integer", changed([&](pl::Dict& r) { entry(r)["hgSampleAddIndex"] = 1e30; }),
         "\"hgSampleAddIndex\" is out of range"},
        {"add index a real that is no number",
         changed([&](pl::Dict& r) { entry(r)["hgSampleAddIndex"] = std::numeric_limits<double>::quiet_NaN(); }),
         "\"hgSampleAddIndex\" is out of range"},
        {"32-bit key a real out of its range",
         changed([&](pl::Dict& r) { entry(r)["samplesSinceDataDetected"] = 1e12; }), "out of range"},
        {"unit index a real out of the tables", changed([&](pl::Dict& r) { entry(r)["currentUpUnitIndex"] = 8.0; }),
         "not a unit index"},
        {"negative slot count", changed([&](pl::Dict& r) { entry(r)["hgSampleSlotsAllocated"] = -1; }), "negative"},
        {"add index below -1", changed([&](pl::Dict& r) { entry(r)["hgSampleAddIndex"] = -2; }), "below -1"},
        {"slot count above the signed range",
         changed([&](pl::Dict& r) { entry(r)["hgSampleSlotsAllocated"] = std::uint64_t{1} << 63; }), "out of range"},
        {"unit index out of the tables", changed([&](pl::Dict& r) { entry(r)["currentDownUnitIndex"] = 8; }),
         "not a unit index"},
        {"32-bit key out of range",
         changed([&](pl::Dict& r) { entry(r)["samplesSinceDataDetected"] = std::int64_t{1} << 40; }), "out of range"},
        {"real key a string", changed([&](pl::Dict& r) { entry(r)["durationDisplayedOnHG"] = "5"; }), "not a number"},
        {"name not a string", changed([&](pl::Dict& r) { entry(r)["localName"] = 1; }),
         "\"localName\" is not a string"},
        {"router key not a string", changed([&](pl::Dict& r) { entry(r)["ip_Interface"] = pl::Dict{}; }),
         "\"ip_Interface\""},
        {"buffer not data", withGoodFirst(changed([&](pl::Dict& r) { entry(r)["hgUpSampleBufferData"] = "AAAA"; })),
         "\"hgUpSampleBufferData\" is not data"},
        {"events not an array", changed([](pl::Dict& r) { r["networkOutageLogEvents"] = pl::Dict{}; }), "not an array"},
        {"event not a dictionary", changed([](pl::Dict& r) { r["networkOutageLogEvents"] = pl::Array{1}; }),
         "other than a dictionary"},
        {"monitor list not an array", changed([](pl::Dict& r) { r["URLMonitorSessionFilenames"] = "x"; }),
         "not an array"},
        {"monitor name not a string", changed([](pl::Dict& r) { r["URLMonitorSessionFilenames"] = pl::Array{2}; }),
         "other than a string"},
    };
    for (const Case& c : cases) {
        for (bool includeData : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (includeData ? " with data" : " without data"));
            NetworkHistoryLoadOptions o = options();
            o.includeData = includeData;
            const NetworkHistoryLoadResult loaded = networkHistoryFromDict(c.root, o);
            // A missing interface table is the only problem that a configuration-only load
            // accepts. Every other case must fail both ways, with an error containing the expected
            // message.
            if (!includeData && c.onlyWithData) {
                EXPECT_TRUE(loaded) << loaded.error;
                continue;
            }
            EXPECT_FALSE(loaded);
            EXPECT_THAT(loaded.error, HasSubstr(c.message));
        }
    }
    EXPECT_TRUE(networkHistoryFromDict(good, options()));
}

// What other writers produce: every number a real, and a configuration saved without history.
TEST_F(NetworkHistoryFileTest, FilesWrittenElsewhereAreReadAsFarAsTheyMakeSense)
{
    // Other writers may store every number as a real. The load takes whole parts: 2.9 becomes 2
    // and -0.5 becomes 0.
    pl::Dict root = rootWith(10, 4, payload(10, 1, false), payload(10, 1, true));
    pl::Dict& entry = *root["masterNIClookup"].asDict()->at("eth0").asDict();
    entry["hgSampleSlotsAllocated"] = 10.0;
    entry["hgSampleAddIndex"] = 4.0;
    entry["menuTag"] = 3.0;
    entry["samplesSinceDataDetected"] = 2.9;  // the whole part, as an integer read of a number
    entry["currentDownUnitIndex"] = 1.0;
    entry["realtimeGraphPeakIndex"] = -0.5;
    entry.erase("durationDisplayedOnHG");  // missing numbers read as 0
    root["URLMonitorSessionFilenames"] =
        pl::Array{"file:///home/user/Vantorel%20Sessions/URL%20Monitor%20Session%201.vrms"};

    NetworkHistoryLoadResult loaded = networkHistoryFromDict(root, options());
    ASSERT_TRUE(loaded) << loaded.error;
    const InterfaceEntry& e = loaded.contents->masterNIClookup.at(0).second;
    EXPECT_EQ(e.hgSampleSlotsAllocated, 10);
    EXPECT_EQ(e.hgSampleAddIndex, 4);
    EXPECT_EQ(e.menuTag, 3);
    EXPECT_EQ(e.samplesSinceDataDetected, 2);
    EXPECT_EQ(e.currentDownUnitIndex, 1);
    EXPECT_EQ(e.realtimeGraphPeakIndex, 0);
    EXPECT_DOUBLE_EQ(e.durationDisplayedOnHG, 0.0);
    EXPECT_TRUE(sameRecord(e.hgUpSampleBuffer[4], historyRecord(1, 4, true)));

    // Without "masterNIClookup" a configuration-only load still names the URL Monitors.
    root.erase("masterNIClookup");
    NetworkHistoryLoadOptions withoutData = options();
    withoutData.includeData = false;
    loaded = networkHistoryFromDict(root, withoutData);
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_TRUE(loaded.contents->masterNIClookup.empty());
    EXPECT_THAT(loaded.contents->URLMonitorSessionFilenames,
                ElementsAre("file:///home/user/Vantorel%20Sessions/URL%20Monitor%20Session%201.vrms"));
}

TEST_F(NetworkHistoryFileTest, ALoadThatCannotGetItsMemoryFailsInsteadOfFreeingHistory)
{
    NetworkHistoryLoadOptions o = options();
    int allocations = 0;
    // eth0's two buffers and eth1's first buffer are allocated. eth1's second allocation returns
    // null, and the whole load fails instead of dropping history to make room.
    o.callocFunction = [&allocations](std::size_t count, std::size_t size) -> void* {
        return ++allocations > 3 ? nullptr : std::calloc(count, size);
    };
    pl::Dict root = rootWith(10, 4, payload(10, 1, false), payload(10, 1, true));
    (*root["masterNIClookup"].asDict())["eth1"] = root["masterNIClookup"].asDict()->at("eth0");
    const NetworkHistoryLoadResult loaded = networkHistoryFromDict(root, o);
    EXPECT_FALSE(loaded);
    EXPECT_THAT(loaded.error, HasSubstr("interface \"eth1\": out of memory"));
}

TEST_F(NetworkHistoryFileTest, LoadedInterfacesReplaceTheCurrentOnesWithoutStaleMenuTags)
{
    // Two samples with traffic give en0 a status menu item and a selected tag.
    sample("en0", 4000, 2000);
    sample("en0", 4000, 2000);
    ASSERT_NE(monitor->selectedNICTag, 0);
    ASSERT_EQ(monitor->statusMenu().items().size(), 1u);
    const std::int64_t oldTag = monitor->selectedNICTag;

    std::vector<std::pair<std::string, InterfaceEntry>> loaded;
    InterfaceEntry wlan = makeHistoryEntry("Wi-Fi", 100, 50, 1);
    wlan.menuTag = oldTag;  // the tag it had in the session that saved it
    loaded.emplace_back("wlan0", std::move(wlan));
    // Loading replaces the whole table, removes the menu items, resets the selected tag to 0, and
    // clears the loaded entry's saved tag so it cannot match a new item.
    replaceInterfacesWithLoadedHistory(*monitor, std::move(loaded));

    EXPECT_EQ(monitor->masterNIClookup.size(), 1u);
    EXPECT_TRUE(monitor->statusMenu().items().empty());
    EXPECT_EQ(monitor->selectedNICTag, 0);
    EXPECT_EQ(entry("wlan0").menuTag, 0);
    EXPECT_TRUE(monitor->historyGraph().recalculateHistoryGraphDrawBuffer);

    // Nothing is chosen, so the loaded interface, without a menu item yet, is the displayed one.
    const double viewed = entry("wlan0").durationDisplayedOnHG;
    // A sample adds 2 seconds of viewing time to the displayed interface even without traffic.
    sample("wlan0", 0, 0);
    EXPECT_DOUBLE_EQ(entry("wlan0").durationDisplayedOnHG, viewed + 2.0);
    // Its next sample with traffic appends after the loaded records and gives it a menu item.
    sample("wlan0", 4000, 2000);
    // The add index moves from the loaded 49 to 50.
    EXPECT_EQ(entry("wlan0").hgSampleAddIndex, 50);
    EXPECT_NE(entry("wlan0").menuTag, 0);
}

TEST_F(NetworkHistoryFileTest, FileURLsRoundTripEveryCharacter)
{
    // Spaces, '#', '%', '?' and non-ASCII characters must all be encoded in the URL so that the
    // path comes back unchanged.
    const std::filesystem::path p = "/home/ünï cödé/Vantorel Sessions/URL Monitor #1 %20?.vrms";
    const std::string url = fileURLStringForPath(p);
    EXPECT_EQ(url.rfind("file:///home/", 0), 0u);
    EXPECT_EQ(url.find(' '), std::string::npos);
    EXPECT_EQ(pathForFileURLString(url), std::optional<std::filesystem::path>(p));
    // "localhost" is accepted as the host and "%20" decodes to a space.
    EXPECT_EQ(pathForFileURLString("file://localhost/tmp/a%20b"), std::optional<std::filesystem::path>("/tmp/a b"));
    // Other schemes, a named host, a truncated escape and an encoded NUL are all rejected.
    EXPECT_FALSE(pathForFileURLString("http://example.com/a"));
    EXPECT_FALSE(pathForFileURLString("file://tmp/a"));
    EXPECT_FALSE(pathForFileURLString("file:///a%2"));
    EXPECT_FALSE(pathForFileURLString("file:///a%00b"));
}

}  // namespace
}  // namespace vantorel
