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
    std::string line = date.iso8601LocalWithMilliseconds();
    line += ' ';
    line += kind;
    line += ": ";
    line += foldLineBreaks(text);
    line += '\n';
    return line;
}

void HeadlessLogWriter::write(std::string_view kind, std::string_view text) { write(kind, text, runLoop_.now()); }

void HeadlessLogWriter::write(std::string_view kind, std::string_view text, Date date)
{
    const std::string line = formatLine(date, kind, text);
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

}  // namespace vantorel
