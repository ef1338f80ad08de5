#pragma once

#include <QColor>
#include <QWidget>

namespace vantorel {

// A view that fills its bounds with its background colour.
class SwatchView final : public QWidget {
public:
    explicit SwatchView(QWidget* parent = nullptr);
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

}  // namespace vantorel
