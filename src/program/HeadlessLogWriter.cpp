/*
 * Formats timestamped log lines and writes them to a stdio stream, one entry per line. The
 * constructor subscribes to the activity log so each new entry is written as it arrives. The
 * destructor unsubscribes, so the writer must not outlive that log.
 */
#include "program/HeadlessLogWriter.h"

#include "base/LogText.h"

namespace vantorel {

HeadlessLogWriter::HeadlessLogWriter(ActivityLog& activityLog, RunLoop& runLoop, std::FILE* out)
    : activityLog_(activityLog), runLoop_(runLoop), out_(out)
{
    // The observed line carries the window's own stamp; the written line carries an exact one.
    observer_ =
        activityLog_.addObserver([this](std::string_view, bool) { write("activity", activityLog_.lastEntryText()); });
}

HeadlessLogWriter::~HeadlessLogWriter() { activityLog_.removeObserver(observer_); }

std::string HeadlessLogWriter::formatLine(Date date, std::string_view kind, std::string_view text)
{
    // The date comes first, then "<kind>: " and the text with its line breaks folded, then a
    // newline, so an entry stays on one line.
    std::string line = date.iso8601LocalWithMilliseconds();
    line += ' ';
    line += kind;
    line += ": ";
    line += foldLineBreaks(text);
    line += '\n';
    return line;
}

void HeadlessLogWriter::write(std::string_view kind, std::string_view text) { write(kind, text, runLoop_.now()); }

std::string HeadlessLogWriter::formatMonitorLines(Date date, std::string_view kind, std::string_view title,
                                                  std::string_view text)
{
    constexpr std::string_view kBlanks = " \t\r";
    std::string lines;
    std::size_t start = 0;
    // Using <= lets the piece after the last newline be examined; empty text gives one empty
    // piece, which is skipped, so the result is empty.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        const std::size_t first = line.find_first_not_of(kBlanks);
        if (first != std::string_view::npos) {
            // Trims spaces, tabs and carriage returns from both ends; lines made only of these are
            // dropped. Example: " up \r\n\n down" with title "Home" gives "[Home] up" and "[Home]
            // down", both with the same date.
            line = line.substr(first, line.find_last_not_of(kBlanks) - first + 1);
            std::string prefixed = "[";
            prefixed += title;
            prefixed += "] ";
            prefixed += line;
            lines += formatLine(date, kind, prefixed);
        }
        start = end + 1;
    }
    return lines;
}

void HeadlessLogWriter::writeMonitorText(std::string_view kind, std::string_view title, std::string_view text)
{
    const std::string lines = formatMonitorLines(runLoop_.now(), kind, title, text);
    // Text that is blank throughout writes nothing.
    if (lines.empty()) return;
    std::fwrite(lines.data(), 1, lines.size(), out_);
    std::fflush(out_);
}

void HeadlessLogWriter::write(std::string_view kind, std::string_view text, Date date)
{
    const std::string line = formatLine(date, kind, text);
    // Flushing after each entry makes lines appear at once even when standard output is a pipe or
    // a file.
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

}  // namespace vantorel
