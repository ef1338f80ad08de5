/*
 * Opens the file itself and points a 72-dpi PDF writer at it, with one zero-margin page exactly
 * `size` points large. It then hands a painter on that page to the caller's callback. The inner
 * scope ends the painter and the writer before the file is closed, so the document is complete
 * before the close is checked.
 */
#include "ui/graphs/GraphPdf.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace vantorel {

bool writeGraphPdf(const std::filesystem::path& path, QSize size, const std::function<void(QPainter&)>& paint,
                   std::string* error)
{
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = file.errorString().toStdString();
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setCreator("Vantorel");
        writer.setResolution(72);  // one unit is one point, as on screen
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(size), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter(&writer);
        if (!painter.isActive()) {
            if (error) *error = "The PDF could not be started.";
            return false;
        }
        paint(painter);
    }
    file.close();
    // A failure while closing, such as a failed flush, also counts as not written.
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace vantorel
