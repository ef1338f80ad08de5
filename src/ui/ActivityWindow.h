#pragma once

#include <QWidget>

#include "connection/ActivityLog.h"

class QPlainTextEdit;

namespace vantorel {

// The connection tester's activity window: the running activity log, oldest first, scrolled to
// the newest line.
class ActivityWindow final : public QWidget {
    Q_OBJECT
public:
    explicit ActivityWindow(ActivityLog& log, QWidget* parent = nullptr);
    ~ActivityWindow() override;
    QString text() const;

private:
    ActivityLog& log_;
    ActivityLog::ObserverId observer_;
    QPlainTextEdit* view_;
};

}  // namespace vantorel
