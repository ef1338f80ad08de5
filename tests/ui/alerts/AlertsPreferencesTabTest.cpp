/*
 * Tests the alerts preferences tab by driving its line edits with simulated keystrokes and reading
 * the results back through a Settings object backed by an in-memory store. The fixture builds the
 * store, the Settings and the tab in that order, so the tab works on the same Settings the tests
 * inspect. The tests check four things: committing a field writes its setting, clearing a field
 * removes that setting, stored values appear when the tab is shown, and the server URL problem
 * label is filled only for refused addresses.
 */
#include "ui/alerts/AlertsPreferencesTab.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "app/Settings.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

class AlertsPreferencesTabTest : public ::testing::Test {
protected:
    // Typing ends with Return, which ends the editing.
    void type(Setting key, const QString& text)
    {
        QLineEdit* field = tab.field(key);
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Delete);
        else
            QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Members are built top to bottom, so the store must come before settings and settings before
    // the tab, which is handed a reference to it.
    test::MemoryPreferencesStore store;
    Settings settings{store};
    AlertsPreferencesTab tab{settings};
};

TEST_F(AlertsPreferencesTabTest, EachFieldWritesItsSettingAndAnEmptyFieldRemovesIt)
{
    const std::pair<Setting, QString> entries[] = {
        {Setting::alertServerURL, "https://alerts.example.net:8443/relay"},
        {Setting::pushServiceURL, "https://push.example.net"},
        {Setting::pushServiceServerKey, "AAAA-secret:key_1"},
        {Setting::alertAccountEmail, "account@example.org"},
    };
    for (const auto& [key, text] : entries) {
        type(key, text);
        // Streaming the stored name makes a failing iteration say which setting it was.
        EXPECT_EQ(settings.string(key), text.toStdString()) << Settings::row(key).storedName;
    }
    EXPECT_EQ(tab.field(Setting::pushServiceServerKey)->echoMode(), QLineEdit::Password);
    // Clearing the email after all four fields were written must remove only that key, while the
    // server URL written earlier stays.
    type(Setting::alertAccountEmail, "");
    EXPECT_FALSE(settings.contains(Setting::alertAccountEmail));
    EXPECT_TRUE(settings.contains(Setting::alertServerURL));
}

TEST_F(AlertsPreferencesTabTest, ReadsTheStoredValuesWhenShown)
{
    // These values are written before show(), and the fields are expected to pick them up then; a
    // setting never written gives an empty field.
    settings.setString(Setting::alertServerURL, "http://127.0.0.1:8080");
    settings.setString(Setting::pushServiceServerKey, "stored-key");
    tab.show();
    EXPECT_EQ(tab.field(Setting::alertServerURL)->text(), "http://127.0.0.1:8080");
    EXPECT_EQ(tab.field(Setting::pushServiceServerKey)->text(), "stored-key");
    EXPECT_TRUE(tab.field(Setting::alertAccountEmail)->text().isEmpty());
}

TEST_F(AlertsPreferencesTabTest, ShowsWhyTheAlertServerURLCannotBeUsed)
{
    struct Case {
        QString text;
        bool refused;
    };
    // Refused: an empty text, a non-HTTP scheme and an address with user info. Accepted: an HTTPS
    // address with a path and a bracketed IPv6 literal with a port.
    const Case cases[] = {
        {"", true},
        {"ftp://alerts.example.net", true},
        {"https://user@alerts.example.net", true},
        {"https://alerts.example.net/relay", false},
        {"http://[::1]:8080", false},
    };
    for (const auto& [text, refused] : cases) {
        // Only setText is used, with no Return, so the label is expected to follow the text as it
        // changes rather than waiting for a commit.
        tab.field(Setting::alertServerURL)->setText(text);
        // An empty label means no problem, so emptiness must equal "not refused".
        EXPECT_EQ(tab.serverURLProblemLabel()->text().isEmpty(), !refused) << text.toStdString();
    }
}

}  // namespace
}  // namespace vantorel
