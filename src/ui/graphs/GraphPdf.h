#pragma once

#include <QSize>
#include <filesystem>
#include <functional>
#include <string>

class QPainter;

namespace vantorel {

// Writes one PDF page of `size` points on which `paint` draws the graph as it draws on screen
// (the painter's coordinates are the view's). The file is written in place, not atomically.
// False with the reason in `error` when the file could not be written.
bool writeGraphPdf(const std::filesystem::path& path, QSize size, const std::function<void(QPainter&)>& paint,
                   std::string* error = nullptr);

}  // namespace vantorel
