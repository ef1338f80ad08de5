// A few hundred damaged copies of a real session file go through the loader: each one loads or
// fails as a whole, never crashes, and never leaves the current history half replaced.
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sstream>

#include "app/HistorySessionFixture.h"
#include "plist/XmlPlist.h"

namespace vantorel {
namespace {

std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    // Truncates the file so that a shorter mutation leaves no tail of the previous round's bytes
    // behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Damages a document the ways files get damaged: cut short, bytes changed, pieces lost or
// repeated, one element's type swapped, numbers made extreme, base64 spoiled.
class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    // Applies exactly one of eight damages, picked uniformly, to a copy of the text. Cases 4 to 7
    // do nothing when the document has no matching element, so some rounds feed the loader
    // unchanged bytes.
    std::string mutate(std::string text)
    {
        switch (pick(8)) {
        case 0:  // truncated
            // pick returns less than the size, so the cut always removes at least the last byte;
            // an empty text stays empty.
            text.resize(pick(text.size()));
            break;
        case 1:  // a few bytes changed
            // Overwrites one to four bytes with any value from 0 to 255; the same position may be
            // hit twice.
            for (std::size_t n = 1 + pick(4); n > 0; --n) text[pick(text.size())] = static_cast<char>(pick(256));
            break;
        case 2: {  // a piece lost
            const std::size_t at = pick(text.size());
            // erase clips the count at the end of the text, so a cut near the end simply shortens
            // the text.
            text.erase(at, 1 + pick(200));
            break;
        }
        case 3: {  // a piece repeated
            const std::size_t at = pick(text.size());
            // The copied piece, up to 300 bytes, comes from anywhere in the text, and substr clips
            // it at the end.
            text.insert(at, text.substr(pick(text.size()), 1 + pick(300)));
            break;
        }
        case 4:  // one element's type swapped, tags kept balanced
            swapElementType(text);
            break;
        case 5:  // an extreme number
            replaceElementText(text, "integer",
                               {"-2", "-9223372036854775808", "18446744073709551615", "99999999999", "8",
                                "0x7fffffffffffffff", "1e3", ""});
            break;
        case 6:  // a spoiled base64 line
            replaceInsideData(text);
            break;
        default:  // a key renamed
            replaceElementText(text, "key",
                               {"hgSampleSlotsAllocated", "hgSampleAddIndex", "vantorelVersion", "hgUpSampleBufferData",
                                "localName", "masterNIClookup", "x"});
            break;
        }
        return text;
    }

private:
    std::size_t pick(std::size_t bound)
    {
        // Returns a uniform value from 0 to bound - 1; a bound of 0 yields 0, so callers need no
        // empty-text check.
        return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
    }

    // Start of a random "<name>" element, or npos.
    std::size_t findElement(const std::string& text, const std::string& name)
    {
        // Collects every start of the exact opening tag; a tag with attributes or in self-closing
        // form is not matched.
        std::vector<std::size_t> starts;
        for (std::size_t at = text.find("<" + name + ">"); at != std::string::npos;
             at = text.find("<" + name + ">", at + 1))
            starts.push_back(at);
        return starts.empty() ? std::string::npos : starts[pick(starts.size())];
    }

    void swapElementType(std::string& text)
    {
        static const char* kNames[] = {"integer", "real", "string", "data", "key", "date"};
        // from and to may name the same element, which leaves the text unchanged.
        const std::string from = kNames[pick(std::size(kNames))];
        const std::string to = kNames[pick(std::size(kNames))];
        const std::size_t open = findElement(text, from);
        if (open == std::string::npos) return;
        const std::size_t close = text.find("</" + from + ">", open);
        if (close == std::string::npos) return;
        // The closing tag is rewritten first because it lies after the opening tag; changing the
        // opening tag's length first would shift the closing tag's position.
        text.replace(close, from.size() + 3, "</" + to + ">");
        text.replace(open, from.size() + 2, "<" + to + ">");
    }

    void replaceElementText(std::string& text, const std::string& name, const std::vector<std::string>& choices)
    {
        const std::size_t open = findElement(text, name);
        if (open == std::string::npos) return;
        // begin lies just past "<name>", that is, the name length plus the two angle brackets.
        const std::size_t begin = open + name.size() + 2;
        const std::size_t end = text.find("</" + name + ">", begin);
        if (end == std::string::npos) return;
        // For example, "<integer>120</integer>" becomes "<integer>-2</integer>"; the empty choice
        // leaves an empty element.
        text.replace(begin, end - begin, choices[pick(choices.size())]);
    }

    void replaceInsideData(std::string& text)
    {
        const std::size_t open = findElement(text, "data");
        if (open == std::string::npos) return;
        const std::size_t end = text.find("</data>", open);
        // The insertion point falls inside the data element's text, after the six characters of
        // "<data>".
        const std::size_t at = open + 6 + pick(end - open - 6);
        static const char kSpoilers[] = {'!', '=', '*', '\0', 'A', '\n'};
        // Inserts one to three copies of a single spoiler character, which may be a NUL byte or a
        // newline.
        text.insert(at, 1 + pick(3), kSpoilers[pick(sizeof kSpoilers)]);
    }

    std::mt19937 random_;
};

class NetworkHistoryMutationTest : public test::HistorySessionFixture {
protected:
    // The current session every load starts from.
    void makeCurrentHistory()
    {
        // Clearing first makes the current history exactly one interface, whatever an earlier load
        // left behind.
        monitor->masterNIClookup.clear();
        addInterface("current0", 64, 30, 9);
        host.events = pl::Array{pl::Dict{{"logEntryType", 2}}};
    }

    // What must not change when a load fails.
    std::string snapshot()
    {
        std::ostringstream out;
        for (const auto& [key, entry] : monitor->masterNIClookup) {
            // The buffer data pointers are part of the snapshot, so a failed load that reallocated
            // buffers changes the snapshot even when the contents are equal.
            out << key << ' ' << entry.hgSampleSlotsAllocated << ' ' << entry.hgSampleAddIndex << ' '
                << entry.hgDownSampleBuffer.data() << ' ' << entry.hgUpSampleBuffer.data() << ';';
        }
        // Events are compared as XML text; the count of reopened URL Monitor sessions shows
        // whether the load reopened any.
        out << pl::toXmlString(pl::Value(host.events)) << host.reopened.size();
        return out.str();
    }

    // What every loaded history must hold, whatever the file said.
    void expectConsistent()
    {
        for (const auto& [key, entry] : monitor->masterNIClookup) {
            SCOPED_TRACE(key);
            ASSERT_TRUE(entry.hasBuffers());
            EXPECT_EQ(entry.hgDownSampleBuffer.slotCount(), entry.hgSampleSlotsAllocated);
            EXPECT_EQ(entry.hgUpSampleBuffer.slotCount(), entry.hgSampleSlotsAllocated);
            // A loaded slot count may not exceed the larger of the sample limit and the buffer
            // increment size.
            EXPECT_LE(entry.hgSampleSlotsAllocated, std::max(monitor->parameters.maxHistoryGraphSamples,
                                                             monitor->parameters.hgSampleBufferIncrementSize));
            // An add index of -1 passes; any other index must fall inside the buffers.
            EXPECT_GE(entry.hgSampleAddIndex, -1);
            EXPECT_LT(entry.hgSampleAddIndex, entry.hgSampleSlotsAllocated);
            for (std::int32_t unit :
                 {entry.metricMagnitudeUnitIndex, entry.currentDownUnitIndex, entry.currentUpUnitIndex,
                  entry.currentLargerUnitIndex, entry.realtimeMetricMagnitudeUnitIndex}) {
                // Every unit index must stay within 0 to 7, whatever the file held.
                EXPECT_GE(unit, 0);
                EXPECT_LE(unit, 7);
            }
        }
    }
};

TEST_F(NetworkHistoryMutationTest, DamagedFilesLoadWholeOrNotAtAll)
{
    // A real file: two interfaces (one a router interface), events, a URL Monitor.
    monitor->parameters.maxHistoryGraphSamples = 200;
    addInterface("eth0", 120, 100, 1);
    // Using the key as ip_Interface gives the saved file a router interface entry.
    addInterface("192.168.1.1#3", 80, 80, 2, 20.0).ip_Interface = "192.168.1.1#3";
    host.events = pl::Array{pl::Dict{{"logEntryType", 1}, {"eventDate", Date(800'000'000.0)}},
                            pl::Dict{{"logEntryType", 6}, {"text", "ended & <ok>"}}};
    host.monitorNames = {"URL Monitor Session 1.vrms"};
    session->autosaveDirectoryURL = env.folder.path();
    const auto original = env.folder.path() / "original.vrnh";
    ASSERT_TRUE(session->saveNetworkLogWithFileURL(original));
    const std::string bytes = readBytes(original);
    ASSERT_GT(bytes.size(), 5000u);
    monitor->parameters.maxHistoryGraphSamples = 100;  // loads also cut the 120-slot buffers

    const auto damaged = env.folder.path() / "damaged.vrnh";
    int loaded = 0, failed = 0;
    // A fixed seed makes the 400 damaged files the same on every run, so a failing round can be
    // reproduced by its number.
    Mutator mutator(20240611);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string mutated = mutator.mutate(bytes);
        writeBytes(damaged, mutated);
        // Every round starts from the same single-interface history, so each before-snapshot is
        // comparable.
        makeCurrentHistory();
        host.clearRecords();
        // events is set again here because clearRecords has just emptied it.
        host.events = pl::Array{pl::Dict{{"logEntryType", 2}}};
        const std::string before = snapshot();
        // Every fourth round loads without data: rounds 3, 7, 11 and so on.
        const bool includeData = round % 4 != 3;

        if (session->loadNetworkLogFromFile(damaged, includeData)) {
            ++loaded;
            expectConsistent();
        } else {
            ++failed;
            // A failed load must leave the snapshot identical, buffer pointers included, and must
            // report the failure in a status line.
            ASSERT_EQ(snapshot(), before);
            ASSERT_FALSE(host.statusLines.empty());
            EXPECT_NE(host.statusLines.back().find("could not be loaded"), std::string::npos);
        }
        // An ASSERT failing inside expectConsistent returns only from that helper, so this check
        // is what stops the loop.
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Both outcomes occur: the mutations are neither all harmless nor all fatal.
    EXPECT_GT(loaded, 20);
    EXPECT_GT(failed, 100);
    // Stores both counts in the test's output so the split between outcomes can be inspected.
    RecordProperty("loaded", loaded);
    RecordProperty("failed", failed);
}

}  // namespace
}  // namespace vantorel
