#pragma once

#include <QColor>
#include <QImage>
#include <filesystem>
#include <string>

namespace vantorel::test {

// Saves a rendered graph beside the test binary ("screenshots/<name>.png") for review.
void saveScreenshot(const QImage& image, const std::string& name);

// Whether two colours match within a small tolerance (anti-aliasing and colour conversion).
bool sameColor(QColor a, QColor b, int tolerance = 3);

// Checks a PDF file with poppler's tools: pdfinfo reads it and reports `pages` page(s), and the
// first page rendered by pdftoppm has more than one colour. Empty when all is well, else what
// failed.
std::string checkPdf(const std::filesystem::path& pdf, int pages = 1);

}  // namespace vantorel::test
