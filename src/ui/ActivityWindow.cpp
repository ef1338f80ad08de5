/*
 * Shows the activity log in a read-only monospaced text view. The constructor loads the log's
 * current text and then subscribes to the log: each new line is appended at the end and the view
 * scrolls to it, and a restart clears the view first. The destructor unsubscribes, and applyColors
 * can be called again when the theme changes.
 */
#include "ui/ActivityWindow.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/urlmonitor/ThemeColor.h"

namespace vantorel {

ActivityWindow::ActivityWindow(ActivityLog& log, const ColorLookup& colors, QWidget* parent)
    : QWidget(parent, Qt::Window), log_(log), colors_(colors), view_(new QPlainTextEdit(this))
{
    setWindowTitle("Connection Testing Activity");
    view_->setReadOnly(true);
    // The families are tried in the order listed.
    QFont font({"Menlo", "DejaVu Sans Mono", "monospace"}, 10);
    view_->setFont(font);
    applyColors();
    view_->setPlainText(QString::fromStdString(log_.text()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    resize(640, 480);
    // The observer captures `this`; the destructor removes it, so the log stops calling into the
    // window once it is gone.
    observer_ = log_.addObserver([this](std::string_view line, bool restarted) {
        if (restarted) view_->clear();
        QTextCursor cursor(view_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
        view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
    });
}

ActivityWindow::~ActivityWindow() { log_.removeObserver(observer_); }

void ActivityWindow::applyColors()
{
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, toQColor(colors_.colorForName("Status Window Background Color")));
    palette.setColor(QPalette::Text, toQColor(colors_.colorForName("Network Outage Log Started")));
    view_->setPalette(palette);
}

QString ActivityWindow::text() const { return view_->toPlainText(); }

}  // namespace vantorel
