/*
 * Builds a top-level window holding one tab widget. Pages passed to addTab become tabs in call
 * order, and bringToFront shows, raises and focuses the window.
 */
#include "ui/PreferencesWindow.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace vantorel {

PreferencesWindow::PreferencesWindow(QWidget* parent) : QWidget(parent, Qt::Window), tabs_(new QTabWidget(this))
{
    setWindowTitle("Preferences");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    resize(760, 560);
}

void PreferencesWindow::addTab(QWidget* page, const QString& title) { tabs_->addTab(page, title); }

void PreferencesWindow::bringToFront()
{
    show();
    raise();
    activateWindow();
}

}  // namespace vantorel
