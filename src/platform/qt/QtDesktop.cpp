/*
 * Opens a URL with the desktop's default handler and logs a warning when the desktop reports
 * failure.
 */
#include "platform/qt/QtDesktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace vantorel {

bool QtDesktop::openUrl(const std::string& url)
{
    const bool opened = QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    if (!opened) log_.warning("the desktop could not open " + url);
    return opened;
}

}  // namespace vantorel
