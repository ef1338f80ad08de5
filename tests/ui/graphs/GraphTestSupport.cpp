/*
 * Helpers shared by the graph panel tests: saving rendered images to a screenshots folder,
 * comparing colours channel by channel, and checking an exported PDF by running poppler's pdfinfo
 * and pdftoppm as subprocesses. checkPdf returns an empty string on success, so callers compare it
 * with "" and a failure prints the reason.
 */
#include "ui/graphs/GraphTestSupport.h"

#include <QSet>
#include <cstdlib>

#include "support/Subprocess.h"

namespace vantorel::test {

void saveScreenshot(const QImage& image, const std::string& name)
{
    // The path is relative to the working directory; create_directories does nothing when the
    // folder already exists.
    std::filesystem::create_directories("screenshots");
    image.save(QString::fromStdString("screenshots/" + name + ".png"));
}

bool sameColor(QColor a, QColor b, int tolerance)
{
    // Alpha is ignored and each channel is checked on its own. With the tolerance of 3,
    // (100,100,100) matches (103,97,100) but not (104,100,100).
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string checkPdf(const std::filesystem::path& pdf, int pages)
{
    const CommandResult info = runCommand({"pdfinfo", pdf.string()});
    if (!info.started) return "pdfinfo is not installed (poppler-utils)";
    if (!info.ok()) return "pdfinfo failed: " + info.output;
    // atoi reads from just past the six-character "Pages:" label. It skips the padding spaces and
    // stops at the line end, so "Pages:     3" gives 3; a missing label is also reported as an
    // unexpected count.
    const std::size_t at = info.output.find("Pages:");
    if (at == std::string::npos || std::atoi(info.output.c_str() + at + 6) != pages)
        return "unexpected page count: " + info.output;
    const std::filesystem::path prefix = pdf.parent_path() / "page";
    // Only page 1 is rendered, at 36 dpi, and -singlefile drops the page-number suffix, so the
    // output is prefix.png beside the PDF.
    const CommandResult render = runCommand({"pdftoppm", "-png", "-r", "36", "-f", "1", "-l", "1", "-singlefile",
                                             pdf.string(), prefix.string()});
    if (!render.ok()) return "pdftoppm failed: " + render.output;
    const QImage page(QString::fromStdString(prefix.string() + ".png"));
    if (page.isNull()) return "pdftoppm wrote no image";
    QSet<QRgb> colors;
    // Every second pixel in each direction is sampled, a quarter of the page, and two distinct
    // values are enough to call the page not blank.
    for (int y = 0; y < page.height(); y += 2)
        for (int x = 0; x < page.width(); x += 2) colors.insert(page.pixel(x, y));
    if (colors.size() < 2) return "the rendered page is blank";
    return {};
}

}  // namespace vantorel::test
