// The status item's image painted offscreen: pixels are checked where the layout puts the light
// and the texts, in the colours the layout gives them. Every image is also saved to
// statusitem-screenshots/ in the test's folder for review.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>
#include <climits>
#include <gtest/gtest.h>

#include "app/StatusItem.h"
#include "support/Fakes.h"
#include "traffic/StatusMenuModel.h"
#include "ui/statusitem/StatusItemPainter.h"
#include "ui/statusitem/TrayStatusItem.h"

namespace vantorel {
namespace {

void saveScreenshot(const QImage& image, const QString& name)
{
    QDir().mkpath("statusitem-screenshots");
    // On a mid-grey bar, where black and white texts both show, and scaled up so that a reviewer
    // sees the pixels; the test checks the image as painted.
    QImage shown(image.size(), QImage::Format_ARGB32_Premultiplied);
    shown.fill(QColor(128, 128, 128));
    QPainter(&shown).drawImage(0, 0, image);
    shown.scaled(shown.size() * 4, Qt::KeepAspectRatio, Qt::FastTransformation)
        .save("statusitem-screenshots/" + name + ".png");
}

QColor expected(const RgbaColor& color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

bool near(QColor actual, QColor wanted, int tolerance = 2)
{
    return std::abs(actual.red() - wanted.red()) <= tolerance &&
           std::abs(actual.green() - wanted.green()) <= tolerance &&
           std::abs(actual.blue() - wanted.blue()) <= tolerance &&
           std::abs(actual.alpha() - wanted.alpha()) <= tolerance;
}

QRect pixelsOf(const StatusItemRect& r) { return QRectF(r.x, r.y, r.width, r.height).toAlignedRect(); }

// Inked pixels of the text colour inside `area`, and any inked pixel of another colour there.
struct InkCount {
    int textColour = 0;
    int otherColour = 0;
    int left = INT_MAX;  // the columns the text colour reaches
    int right = INT_MIN;
    int top = INT_MAX;  // the highest row the text colour reaches
};
InkCount inkIn(const QImage& image, const QRect& area, QColor textColour)
{
    InkCount count;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y) {
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Half-covered edge pixels count too: thin strokes such as the arrows have few others.
            if (pixel.alpha() < 128) continue;
            textColour.setAlpha(pixel.alpha());
            if (near(pixel, textColour, 8)) {
                ++count.textColour;
                count.left = std::min(count.left, x);
                count.right = std::max(count.right, x);
                count.top = std::min(count.top, y);
            } else
                ++count.otherColour;
        }
    }
    return count;
}

// A status item drawn through the tray view, with no tray needed: the view paints whether or not
// the desktop would show the icon.
struct ItemFixture {
    test::TestPlatform env;
    Settings settings{env.preferences};
    StatusMenuModel model;
    QMenu panelMenu;
    TrayStatusItem view{model, panelMenu, true, {}};
    StatusItem item;

    ItemFixture(std::int64_t style, ColorScheme scheme, bool invert) : item(settings, scheme)
    {
        settings.setInteger(Setting::statusItemDrawingStyle, style);
        settings.setBoolean(Setting::invertStatusItemTextColor, invert);
        item.setView(&view);
        item.readStatusMenuState();
    }
};

TEST(StatusItemImageTest, TextsAndLightArePaintedWhereAndInTheColourTheLayoutSays)
{
    struct Case {
        std::int64_t style;
        ColorScheme scheme;
        bool invert;
        RgbaColor textColour;
        const char* name;
    };
    const Case cases[] = {
        {0, ColorScheme::Dark, false, kStatusItemBlack, "two-lines-dark"},
        {0, ColorScheme::Light, true, kStatusItemBlack, "two-lines-light-inverted"},
        {1, ColorScheme::Light, false, kStatusItemWhite, "one-line-light"},
        {2, ColorScheme::Dark, true, kStatusItemWhite, "two-lines-wide-dark-inverted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItemFixture f(c.style, c.scheme, c.invert);
        f.item.drawStatusItemIndicatorForState(ConnectionState::ConnectionOutage);
        f.item.drawSpeedInStatusItemWithFirstString("888Mb↓", "7Kb↑");
        const QImage& image = f.view.image();
        saveScreenshot(image, c.name);
        const StatusItemImage& model = *f.item.image();
        ASSERT_EQ(image.width(), qCeil(model.width));
        ASSERT_EQ(image.height(), qCeil(model.height));

        // The light: the circle's centre and a point inside its edge in red; its corner is clear.
        ASSERT_TRUE(model.light);
        const QRectF light(model.light->rect.x, model.light->rect.y, model.light->rect.width, model.light->rect.height);
        EXPECT_TRUE(near(image.pixelColor(light.center().toPoint()), expected(kStatusLightRed)));
        EXPECT_TRUE(
            near(image.pixelColor(QPointF(light.center().x(), light.top() + 2).toPoint()), expected(kStatusLightRed)));
        EXPECT_EQ(image.pixelColor(light.topLeft().toPoint()).alpha(), 0);

        // Each text leaves ink of the text colour inside its box, and only there.
        ASSERT_EQ(model.texts.size(), 2u);
        QImage rest = image;
        for (const StatusItemText& text : model.texts) {
            const InkCount ink = inkIn(image, pixelsOf(text.rect), expected(c.textColour));
            EXPECT_GT(ink.textColour, 8) << text.text;
            EXPECT_EQ(ink.otherColour, 0) << text.text;
            // The ink spans the measured box, give or take the glyphs' side bearings.
            const QRect box = pixelsOf(text.rect);
            EXPECT_LE(ink.left - box.left(), 2) << text.text;
            EXPECT_LE(box.right() - ink.right, 3) << text.text;
            // The digits reach cap height above the baseline, one ascent below the box's top.
            const QFontMetricsF metrics(statusItemFont(model.font), &image);
            EXPECT_NEAR(ink.top, text.rect.y + metrics.ascent() - metrics.capHeight(), 1.5) << text.text;
            QPainter clear(&rest);
            clear.setCompositionMode(QPainter::CompositionMode_Clear);
            clear.fillRect(pixelsOf(text.rect).adjusted(-1, -1, 1, 1), Qt::transparent);
        }
        {
            QPainter clear(&rest);
            clear.setCompositionMode(QPainter::CompositionMode_Clear);
            clear.fillRect(light.toAlignedRect().adjusted(-1, -1, 1, 1), Qt::transparent);
        }
        int strayInk = 0;
        for (int y = 0; y < rest.height(); ++y)
            for (int x = 0; x < rest.width(); ++x) strayInk += rest.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        EXPECT_EQ(strayInk, 0);
    }
}

TEST(StatusItemImageTest, State5LeavesTheLightAreaEmptyAndState6DrawsItGreen)
{
    ItemFixture f(0, ColorScheme::Dark, false);
    f.item.drawSpeedInStatusItemWithFirstString("1Kb↓", "0Kb↑");
    const StatusItemRect area = placeStatusLight(f.item.layout(), ConnectionState::Up)->rect;
    const QRect light = pixelsOf(area);

    f.item.drawStatusItemIndicatorForState(ConnectionState::NotTesting);
    saveScreenshot(f.view.image(), "state-5");
    EXPECT_EQ(inkIn(f.view.image(), light, Qt::black).textColour + inkIn(f.view.image(), light, Qt::black).otherColour,
              0);

    f.item.drawStatusItemIndicatorForState(ConnectionState::IPTrafficOnly);
    saveScreenshot(f.view.image(), "state-6");
    EXPECT_TRUE(near(f.view.image().pixelColor(light.center()), expected(kStatusLightGreen)));
    EXPECT_EQ(f.view.image().pixelColor(light.center()), QColor::fromRgbF(0.494f, 0.945f, 0.173f).rgb());
}

TEST(StatusItemImageTest, TheTrayGetsANewImageOnlyWhenTheDrawingChanges)
{
    ItemFixture f(0, ColorScheme::Dark, false);
    f.item.drawSpeedInStatusItemWithFirstString("1Kb↓", "0Kb↑");
    const int afterFirst = f.view.iconUpdates();
    for (int i = 0; i < 5; ++i) f.item.drawSpeedInStatusItemWithFirstString("1Kb↓", "0Kb↑");
    f.item.drawStatusItemIndicatorForState(ConnectionState::NotTesting);  // already so
    EXPECT_EQ(f.view.iconUpdates(), afterFirst);
    f.item.drawSpeedInStatusItemWithFirstString("2Kb↓", "0Kb↑");
    EXPECT_EQ(f.view.iconUpdates(), afterFirst + 1);
}

TEST(StatusItemImageTest, HidingAndShowingMakesANewTrayIconWhoseMenuListsEveryInterface)
{
    ItemFixture f(0, ColorScheme::Dark, false);
    f.model.onChange = [&] { f.view.statusMenuChanged(); };
    f.model.append({1, "eth0", "Ethernet", true});
    f.model.append({2, "wlan0", "Wi-Fi", false});
    f.model.append({3, "10.0.0.1#2", "Router WAN", false});
    f.model.removeItemWithTag(2);
    f.model.append({4, "wlan0", "Wi-Fi", false});  // back with a new tag
    ASSERT_NE(f.view.trayIcon(), nullptr);
    const QSystemTrayIcon* first = f.view.trayIcon();
    auto interfaceTitles = [&] {
        QStringList titles;
        for (QAction* action : f.view.trayIcon()->contextMenu()->actions())
            if (action->isCheckable()) titles << action->text() + (action->isChecked() ? "*" : "");
        return titles;
    };
    EXPECT_EQ(interfaceTitles(), (QStringList{"Ethernet*", "Router WAN", "Wi-Fi"}));

    f.item.toggleStatusMenu();
    EXPECT_EQ(f.view.trayIcon(), nullptr);
    EXPECT_FALSE(f.view.toggleAction()->isChecked());
    f.model.setTitle(3, "Gateway");  // renamed while hidden
    f.item.toggleStatusMenu();
    ASSERT_NE(f.view.trayIcon(), nullptr);
    EXPECT_TRUE(f.view.toggleAction()->isChecked());
    EXPECT_EQ(interfaceTitles(), (QStringList{"Ethernet*", "Gateway", "Wi-Fi"}));
    EXPECT_FALSE(f.view.image().isNull());
    (void)first;
}

TEST(StatusItemImageTest, ChoosingFromEitherMenuAsksForTheTagAndTheCheckMarkFollowsTheModel)
{
    test::TestPlatform env;
    StatusMenuModel model;
    QMenu panelMenu;
    std::vector<std::int64_t> chosen;
    TrayStatusItem view{model, panelMenu, true,
                        TrayStatusItem::Actions{.chooseInterface =
                                                    [&](std::int64_t tag) {
                                                        chosen.push_back(tag);
                                                        for (const auto& item : std::vector(model.items()))
                                                            model.setChecked(item.tag, item.tag == tag);
                                                    },
                                                .toggleStatusItem = {},
                                                .showStatusPanel = {},
                                                .quit = {}}};
    model.onChange = [&] { view.statusMenuChanged(); };
    model.append({5, "eth0", "Ethernet", true});
    model.append({6, "wlan0", "Wi-Fi", false});

    QAction* wifi = view.panelMirror().actionForTag(6);
    ASSERT_NE(wifi, nullptr);
    wifi->trigger();
    EXPECT_EQ(chosen, (std::vector<std::int64_t>{6}));
    EXPECT_TRUE(wifi->isChecked());
    EXPECT_FALSE(view.panelMirror().actionForTag(5)->isChecked());
    // Choosing the displayed one again keeps its check mark.
    wifi->trigger();
    EXPECT_TRUE(wifi->isChecked());

    model.removeItemWithTag(6);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.panelMirror().actionForTag(6), nullptr);
    EXPECT_FALSE(panelMenu.actions().contains(wifi));
}

}  // namespace
}  // namespace vantorel
