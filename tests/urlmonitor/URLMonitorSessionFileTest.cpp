// The session file: every key survives a write and a read, bad files load nothing with a reason,
// and damaged copies of a real file either load whole and well-typed or fail.
#include "urlmonitor/URLMonitorSessionFile.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <set>

#include "plist/XmlPlist.h"
#include "support/Fakes.h"
#include "urlmonitor/SessionFileSamples.h"

namespace vantorel {
namespace {

// Reads the whole file as raw bytes in binary mode, so later cuts and byte swaps land on the exact
// offsets the writer produced.
std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the bytes as given and truncates any earlier content, so loops that reuse one path only
// ever read their own case; the temporary stream closes at the end of the statement, before the
// next read.
void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each test gets a fresh temporary folder and its own copy of the shared samples, which it may
// change before writing.
class URLMonitorSessionFileTest : public ::testing::Test {
protected:
    std::filesystem::path writeGoodFile()
    {
        const auto path = folder.path() / "URL Monitor Session 1.vrms";
        std::string error;
        // EXPECT rather than ASSERT: a failed write is reported, but the path is still returned
        // and the caller fails later when it reads.
        EXPECT_TRUE(writeURLMonitorSessionFile(path, test::sessionSave(samples), &error)) << error;
        return path;
    }

    test::TemporaryFolder folder;
    pl::Array samples = test::sessionSamples();
};

TEST_F(URLMonitorSessionFileTest, EveryKeySurvivesWriteAndRead)
{
    // The graph's mark on a sample is never saved.
    (*samples[0].asDict())[samplekey::samplePlotRect] = pl::Value("{{1, 2}, {3, 4}}");
    // The samples are written with the plot rect added, yet the loaded results are compared below
    // with a fresh sessionSamples(), so that key must be dropped between saving and loading.
    const auto path = writeGoodFile();

    // Reads the raw plist, bypassing the session reader, to check that the root holds the
    // configuration's keys plus exactly the seven session keys, with nothing missing and nothing
    // extra.
    pl::ReadResult raw = pl::readXmlFile(path);
    ASSERT_TRUE(raw) << raw.error;
    std::set<std::string> rootKeys;
    for (const auto& [key, value] : *raw.value->asDict()) rootKeys.insert(key);
    std::set<std::string> expectedKeys;
    for (const auto& [key, value] : monitorConfigToDict(test::sessionConfig())) expectedKeys.insert(key);
    expectedKeys.insert({"sessionWasActiveWhenLastSaved", "testResultsArray", "activityLogText", "websiteOutageLogText",
                         "longestResponseTime", "graphYTimeSeconds", "peakRequestBytesPerSecond"});
    EXPECT_EQ(rootKeys, expectedKeys);
    // The running flag and the format key are stored as the string "1", not as a boolean or an
    // integer.
    EXPECT_EQ(*raw.value->find("sessionWasActiveWhenLastSaved"), pl::Value("1"));
    EXPECT_EQ(*raw.value->find("vantorelVersion"), pl::Value("1"));

    // The same file is then read through the session reader, which must return every value it was
    // given.
    URLMonitorSessionLoadResult loaded = readURLMonitorSessionFile(path);
    ASSERT_TRUE(loaded) << loaded.error;
    const URLMonitorSession& session = *loaded.session;
    EXPECT_EQ(session.configuration, monitorConfigToDict(test::sessionConfig()));
    EXPECT_TRUE(session.sessionWasActiveWhenLastSaved);
    EXPECT_EQ(session.testResults, test::sessionSamples());
    EXPECT_EQ(session.activityLogText, "Activity, newest first\n");
    EXPECT_EQ(session.websiteOutageLogText, "May 09 6:13:20 AM  Device Outage Log Started\n");
    EXPECT_EQ(session.longestResponseTime, 6.5);
    EXPECT_EQ(session.graphYTimeSeconds, 8.45);
    EXPECT_EQ(session.peakRequestBytesPerSecond, 250000.0);
}

// A session whose configuration names mobile alert targets holds their push tokens.
TEST_F(URLMonitorSessionFileTest, OnlyItsOwnerMayReadASessionHoldingPushTokens)
{
    // Each call rewrites the same path, so the permissions checked are those the latest save set;
    // mobileAlertTargets is added only when the list is non-empty, and masking with perms::mask
    // keeps only the permission bits.
    const auto permissionsAfterSaving = [&](pl::Array targets) {
        URLMonitorSessionSave save = test::sessionSave(samples);
        if (!targets.empty()) save.configuration[configkey::mobileAlertTargets] = pl::Value(std::move(targets));
        const auto path = folder.path() / "session.vrms";
        EXPECT_TRUE(writeURLMonitorSessionFile(path, save));
        return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
    };
    using std::filesystem::perms;
    // The expected 0644 mode assumes the process umask leaves group and others their read bits.
    EXPECT_EQ(permissionsAfterSaving({}), perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    const pl::Array phone{pl::Value(pl::Dict{{"name", pl::Value("Phone")}, {"token", pl::Value("tok:1")}})};
    // Once a target with a token is saved, group and others lose read access and only the owner
    // can read or write.
    EXPECT_EQ(permissionsAfterSaving(phone), perms::owner_read | perms::owner_write);
    // Saving it again without targets (they were removed) opens it again.
    EXPECT_EQ(permissionsAfterSaving({}), perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

TEST_F(URLMonitorSessionFileTest, OlderAndForeignFormsAreReadAsFarAsTheyMakeSense)
{
    // A form this writer does not produce: the format key is the integer 7, and the date and
    // figure are integers.
    pl::Dict root{{"vantorelVersion", 7},
                  {"testResultsArray", pl::Array{pl::Dict{{"requestStartDate", 800000000},
                                                          {"samplePlotRect", "{{0, 0}, {1, 1}}"},
                                                          {"laterKey", pl::Array{}}}}},
                  {"longestResponseTime", 3}};
    // Built straight from a dictionary, so no file or parser is involved.
    URLMonitorSessionLoadResult loaded = urlMonitorSessionFromDict(root);
    ASSERT_TRUE(loaded) << loaded.error;
    const pl::Dict& sample = *loaded.session->testResults.at(0).asDict();
    // The integer date comes back as the real 800000000.0, the plot rect is dropped, the unknown
    // laterKey is kept as it was, and session keys that are absent load as false or empty.
    EXPECT_EQ(sample.at("requestStartDate"), pl::Value(800000000.0));
    EXPECT_FALSE(sample.contains("samplePlotRect"));
    EXPECT_EQ(sample.at("laterKey"), pl::Value(pl::Array{}));
    EXPECT_EQ(loaded.session->longestResponseTime, 3.0);
    EXPECT_FALSE(loaded.session->sessionWasActiveWhenLastSaved);
    EXPECT_FALSE(loaded.session->activityLogText);
    EXPECT_FALSE(loaded.session->graphYTimeSeconds);
}

TEST_F(URLMonitorSessionFileTest, BadFilesLoadNothingAndSayWhy)
{
    const std::string good = readBytes(writeGoodFile());
    // Wraps one sample in a minimal root that holds only the format key, so the sample is the only
    // thing wrong in the file.
    auto withSample = [](pl::Dict sample) {
        return pl::toXmlString(pl::Dict{{"vantorelVersion", "1"}, {"testResultsArray", pl::Array{std::move(sample)}}});
    };
    // errorPart is a fragment the reason must contain, such as the offending key or "sample 1" for
    // the first element of the samples array.
    const struct {
        const char* name;
        std::string bytes;
        const char* errorPart;
    } cases[] = {
        {"empty file", "", "not a property list"},
        {"plain text", "URL,Good Response\nhttp://a.test/,YES\n", "not a property list"},
        {"root is an array", pl::toXmlString(pl::Array{pl::Value("vantorelVersion")}), "root"},
        {"no format key", pl::toXmlString(pl::Dict{{"primaryURL", "http://a.test/"}}), "vantorelVersion"},
        {"samples not an array", pl::toXmlString(pl::Dict{{"vantorelVersion", "1"}, {"testResultsArray", "x"}}),
         "testResultsArray"},
        {"sample not a dictionary",
         pl::toXmlString(pl::Dict{{"vantorelVersion", "1"}, {"testResultsArray", pl::Array{pl::Value("x")}}}),
         "sample 1"},
        {"date as text", withSample({{"requestStartDate", "800000000"}}), "requestStartDate"},
        {"date as a date element", withSample({{"dataEndDate", Date(800000000.0)}}), "dataEndDate"},
        {"URL as a number", withSample({{"URL", 5}}), "\"URL\""},
        {"failure mark as a boolean", withSample({{"urlFailure", true}}), "urlFailure"},
        {"log as a number", pl::toXmlString(pl::Dict{{"vantorelVersion", "1"}, {"activityLogText", 1}}),
         "activityLogText"},
        {"figure as text", pl::toXmlString(pl::Dict{{"vantorelVersion", "1"}, {"graphYTimeSeconds", "8"}}),
         "graphYTimeSeconds"},
        {"running flag as a list",
         pl::toXmlString(pl::Dict{{"vantorelVersion", "1"}, {"sessionWasActiveWhenLastSaved", pl::Array{}}}),
         "sessionWasActiveWhenLastSaved"},
        {"cut in the samples", good.substr(0, good.find("<key>testResultsArray</key>") + 200), "not a property list"},
        {"cut before the end", good.substr(0, good.size() - 10), "not a property list"},
    };
    // Every case writes to the same path; writeBytes truncates it first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.path() / "bad.vrms";
        writeBytes(path, c.bytes);
        URLMonitorSessionLoadResult loaded = readURLMonitorSessionFile(path);
        EXPECT_FALSE(loaded);
        EXPECT_NE(loaded.error.find(c.errorPart), std::string::npos) << loaded.error;
    }
}

// Damages a document the ways files get damaged: cut short, bytes changed, pieces lost or
// repeated, one element's type swapped, a key renamed.
std::string mutate(std::string text, std::mt19937& random)
{
    // Returns a uniform index in [0, bound); a bound of 0 returns 0 instead of building the range
    // (0, bound - 1). For example, pick(6) gives 0 to 5, and 5 falls to the key rename.
    auto pick = [&random](std::size_t bound) {
        return bound == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    // Collects the offset of every "<name>" opening tag and picks one at random, or returns npos
    // when the tag does not occur.
    auto element = [&](const std::string& name) {
        std::vector<std::size_t> starts;
        for (auto at = text.find("<" + name + ">"); at != std::string::npos; at = text.find("<" + name + ">", at + 1))
            starts.push_back(at);
        return starts.empty() ? std::string::npos : starts[pick(starts.size())];
    };
    switch (pick(6)) {
    // pick(size) is below size, so a non-empty text always loses at least its last byte.
    case 0: text.resize(pick(text.size())); break;
    case 1:
        // Overwrites 1 to 4 random positions with any of the 256 byte values.
        for (std::size_t n = 1 + pick(4); n > 0; --n) text[pick(text.size())] = static_cast<char>(pick(256));
        break;
    // erase clamps the count at the end of the text, so a cut near the end simply removes the
    // tail.
    case 2: text.erase(pick(text.size()), 1 + pick(200)); break;
    // Copies up to 300 bytes from one offset and inserts them at another; substr clamps the length
    // at the end of the text.
    case 3: text.insert(pick(text.size()), text.substr(pick(text.size()), 1 + pick(300))); break;
    case 4: {
        static const char* kNames[] = {"string", "real", "integer", "date", "key"};
        const std::string from = kNames[pick(std::size(kNames))], to = kNames[pick(std::size(kNames))];
        const std::size_t open = element(from);
        if (open == std::string::npos) break;
        const std::size_t close = text.find("</" + from + ">", open);
        // The closing tag, which lies after open, is replaced first so that open stays valid when
        // the two names differ in length. from.size() + 3 spans "</" and ">"; for example,
        // "</real>" (7 bytes) becomes "</string>".
        text.replace(close, from.size() + 3, "</" + to + ">");
        text.replace(open, from.size() + 2, "<" + to + ">");
        break;
    }
    default: {
        static const char* kKeys[] = {"vantorelVersion",  "requestStartDate", "URL",
                                      "testResultsArray", "dataEndDate",      "x"};
        const std::size_t open = element("key");
        if (open == std::string::npos) break;
        const std::size_t end = text.find("</key>", open);
        // open + 5 skips "<key>", and the replaced span runs up to "</key>"; "x" gives a key that
        // no reader knows.
        text.replace(open + 5, end - open - 5, kKeys[pick(std::size(kKeys))]);
        break;
    }
    }
    return text;
}

TEST_F(URLMonitorSessionFileTest, DamagedCopiesLoadWellTypedOrFailWithAReason)
{
    const std::string good = readBytes(writeGoodFile());
    // A fixed seed makes each round's damage repeatable, and SCOPED_TRACE names the round that
    // fails.
    std::mt19937 random(20240509);
    int loadedCount = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const auto path = folder.path() / "damaged.vrms";
        writeBytes(path, mutate(good, random));
        URLMonitorSessionLoadResult loaded = readURLMonitorSessionFile(path);
        if (!loaded) {
            // A file that does not load must still give a reason.
            EXPECT_FALSE(loaded.error.empty());
            continue;
        }
        ++loadedCount;
        // A session that loads must still hold the format key in its configuration.
        EXPECT_TRUE(loaded.session->configuration.contains("vantorelVersion"));
        for (const pl::Value& sample : loaded.session->testResults) {
            ASSERT_TRUE(sample.isDict());
            for (const char* key : {"requestStartDate", "headerEndDate", "dataEndDate"}) {
                if (const pl::Value* date = sample.find(key)) {
                    EXPECT_TRUE(date->isReal()) << key;
                }
            }
            for (const char* key : {"URL", "urlFailure", "dataSize", "bytesPerSecond", "testProtocolType"}) {
                if (const pl::Value* text = sample.find(key)) {
                    EXPECT_TRUE(text->isString()) << key;
                }
            }
            EXPECT_EQ(sample.find("samplePlotRect"), nullptr);
        }
    }
    // Both outcomes occur, so the table of damage reaches past the parser.
    EXPECT_GT(loadedCount, 0);
    // An upper bound below 400 proves that some damage is actually rejected.
    EXPECT_LT(loadedCount, 400);
}

}  // namespace
}  // namespace vantorel
