/*
 * Exercises URLMonitorWindow against the monitor fixture's urlTester, fake run loop, probe, recent
 * list and scripted dialogs. The fixture builds one window over the monitor and the default theme
 * colours with no owner callbacks, shows it and flushes events. Tests then drive popups by tag,
 * check boxes, text fields and buttons, and read back both the monitor's config and what the
 * window shows. Changes made directly on the monitor reach the window only through refresh() or
 * the window's own timer, so tests call one or the other before checking. Log views are checked
 * character by character for their theme colours.
 */
#include "ui/urlmonitor/URLMonitorWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

#include "support/QtEventWait.h"
#include "ui/urlmonitor/RecentConfigurationsPopover.h"
#include "ui/urlmonitor/ThemeColor.h"
#include "ui/urlmonitor/URLMonitorLogView.h"
#include "urlmonitor/MonitorFixture.h"

namespace vantorel {
namespace {

// colors is declared before window, so it is constructed first and exists by the time window's
// constructor receives it.
class URLMonitorWindowTest : public test::MonitorFixture {
protected:
    // The empty callbacks leave the window without a close notice or an alerts opener, which is
    // why the alert boxes stay hidden in this window.
    URLMonitorWindowTest() : window(monitor, recent, colors, {})
    {
        window.show();
        QApplication::processEvents();
    }

    // Items are found by the tag stored as qlonglong item data, not by position. activated is
    // emitted by hand because Qt emits it only for user interaction, not for setCurrentIndex.
    void choose(URLMonitorPopup popup, std::int64_t tag)
    {
        QComboBox* combo = window.popup(popup);
        const int index = combo->findData(QVariant::fromValue<qlonglong>(tag));
        ASSERT_GE(index, 0) << "no item with tag " << tag;
        combo->setCurrentIndex(index);
        Q_EMIT combo->activated(index);
    }

    // Reads the current item's tag back, so the shown choice can be compared with the stored one.
    std::int64_t shownTag(URLMonitorPopup popup) const { return window.popup(popup)->currentData().toLongLong(); }

    // The colour of the character at `position` of a log view.
    QColor colorAt(URLMonitorLogView* view, int position) const
    {
        // A cursor's charFormat is the format of the character before it, so the cursor is placed
        // one past position.
        QTextCursor cursor(view->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat().foreground().color();
    }
    QColor theme(const char* name) const { return toQColor(colors.colorForName(name)); }

    DefaultColorTheme colors;
    URLMonitorWindow window;
};

TEST_F(URLMonitorWindowTest, PopupsCarryTheTagsAndSelectingOneSetsTheMonitor)
{
    // The defaults: the interval popup starts at "10 seconds" but shows kDefaultTestIntervalTag,
    // labelled "5 minutes", and the duration shows "30 days".
    EXPECT_EQ(window.popup(URLMonitorPopup::TestInterval)->itemText(0), "10 seconds");
    EXPECT_EQ(window.popup(URLMonitorPopup::TestDuration)->currentText(), "30 days");
    EXPECT_EQ(shownTag(URLMonitorPopup::TestInterval), kDefaultTestIntervalTag);
    EXPECT_EQ(window.popup(URLMonitorPopup::TestInterval)->currentText(), "5 minutes");

    // Each case pairs a popup and a tag with the accessor that reads back what the monitor stored
    // for it.
    struct Case {
        URLMonitorPopup popup;
        std::int64_t tag;
        std::function<std::int64_t(const urlTester&)> stored;
    };
    const Case cases[] = {
        {URLMonitorPopup::TestInterval, 102, [](const urlTester& m) { return m.config().testIntervalTag; }},
        {URLMonitorPopup::RetryInterval, 8, [](const urlTester& m) { return m.config().retryIntervalTag; }},
        {URLMonitorPopup::TestDuration, kGoForeverDurationTag,
         [](const urlTester& m) { return m.config().testDurationTag; }},
        {URLMonitorPopup::PrimaryTimeOut, 6, [](const urlTester& m) { return m.config().primaryTimeOutTag; }},
        {URLMonitorPopup::SecondaryTimeOut, 1, [](const urlTester& m) { return m.config().secondaryTimeOutTag; }},
        {URLMonitorPopup::GraphType, 3, [](const urlTester& m) { return m.config().graphTypeTag; }},
        {URLMonitorPopup::PrimaryLocation, 2,
         [](const urlTester& m) { return locationTag(m.config().primaryURLisOnTheOpenInternet); }},
        {URLMonitorPopup::SecondaryLocation, 2,
         [](const urlTester& m) { return locationTag(m.config().secondaryURLisOnTheOpenInternet); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        choose(c.popup, c.tag);
        EXPECT_EQ(c.stored(monitor), c.tag);
        EXPECT_EQ(shownTag(c.popup), c.tag);
    }
    // The tags have already been turned into values: interval tag 102 gives 30 s, retry tag 8
    // gives 300 s, primary timeout tag 6 gives 120 s, and the forever tag sets goForever.
    EXPECT_DOUBLE_EQ(monitor.testInterval, 30.0);
    EXPECT_DOUBLE_EQ(monitor.retryInterval, 300.0);
    EXPECT_TRUE(monitor.goForever);
    EXPECT_DOUBLE_EQ(monitor.primaryTimeOut, 120.0);

    // The primary back on the Internet pulls the secondary along, and the window shows it.
    choose(URLMonitorPopup::PrimaryLocation, 1);
    // The secondary follows to tag 1, and its item tag 2 is hidden while the primary is on the
    // Internet.
    EXPECT_EQ(shownTag(URLMonitorPopup::SecondaryLocation), 1);
    EXPECT_FALSE(window.popupItemVisible(URLMonitorPopup::SecondaryLocation, 2));

    // Ping mode: the short intervals come, the speed graphs and the HTTP-only boxes go.
    EXPECT_FALSE(window.popupItemVisible(URLMonitorPopup::TestInterval, 101));
    choose(URLMonitorPopup::Protocol, 1);
    EXPECT_TRUE(monitor.config().testProtocolIsPingNotHTTP);
    EXPECT_TRUE(window.popupItemVisible(URLMonitorPopup::TestInterval, 101));
    EXPECT_TRUE(window.popupItemVisible(URLMonitorPopup::RetryInterval, 0));
    EXPECT_FALSE(window.popupItemVisible(URLMonitorPopup::GraphType, 2));
    // The graph item tag 2 is hidden, yet the graph type already chosen (tag 3) stays selected.
    EXPECT_EQ(shownTag(URLMonitorPopup::GraphType), 3);
    EXPECT_TRUE(window.checkBox(URLMonitorCheckBox::UniqueURLs)->isHidden());
    EXPECT_TRUE(window.checkBox(URLMonitorCheckBox::DisplayHeaderInfo)->isHidden());
}

TEST_F(URLMonitorWindowTest, CheckBoxesAndATagNoMenuListsFollowTheMonitor)
{
    // Each click flips a default: autosave goes from on to off, header info from off to on.
    window.checkBox(URLMonitorCheckBox::Autosave)->click();
    window.checkBox(URLMonitorCheckBox::DisplayHeaderInfo)->click();
    EXPECT_FALSE(monitor.config().autosaveOn);
    EXPECT_TRUE(monitor.config().displayHeaderInfo);

    // Tag 9 is a second name for 61 days that the menu does not list.
    monitor.setTestDuration(9);
    // setTestDuration changes the monitor directly, so refresh() is needed before the popup can
    // show it.
    window.refresh();
    EXPECT_EQ(shownTag(URLMonitorPopup::TestDuration), 9);
    EXPECT_EQ(window.popup(URLMonitorPopup::TestDuration)->currentText(), "61 days");
}

TEST_F(URLMonitorWindowTest, TheLockAfterStartFreezesTheURLFieldsAndTheOtherProtocol)
{
    QLineEdit* primary = window.urlField(URLField::Primary);
    QLineEdit* secondary = window.urlField(URLField::Secondary);
    primary->setFocus();
    QTest::keyClicks(primary, "shop.test");
    // Leaving the field asks where the URL is; the scripted answer is the first button.
    QTest::keyClick(primary, Qt::Key_Return);
    // Exactly one alert is raised, by leaving the primary field and not by typing the secondary.
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts[0].messageText, "Specify Primary URL Location");
    QTest::keyClicks(secondary, "http://isp.test/");
    // Typed text reaches the config without leaving the field, as the secondary shows.
    EXPECT_EQ(monitor.config().primaryURL, "shop.test");
    EXPECT_EQ(monitor.config().secondaryURL, "http://isp.test/");

    // Starting the monitor locks the URL fields and the protocol menu, and announces the lock with
    // an alert.
    window.startButton()->click();
    EXPECT_TRUE(monitor.on);
    EXPECT_TRUE(window.startButton()->isChecked());
    EXPECT_EQ(window.startButton()->text(), "Stop");
    EXPECT_EQ(dialogs.alerts.back().messageText, "URL Fields & Protocol Type Menu Now Locked");
    // Validation cleaned the primary field, and the window shows the cleaned text.
    EXPECT_EQ(primary->text(), "http://shop.test");

    EXPECT_TRUE(primary->isReadOnly());
    EXPECT_TRUE(secondary->isReadOnly());
    // Once locked, the protocol popup keeps only HTTP (item 0), and the primary's item tag 2 is
    // hidden.
    EXPECT_TRUE(window.popupItemVisible(URLMonitorPopup::Protocol, 0));
    EXPECT_FALSE(window.popupItemVisible(URLMonitorPopup::Protocol, 1));
    EXPECT_FALSE(window.popupItemVisible(URLMonitorPopup::PrimaryLocation, 2));
    // Typing into the read-only field changes neither the config nor the text.
    QTest::keyClicks(primary, "x");
    EXPECT_EQ(monitor.config().primaryURL, "http://shop.test");
    EXPECT_EQ(primary->text(), "http://shop.test");

    // Request Now is enabled only while the monitor runs.
    EXPECT_TRUE(window.requestNowButton()->isEnabled());
    window.startButton()->click();
    EXPECT_FALSE(monitor.on);
    EXPECT_EQ(window.countdownLabel()->text(), "Stopped");
    EXPECT_FALSE(window.requestNowButton()->isEnabled());
}

TEST_F(URLMonitorWindowTest, CountdownAndTitleRefreshOnTheTimer)
{
    // The title is set on the monitor, and the window is expected to copy it.
    monitor.setWindowTitle("URL Monitor 7");
    startWithURLs();
    // After the probe answers, one countdown interval of fake time lets the monitor write its
    // countdown text.
    test::answer(*probe, true);
    runLoop.advance(urlTester::kCountdownInterval);
    // The window's own timer picks up what the monitor's countdown wrote.
    ASSERT_TRUE(test::runEventsUntil([&] { return window.countdownLabel()->text().startsWith("Test in: "); }, 10));
    EXPECT_EQ(window.countdownLabel()->text().toStdString(), monitor.controls().countdownText);
    EXPECT_EQ(window.windowTitle().toStdString(), monitor.controls().windowTitle);
    // For a reviewer's eye: the screenshot lands in the build folder.
    EXPECT_TRUE(window.grab().save("screenshot-url-monitor.png"));
}

TEST_F(URLMonitorWindowTest, LogsShowNewestFirstInTheirThemeColours)
{
    // Two activity entries are added in order, each with its own theme colour, plus one outage
    // entry.
    monitor.activityLogEntry("older line", urlcolor::errorCondition);
    monitor.activityLogEntry("newer line", urlcolor::logTextForURL2);
    monitor.urlOutageLogEntry(" Device Outage Log Started", urlcolor::outageLogStarted);
    window.refresh();

    URLMonitorLogView* activity = window.activityLogView();
    const QString text = activity->toPlainText();
    EXPECT_EQ(text.toStdString(), monitor.activityLogText());
    // Entries are shown newest first, so "newer line" comes before "older line".
    EXPECT_LT(text.indexOf("newer line"), text.indexOf("older line"));
    EXPECT_EQ(colorAt(activity, static_cast<int>(text.indexOf("newer line"))), theme(urlcolor::logTextForURL2));
    EXPECT_EQ(colorAt(activity, static_cast<int>(text.indexOf("older line"))), theme(urlcolor::errorCondition));
    // The activity view is read-only and uses a 12-point font.
    EXPECT_EQ(activity->font().pointSize(), 12);
    EXPECT_TRUE(activity->isReadOnly());

    // The outage entry begins with its date stamp in the stamp colour.
    URLMonitorLogView* outage = window.outageLogView();
    const QString outageText = outage->toPlainText();
    EXPECT_EQ(outageText.toStdString(), monitor.websiteOutageLogText());
    EXPECT_EQ(colorAt(outage, 0), theme(urlcolor::dateStamp));
    EXPECT_EQ(colorAt(outage, static_cast<int>(outageText.indexOf("Device Outage"))),
              theme(urlcolor::outageLogStarted));

    // Unchanged logs are not drawn again; a new entry goes on top of what is drawn.
    const int redraws = activity->redraws();
    window.refresh();
    monitor.activityLogEntry("newest line", urlcolor::dateStamp);
    window.refresh();
    EXPECT_EQ(activity->redraws(), redraws);
    EXPECT_EQ(activity->toPlainText().toStdString(), monitor.activityLogText());
    // The newest entry is at position 0 and drawn in the date-stamp colour.
    EXPECT_EQ(colorAt(activity, 0), theme(urlcolor::dateStamp));
}

TEST_F(URLMonitorWindowTest, ATestUnderWayShowsItsProgressAndItsSampleInColour)
{
    startWithURLs();
    runLoop.advance(0.5);
    // The response promises 4000 bytes and 1000 arrive, so the progress bar sits strictly between
    // its ends.
    test::respond(*probe, 200, {}, 4000);
    probe->pending.didReceiveData(1000);
    window.refresh();
    EXPECT_TRUE(window.progressBar()->isVisible());
    EXPECT_GT(window.progressBar()->value(), window.progressBar()->minimum());
    EXPECT_LT(window.progressBar()->value(), window.progressBar()->maximum());

    runLoop.advance(1.0);
    // Once the probe finishes the bar hides, and the log carries the retrieval line and the speed
    // line in their own colours.
    test::finish(*probe, URLProbeOutcome{true, {}, 4000, 0});
    window.refresh();
    EXPECT_FALSE(window.progressBar()->isVisible());
    URLMonitorLogView* activity = window.activityLogView();
    const QString text = activity->toPlainText();
    const auto at = [&](const char* piece) { return static_cast<int>(text.indexOf(piece)); };
    ASSERT_GE(at("Retrieved URL: "), 0);
    EXPECT_EQ(colorAt(activity, at("Retrieved URL: ")), theme(urlcolor::logTextForURL1));
    EXPECT_EQ(colorAt(activity, at("Estimated Data Speed")), theme(urlcolor::estimatedSpeedCondition));
}

TEST_F(URLMonitorWindowTest, AnnouncementFieldsSetTheMonitorsTexts)
{
    // The fields are found by object name. Each keystroke updates the monitor's announcement
    // texts.
    QTest::keyClicks(window.findChild<QLineEdit*>("outageAnnouncement"), "Shop down");
    QTest::keyClicks(window.findChild<QLineEdit*>("restoreAnnouncement"), "Shop back");
    EXPECT_EQ(monitor.config().serverOutageAnnouncement, "Shop down");
    EXPECT_EQ(monitor.config().serverRestoreAnnouncement, "Shop back");
    // A refresh leaves the typed text in place rather than clearing it.
    window.refresh();
    EXPECT_EQ(window.findChild<QLineEdit*>("outageAnnouncement")->text(), "Shop down");
}

TEST_F(URLMonitorWindowTest, RecentPopoverAppliesARowOnReturnAndRemovesItOnDelete)
{
    URLMonitorConfig first;
    first.primaryURL = "http://first.test/";
    first.secondaryURL = "http://isp.test/";
    URLMonitorConfig second = first;
    second.primaryURL = "10.0.0.9";
    second.testProtocolIsPingNotHTTP = true;
    second.testIntervalTag = 101;
    second.primaryURLisOnTheOpenInternet = second.secondaryURLisOnTheOpenInternet = false;
    // The second config is a Ping test on the LAN at interval tag 101, so its row reads
    // differently from the first.
    settings.recent = {monitorConfigToDict(first), monitorConfigToDict(second)};

    RecentConfigurationsPopover& popover = window.showRecentConfigurations();
    QTableWidget* table = popover.table();
    ASSERT_EQ(table->rowCount(), 2);
    // The second row shows the URL, "Ping", "10 seconds" for tag 101, the default duration "30
    // days", "LAN" and "?".
    const QStringList expected{"10.0.0.9", "Ping", "10 seconds", "30 days", "LAN", "?"};
    for (int column = 0; column < expected.size(); ++column)
        EXPECT_EQ(table->item(1, column)->text(), expected[column]);

    table->selectRow(1);
    EXPECT_TRUE(popover.loadButton()->isVisibleTo(&popover));
    // Return applies the selected row to the monitor and the window, then closes the popover.
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(monitor.config().primaryURL, "10.0.0.9");
    EXPECT_TRUE(monitor.config().testProtocolIsPingNotHTTP);
    EXPECT_EQ(window.urlField(URLField::Primary)->text(), "10.0.0.9");
    EXPECT_EQ(shownTag(URLMonitorPopup::Protocol), 1);

    // After reopening, Delete removes row 0 from both settings.recent and the table, and the
    // popover stays open.
    window.showRecentConfigurations();
    table->selectRow(0);
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_EQ(settings.recent.size(), 1u);
    EXPECT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 0)->text(), "10.0.0.9");
    EXPECT_TRUE(popover.isVisible());
}

TEST_F(URLMonitorWindowTest, ClosingTheWindowTellsItsOwner)
{
    int closes = 0;
    // Only the closed callback is given, so closes is incremented only through it.
    URLMonitorWindow other(monitor, recent, colors,
                           {.closed = [&] { ++closes; }, .monitorIsOpen = {}, .monitorGone = {}, .showAlerts = {}});
    other.show();
    other.close();
    // A second close of the same window still leaves the count at one.
    other.close();
    EXPECT_EQ(closes, 1);
    // The main window's graph area carries the object name "responseGraphArea".
    EXPECT_TRUE(window.responseGraphArea()->objectName() == "responseGraphArea");
}

TEST_F(URLMonitorWindowTest, AlertBoxesOpenThePopoverOnTheirSegmentAndShowTheMonitorsSwitches)
{
    // Without an opener there is nowhere to edit alerts: no boxes.
    EXPECT_FALSE(window.checkBox(URLMonitorCheckBox::EmailAlerts)->isVisibleTo(&window));

    // Records each alerts request as a tab index and the widget it is anchored to.
    std::vector<std::pair<int, const QWidget*>> opened;
    URLMonitorWindow other(monitor, recent, colors,
                           {.closed = {}, .monitorIsOpen = {}, .monitorGone = {},
                            .showAlerts = [&](int tab, const QWidget* anchor) { opened.emplace_back(tab, anchor); }});
    other.show();
    QCheckBox* email = other.checkBox(URLMonitorCheckBox::EmailAlerts);
    QCheckBox* mobile = other.checkBox(URLMonitorCheckBox::MobileAlerts);
    ASSERT_TRUE(email->isVisible());
    QTest::mouseClick(email, Qt::LeftButton);
    QTest::mouseClick(mobile, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    // The e-mail box opens tab 1 and the mobile box opens tab 0, each anchored to the box that was
    // clicked.
    EXPECT_EQ(opened[0], (std::pair<int, const QWidget*>{1, email}));
    EXPECT_EQ(opened[1], (std::pair<int, const QWidget*>{0, mobile}));
    // A click opens the pop-over only; the boxes keep showing the monitor's switches.
    EXPECT_FALSE(email->isChecked());
    EXPECT_FALSE(mobile->isChecked());
}

}  // namespace
}  // namespace vantorel
