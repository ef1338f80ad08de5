#include "program/HeadlessLogWriter.h"

namespace vantorel {

HeadlessLogWriter::HeadlessLogWriter(ActivityLog& activityLog, RunLoop& runLoop, std::FILE* out)
    : activityLog_(activityLog), runLoop_(runLoop), out_(out)
{
    // The observed line carries the window's own stamp; the written line carries an exact one.
    observer_ = activityLog_.addObserver([this](std::string_view, bool) { write("activity", activityLog_.lastEntryText()); });
}

HeadlessLogWriter::~HeadlessLogWriter() { activityLog_.removeObserver(observer_); }

std::string HeadlessLogWriter::formatLine(Date date, std::string_view kind, std::string_view text)
{
    const auto first = text.find_first_not_of("\r\n");
    const auto last = text.find_last_not_of("\r\n");
    text = first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1);
    std::string line = date.iso8601LocalWithMilliseconds();
    line += ' ';
    line += kind;
    line += ": ";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            while (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) ++i;
            line += " | ";
        } else {
            line += c;
        }
    }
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
