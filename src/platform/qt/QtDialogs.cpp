/*
 * Runs modal Qt message boxes and file dialogs, each parented to the active window. Alerts return
 * kAlertFirstButtonReturn plus the index of the clicked button. File dialogs return a path, or
 * nothing when the user cancels, which Qt reports as an empty string.
 */
#include "platform/qt/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace vantorel {

namespace {

QString nameFilter(const FileRequest& request)
{
    // With no extensions the filter is empty and every file shows; {"txt", "md"} gives "*.txt
    // *.md".
    if (request.extensions.empty()) return {};
    QStringList patterns;
    for (const auto& extension : request.extensions) patterns << "*." + QString::fromStdString(extension);
    return patterns.join(' ');
}

std::optional<std::filesystem::path> toPath(const QString& chosen)
{
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.toStdString());
}

}  // namespace

int QtDialogs::runModalAlert(const AlertRequest& alert)
{
    QMessageBox box(QApplication::activeWindow());
    box.setText(QString::fromStdString(alert.messageText));
    box.setInformativeText(QString::fromStdString(alert.informativeText));
    // An alert with no buttons still gets a single OK button, so buttons.front() below always
    // exists.
    const std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    std::vector<QPushButton*> buttons;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // The first button is the default one, as in the alerts this program's texts were written for.
        auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        buttons.push_back(box.addButton(QString::fromStdString(titles[i]), role));
    }
    box.setDefaultButton(buttons.front());
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return kAlertFirstButtonReturn + static_cast<int>(i);
    // When no button matches, for example because the box was closed another way, the result
    // counts as the last button: with three titles it is kAlertFirstButtonReturn + 2.
    return kAlertFirstButtonReturn + static_cast<int>(titles.size() - 1);
}

std::optional<std::filesystem::path> QtDialogs::runSavePanel(const FileRequest& request)
{
    // Same arguments as the open panel, but Qt's save dialog also accepts a name that does not
    // exist yet.
    return toPath(QFileDialog::getSaveFileName(QApplication::activeWindow(), QString::fromStdString(request.title),
                                               QString::fromStdString(request.proposedPath.string()),
                                               nameFilter(request)));
}

std::optional<std::filesystem::path> QtDialogs::runOpenPanel(const FileRequest& request)
{
    return toPath(QFileDialog::getOpenFileName(QApplication::activeWindow(), QString::fromStdString(request.title),
                                               QString::fromStdString(request.proposedPath.string()),
                                               nameFilter(request)));
}

std::optional<std::filesystem::path> QtDialogs::chooseFolder(const FileRequest& request)
{
    // No name filter here, since this dialog picks directories only.
    return toPath(QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(request.title),
                                                    QString::fromStdString(request.proposedPath.string())));
}

}  // namespace vantorel
