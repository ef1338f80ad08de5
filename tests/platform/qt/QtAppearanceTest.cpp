/*
 * Tests how QtAppearance derives light or dark from the window color of the application palette,
 * and that it reports a change only when the scheme flips. main runs under the offscreen platform
 * when none is set.
 */
#include "platform/qt/QtAppearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>
#include <vector>

namespace vantorel {
namespace {

// Starts from the current application palette so that only the window color differs between cases.
QPalette paletteWithWindow(const QColor& window)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

TEST(QtAppearanceTest, ThePaletteLightnessDecidesTheScheme)
{
    // A 0x20 grey counts as dark and a 0xef grey as light; the exact threshold between them is not
    // tested.
    EXPECT_EQ(QtAppearance::schemeOfPalette(paletteWithWindow(QColor(0x20, 0x20, 0x20))), ColorScheme::Dark);
    EXPECT_EQ(QtAppearance::schemeOfPalette(paletteWithWindow(QColor(0xef, 0xef, 0xef))), ColorScheme::Light);
}

TEST(QtAppearanceTest, APaletteChangeIsReportedOnlyWhenTheSchemeChanges)
{
    QGuiApplication::setPalette(paletteWithWindow(QColor(0xf0, 0xf0, 0xf0)));
    QtAppearance appearance;
    ASSERT_EQ(appearance.colorScheme(), ColorScheme::Light);
    std::vector<ColorScheme> reported;
    appearance.setChangeHandler([&](ColorScheme scheme) { reported.push_back(scheme); });

    QGuiApplication::setPalette(paletteWithWindow(QColor(0x30, 0x30, 0x30)));
    QGuiApplication::setPalette(paletteWithWindow(QColor(0x28, 0x28, 0x28)));  // still dark
    QGuiApplication::setPalette(paletteWithWindow(QColor(0xfa, 0xfa, 0xfa)));
    // Three palette changes give two reports.
    EXPECT_EQ(reported, (std::vector<ColorScheme>{ColorScheme::Dark, ColorScheme::Light}));

    // An empty handler stops the reports; the count stays at two after a later change to dark.
    appearance.setChangeHandler({});
    QGuiApplication::setPalette(paletteWithWindow(QColor(0x10, 0x10, 0x10)));
    EXPECT_EQ(reported.size(), 2u);
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv)
{
    // Test discovery runs this without the test environment.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication must exist before any test, since palette and setPalette need it.
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
