#pragma once

#include <QTextEdit>
#include <cstddef>
#include <optional>
#include <vector>

#include "themes/ColorLookup.h"
#include "urlmonitor/urlTester.h"

namespace vantorel {

// One of a monitor's two logs, newest entry at the top, each piece in its theme colour.
class URLMonitorLogView final : public QTextEdit {
    Q_OBJECT
public:
    explicit URLMonitorLogView(const ColorLookup& colors, QWidget* parent = nullptr);

    // Draws the log when its entry count or its newest entry changed since the last call; new
    // entries on top of the ones already drawn are inserted alone.
    void showLog(const std::vector<URLMonitorLogEntry>& log);
    // Takes the theme's colours: the next showLog draws the whole log again in them.
    void applyColors();
    // Whole redraws so far, for the checks that unchanged logs are left alone.
    int redraws() const { return redraws_; }

private:
    void insertEntry(QTextCursor& cursor, const URLMonitorLogEntry& entry);
    QTextCharFormat formatFor(const std::string& colorName) const;

    const ColorLookup& colors_;
    std::size_t shownCount_ = 0;
    std::optional<URLMonitorLogEntry> shownFront_;
    int redraws_ = 0;
};

}  // namespace vantorel
