#pragma once

#include <QWidget>

class QTabWidget;

namespace vantorel {

// The preferences window: one tab per group of settings.
class PreferencesWindow final : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesWindow(QWidget* parent = nullptr);
    void addTab(QWidget* page, const QString& title);
    QTabWidget* tabs() const { return tabs_; }
    void bringToFront();

private:
    QTabWidget* tabs_;
};

}  // namespace vantorel
