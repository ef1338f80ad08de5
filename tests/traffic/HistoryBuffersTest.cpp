/*
 * Tests the traffic history helpers. One is a binary search over records sorted by start, which
 * can return the first record at or after a target or the last one at or before it. Another is a
 * peak scan that maps a range of records onto a range of output slots, one peak per time bin. The
 * rest cover the graph's visible window, the split of a long draw into per-task ranges, and the
 * count of records present in a buffer.
 */
#include "traffic/HistoryBuffers.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace vantorel {
namespace {

// Records abut: record i starts at firstStart + i·spacing and ends where the next begins. valueOf
// gives each one its value, 1.0 by default.
std::vector<SampleRecord> evenlySpaced(
    std::int64_t count, double firstStart, double spacing,
    double (*valueOf)(std::int64_t) = [](std::int64_t) { return 1.0; })
{
    std::vector<SampleRecord> records;
    for (std::int64_t i = 0; i < count; ++i) {
        const double start = firstStart + spacing * static_cast<double>(i);
        records.push_back({start, start + spacing, valueOf(i)});
    }
    return records;
}

TEST(BinarySearchTest, EndsExactHitsAndGapsInATenRecordBuffer)
{
    // Starts run 100, 110, …, 190, and the search takes the last index, 9, not the count.
    const auto records = evenlySpaced(10, 100.0, 10.0);
    struct Case {
        double target;
        std::int64_t up, down;
    };
    // Bias up gives the first record starting at or after the target, or 10 (past the end) when
    // none does. Bias down gives the last record starting at or before it, or 0 when the target
    // precedes all. For example, 135 gives 4 (start 140) up and 3 (start 130) down.
    const Case cases[] = {
        {50.0, 0, 0},  {100.0, 0, 0}, {101.0, 1, 0},  {135.0, 4, 3}, {150.0, 5, 5},
        {189.9, 9, 8}, {190.0, 9, 9}, {195.0, 10, 9}, {1e9, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(binSearchSampleBuffer(records.data(), 9, c.target, true), c.up);
        EXPECT_EQ(binSearchSampleBuffer(records.data(), 9, c.target, false), c.down);
    }
}

TEST(BinarySearchTest, OneRecordAndEmptyHistory)
{
    const auto records = evenlySpaced(1, 100.0, 2.0);
    // With the single record at 100, a target of 150 gives 0 down and 1 up, past the end. A target
    // of 50 gives 0 either way.
    EXPECT_EQ(binSearchSampleBuffer(records.data(), 0, 150.0, false), 0);
    EXPECT_EQ(binSearchSampleBuffer(records.data(), 0, 150.0, true), 1);
    EXPECT_EQ(binSearchSampleBuffer(records.data(), 0, 50.0, true), 0);
    EXPECT_EQ(binSearchSampleBuffer(records.data(), 0, 50.0, false), 0);
    EXPECT_EQ(binSearchSampleBuffer(records.data(), 0, 100.0, true), 0);
    // Nothing to read: the span from the bias-up to the bias-down answer is empty.
    EXPECT_EQ(binSearchSampleBuffer(records.data(), -1, 100.0, true), 0);
    // A last index of -1 is empty history: bias down gives -1 and bias up gives 0, even when given
    // a null pointer.
    EXPECT_EQ(binSearchSampleBuffer(records.data(), -1, 100.0, false), -1);
    EXPECT_EQ(binSearchSampleBuffer(nullptr, -1, 100.0, true), 0);
}

TEST(BinarySearchTest, AgreesWithOrderedBoundsForEveryLengthAndTarget)
{
    for (std::int64_t count = 1; count <= 70; ++count) {
        const auto records = evenlySpaced(count, 1000.0, 2.0);
        // Targets step by 0.5 from before the first start to past the last, hitting starts,
        // midpoints and both ends.
        for (double target = 990.0; target <= 1000.0 + 2.0 * static_cast<double>(count) + 10.0; target += 0.5) {
            SCOPED_TRACE(testing::Message() << "count " << count << " target " << target);
            auto lower = std::lower_bound(records.begin(), records.end(), target,
                                          [](const SampleRecord& r, double t) { return r.start < t; });
            auto upper = std::upper_bound(records.begin(), records.end(), target,
                                          [](double t, const SampleRecord& r) { return t < r.start; });
            const std::int64_t firstAtOrAfter = lower - records.begin();
            // Clamped at 0 because the search answers 0 down for targets before the first record.
            const std::int64_t lastAtOrBefore = std::max<std::int64_t>(0, (upper - records.begin()) - 1);
            EXPECT_EQ(binSearchSampleBuffer(records.data(), count - 1, target, true), firstAtOrAfter);
            EXPECT_EQ(binSearchSampleBuffer(records.data(), count - 1, target, false), lastAtOrBefore);
        }
    }
}

TEST(PeakScanTest, BinsSpreadTheTimeEvenlyAndKeepEachBinsPeak)
{
    // 100 records of 2 s from 0 to 200 s into 10 slots: the first bin ends at the first start,
    // then every bin is 20 s wide, so bin k holds records 10k-9 to 10k and the last bin the rest.
    const auto records = evenlySpaced(100, 0.0, 2.0, [](std::int64_t i) { return static_cast<double>((i * 7) % 13); });
    std::vector<std::int64_t> out(10, 0);
    // The context gives the 2 s sampling interval and -1, meaning no selected record.
    peakScanSampleBufferTask(records.data(), 0, 99, out.data(), 0, 9, PeakScanContext{2.0, -1});

    // Uses >= so the latest of equal values counts as the peak, which the scan's choice must
    // match.
    auto peakOf = [&](std::int64_t from, std::int64_t to) {
        std::int64_t best = from;
        for (std::int64_t i = from; i <= to; ++i)
            if (records[static_cast<std::size_t>(i)].value >= records[static_cast<std::size_t>(best)].value) best = i;
        return best;
    };
    EXPECT_EQ(out[0], 0);
    for (std::int64_t k = 1; k <= 8; ++k) EXPECT_EQ(out[static_cast<std::size_t>(k)], peakOf(10 * k - 9, 10 * k)) << k;
    EXPECT_EQ(out[9], peakOf(81, 99));
}

TEST(PeakScanTest, SelectedRecordGetsTheSlotAndClosesItsBin)
{
    // Record 3 has the lowest value yet still takes slot 1, ending its bin early, so slot 2 picks
    // from records after it.
    const auto records = evenlySpaced(100, 0.0, 2.0, [](std::int64_t i) { return i == 3 ? 0.5 : 5.0; });
    std::vector<std::int64_t> out(10, 0);
    peakScanSampleBufferTask(records.data(), 0, 99, out.data(), 0, 9, PeakScanContext{2.0, 3});
    EXPECT_EQ(out[1], 3);
    EXPECT_GT(out[2], 3);
}

TEST(PeakScanTest, TailFillWhenBinsRunOutBeforeSlots)
{
    // Bins are never narrower than the 10 s sampling interval, so 20 records of 2 s fill only 5 of
    // 10 slots; the rest take the newest records, going down until a filled slot.
    const auto records = evenlySpaced(20, 0.0, 2.0);
    std::vector<std::int64_t> out(10, 0);
    peakScanSampleBufferTask(records.data(), 0, 19, out.data(), 0, 9, PeakScanContext{10.0, -1});
    // Bins of 10 s hold 5 records, so slots 0..4 get 0, 5, 10, 15 and 19. Slots 9 down to 5 then
    // take 19, 18, 17, 16 and 15, stopping at the filled slot 4.
    EXPECT_EQ(out, (std::vector<std::int64_t>{0, 5, 10, 15, 19, 15, 16, 17, 18, 19}));
}

TEST(PeakScanTest, WritesOnlyItsOwnSlotsAndReadsOnlyItsOwnRecords)
{
    const auto records = evenlySpaced(50, 0.0, 2.0);
    // -7 marks slots outside this task's output range, which must stay untouched.
    std::vector<std::int64_t> out(30, -7);
    std::fill(out.begin() + 10, out.begin() + 20, 0);
    // This task reads records 20..39 and writes slots 10..19 only.
    peakScanSampleBufferTask(records.data(), 20, 39, out.data(), 10, 19, PeakScanContext{2.0, -1});
    for (std::size_t i = 0; i < 30; ++i) {
        if (i < 10 || i >= 20) {
            EXPECT_EQ(out[i], -7) << i;
        } else {
            EXPECT_GE(out[i], 20) << i;
            EXPECT_LE(out[i], 39) << i;
        }
    }
    // An empty input range tail-fills with its end, never below its start.
    std::vector<std::int64_t> empty(3, 0);
    peakScanSampleBufferTask(records.data(), 5, 4, empty.data(), 0, 2, PeakScanContext{2.0, -1});
    EXPECT_EQ(empty, (std::vector<std::int64_t>{5, 5, 5}));
}

TEST(PeakScanTest, OneToOneMappingClosesEveryBin)
{
    // One slot fewer than records: every record closes its bin, the last slot takes the last two.
    const auto records = evenlySpaced(11, 0.0, 2.0, [](std::int64_t i) { return i == 9 ? 9.0 : 1.0; });
    std::vector<std::int64_t> out(10, 0);
    peakScanSampleBufferTask(records.data(), 0, 10, out.data(), 0, 9, PeakScanContext{2.0, -1});
    EXPECT_EQ(out, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(GraphWindowTest, WidthAndScrollSelectTheVisibleSeconds)
{
    // The arguments are the history start, end, whether to give the window's right edge, the
    // visible fraction and the scroll. A quarter of 1000 s is 250 s, so at scroll 1 the window
    // spans 1750–2000 and at scroll 0 it spans 1000–1250.
    EXPECT_DOUBLE_EQ(hgGraphSeconds(1000.0, 2000.0, false, 1.0, 0.0), 1000.0);
    EXPECT_DOUBLE_EQ(hgGraphSeconds(1000.0, 2000.0, true, 1.0, 0.0), 2000.0);
    EXPECT_DOUBLE_EQ(hgGraphSeconds(1000.0, 2000.0, false, 0.25, 1.0), 1750.0);
    EXPECT_DOUBLE_EQ(hgGraphSeconds(1000.0, 2000.0, true, 0.25, 1.0), 2000.0);
    EXPECT_DOUBLE_EQ(hgGraphSeconds(1000.0, 2000.0, false, 0.25, 0.0), 1000.0);
    EXPECT_DOUBLE_EQ(hgGraphSeconds(1000.0, 2000.0, true, 0.25, 0.0), 1250.0);
    // Never narrower than 10 s.
    EXPECT_DOUBLE_EQ(hgGraphSeconds(1000.0, 1004.0, true, 1.0, 0.0), 1010.0);
}

TEST(DrawPlanTest, SpansBelowAThousandUseOneRangeWhateverTheProcessors)
{
    // The 1000 records span 999 from first to last index, below a thousand, so they form one range
    // over all 850 slots.
    const DrawPlan plan = planDrawRanges(100, 1099, 850, 8);
    ASSERT_EQ(plan.ranges.size(), 1u);
    EXPECT_EQ(plan.ranges[0], (DrawRange{100, 1099, 0, 849}));
    EXPECT_EQ(plan.outputs, 850);
    EXPECT_FALSE(plan.indexPairError);
}

TEST(DrawPlanTest, LongSpansSplitPerTaskWithARemainderRange)
{
    // With one task, even a span of 1,295,999 stays a single range.
    const DrawPlan single = planDrawRanges(0, 1295999, 850, 1);
    ASSERT_EQ(single.ranges.size(), 1u);
    EXPECT_EQ(single.ranges[0], (DrawRange{0, 1295999, 0, 849}));
    EXPECT_EQ(single.outputs, 850);

    // With four tasks, 1,296,000 records split into 324,000 each, and 850 slots into 212 each
    // (850/4 rounded down). The leftover record 1296000 forms a fifth range at slot 848, so 849
    // slots are used.
    const DrawPlan four = planDrawRanges(0, 1296000, 850, 4);
    ASSERT_EQ(four.ranges.size(), 5u);
    EXPECT_EQ(four.ranges[0], (DrawRange{0, 323999, 0, 211}));
    EXPECT_EQ(four.ranges[3], (DrawRange{972000, 1295999, 636, 847}));
    EXPECT_EQ(four.ranges[4], (DrawRange{1296000, 1296000, 848, 848}));
    EXPECT_EQ(four.outputs, 849);
    EXPECT_FALSE(four.indexPairError);

    const DrawPlan exact = planDrawRanges(10, 1009, 1000, 2);  // span 999: one range
    EXPECT_EQ(exact.ranges.size(), 1u);
    // A span of 1000 splits into 500 records and 500 slots per task, with record 1010 left over.
    const DrawPlan two = planDrawRanges(10, 1010, 1001, 2);
    ASSERT_EQ(two.ranges.size(), 3u);
    EXPECT_EQ(two.ranges[0], (DrawRange{10, 509, 0, 499}));
    EXPECT_EQ(two.ranges[1], (DrawRange{510, 1009, 500, 999}));
    // Per-task outputs equal per-task inputs here, so the remainder keeps one slot per record.
    EXPECT_EQ(two.ranges[2], (DrawRange{1010, 1010, 1000, 1000}));
    EXPECT_EQ(two.outputs, 1001);
}

TEST(RecordsPresentTest, CountsOnlyRecordsInsideTheBuffer)
{
    // The count is the last index plus one, capped at the capacity. Empty history and zero
    // capacity both give 0.
    EXPECT_EQ(recordsPresent(-1, 100), 0);
    EXPECT_EQ(recordsPresent(0, 100), 1);
    EXPECT_EQ(recordsPresent(99, 100), 100);
    EXPECT_EQ(recordsPresent(150, 100), 100);
    EXPECT_EQ(recordsPresent(5, 0), 0);
}

}  // namespace
}  // namespace vantorel
