#pragma once

#include <QWidget>

#include "connection/ActivityLog.h"
#include "themes/ColorLookup.h"

class QPlainTextEdit;

namespace vantorel {

// The connection tester's activity window: the running activity log, oldest first, scrolled to
// the newest line.
class ActivityWindow final : public QWidget {
    Q_OBJECT
public:
    ActivityWindow(ActivityLog& log, const ColorLookup& colors, QWidget* parent = nullptr);
    ~ActivityWindow() override;
    QString text() const;
    // The log's text and background in the theme's colours.
    void applyColors();
    QPlainTextEdit* view() const { return view_; }

private:
    ActivityLog& log_;
    const ColorLookup& colors_;
    ActivityLog::ObserverId observer_;
    QPlainTextEdit* view_;
};

}  // namespace vantorel
