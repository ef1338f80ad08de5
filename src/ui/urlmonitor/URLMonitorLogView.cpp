/*
 * A read-only, monospaced text view that draws one monitor log newest-first, each piece in its
 * theme colour. showLog compares the log's size and front entry with what it last drew. An
 * unchanged log is skipped. A log that only gained entries at the top gets just those entries
 * inserted at the start. Anything else clears the text and redraws it all. applyColors forgets
 * what was drawn, so the next showLog redraws in the new colours.
 */
#include "ui/urlmonitor/URLMonitorLogView.h"

#include <QTextCursor>

#include "ui/urlmonitor/ThemeColor.h"

namespace vantorel {

namespace {

// Compares every field, so a newest entry whose runs or stamp changed counts as a different entry.
bool sameEntry(const URLMonitorLogEntry& a, const URLMonitorLogEntry& b)
{
    return a.date == b.date && a.text == b.text && a.colorName == b.colorName && a.stamp == b.stamp &&
           a.endsLine == b.endsLine && a.runs == b.runs;
}

const QStringList kLogFontFamilies{"Menlo", "DejaVu Sans Mono", "monospace"};

}  // namespace

URLMonitorLogView::URLMonitorLogView(const ColorLookup& colors, QWidget* parent) : QTextEdit(parent), colors_(colors)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    QFont font(kLogFontFamilies, 12);
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    applyColors();
}

void URLMonitorLogView::applyColors()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, toQColor(colors_.colorForName("URL Monitor Text Entry Field Background")));
    palette.setColor(QPalette::Text, toQColor(colors_.colorForName("URL Monitor Primary Text")));
    setPalette(palette);
    // Zeroing the count and front makes the next showLog fail its unchanged test and redraw the
    // whole log.
    shownCount_ = 0;
    shownFront_.reset();
}

QTextCharFormat URLMonitorLogView::formatFor(const std::string& colorName) const
{
    QTextCharFormat format;
    format.setFontFamilies(kLogFontFamilies);
    format.setFontStyleHint(QFont::Monospace);
    format.setFontPointSize(12);
    // An entry or run with no colour name is drawn in the primary text colour.
    format.setForeground(toQColor(colors_.colorForName(colorName.empty() ? "URL Monitor Primary Text" : colorName)));
    return format;
}

void URLMonitorLogView::insertEntry(QTextCursor& cursor, const URLMonitorLogEntry& entry)
{
    if (!entry.stamp.empty()) cursor.insertText(QString::fromStdString(entry.stamp), formatFor(urlcolor::dateStamp));
    // When runs are present they replace the entry's text entirely. A stamp comes first either
    // way, in the date-stamp colour.
    if (entry.runs.empty()) {
        cursor.insertText(QString::fromStdString(entry.text), formatFor(entry.colorName));
    } else {
        for (const URLMonitorTextRun& run : entry.runs)
            cursor.insertText(QString::fromStdString(run.text), formatFor(run.colorName));
    }
    if (entry.endsLine) cursor.insertText("\n", formatFor(entry.colorName));
}

void URLMonitorLogView::showLog(const std::vector<URLMonitorLogEntry>& log)
{
    // With nothing drawn yet, only an empty log counts as unchanged. Otherwise the new front must
    // match the stored front.
    const bool frontUnchanged = shownFront_ ? !log.empty() && sameEntry(log.front(), *shownFront_) : log.empty();
    if (log.size() == shownCount_ && frontUnchanged) return;

    // Entries only ever arrive at the top; when the old newest entry sits right below the new
    // ones, the rest of the drawing still holds.
    const bool onlyAdded =
        shownFront_ && log.size() > shownCount_ && sameEntry(log[log.size() - shownCount_], *shownFront_);
    // Example: 3 entries drawn and the log now holds 5 with the old front at index 5 - 3 = 2.
    // onlyAdded holds, toDraw is 2, and entries 0 and 1 go in above the old text without a redraw
    // being counted.
    const std::size_t toDraw = onlyAdded ? log.size() - shownCount_ : log.size();
    if (!onlyAdded) {
        clear();
        ++redraws_;
    }
    QTextCursor cursor(document());
    // Insertion starts at the top, and the cursor moves past each insert. New entries therefore
    // land above the old text in the same order as in the log.
    cursor.movePosition(QTextCursor::Start);
    for (std::size_t i = 0; i < toDraw; ++i) insertEntry(cursor, log[i]);
    shownCount_ = log.size();
    shownFront_ = log.empty() ? std::nullopt : std::optional<URLMonitorLogEntry>(log.front());
    moveCursor(QTextCursor::Start);
}

}  // namespace vantorel
