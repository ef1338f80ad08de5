/*
 * Tests StderrLogger's line format and its level filter. The logger writes to a memory stream that
 * CapturedLog reads back, and each message must become exactly one line of "vantorel: level:
 * text".
 */
#include "base/StderrLogger.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace vantorel {
namespace {

// What a logger writes, read back from a memory stream.
class CapturedLog {
public:
    // open_memstream grows buffer_ and updates size_ as the stream is written. Both are up to date
    // only after a flush or close, hence the fflush in text().
    CapturedLog() : out_(open_memstream(&buffer_, &size_)) {}
    ~CapturedLog()
    {
        std::fclose(out_);
        // The caller owns the buffer once the stream is closed, so it is freed after fclose.
        std::free(buffer_);
    }
    std::FILE* stream() { return out_; }
    std::string text()
    {
        std::fflush(out_);
        return std::string(buffer_, size_);
    }

private:
    char* buffer_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* out_;
};

TEST(StderrLoggerTest, EveryMessageIsOnePrefixedLine)
{
    CapturedLog captured;
    StderrLogger log(LogLevel::Info, captured.stream());
    const std::pair<LogLevel, const char*> messages[] = {
        {LogLevel::Info, "no session bus; notifications go to the log"},
        {LogLevel::Warning, "speech: Internet connection down.\nIt was up for 2 hours.\n"},
        {LogLevel::Error, "\n\nfirst\r\n\r\nsecond"},
        {LogLevel::Info, ""},
    };
    for (const auto& [level, text] : messages) log.log(level, text);
    // Runs of inner line breaks, CRLF included, become one " | ". Leading and trailing breaks are
    // dropped. An empty message still gives one line.
    EXPECT_EQ(captured.text(),
              "vantorel: info: no session bus; notifications go to the log\n"
              "vantorel: warning: speech: Internet connection down. | It was up for 2 hours.\n"
              "vantorel: error: first | second\n"
              "vantorel: info: \n");
}

TEST(StderrLoggerTest, LevelsBelowTheMinimumAreDropped)
{
    CapturedLog captured;
    StderrLogger log(LogLevel::Warning, captured.stream());
    log.debug("d");
    log.info("i");
    log.warning("w");
    log.error("e");
    // With Warning as the minimum, the debug and info messages are dropped.
    EXPECT_EQ(captured.text(), "vantorel: warning: w\nvantorel: error: e\n");
}

}  // namespace
}  // namespace vantorel
