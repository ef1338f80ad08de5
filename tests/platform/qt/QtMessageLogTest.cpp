/*
 * Tests that QtMessageLog, while it exists, sends Qt's message functions to a Logger at a matching
 * LogLevel. It also checks that destroying it gives Qt back the handler that was installed before
 * it. A fatal message must reach the log before the process ends.
 */
#include "platform/qt/QtMessageLog.h"

#include <QLoggingCategory>
#include <QString>
#include <gtest/gtest.h>

#include "base/StderrLogger.h"
#include "support/Fakes.h"

namespace vantorel {
namespace {

// The test expects this category's name as the prefix of its message: "qt.vantorel.test: ".
Q_LOGGING_CATEGORY(testCategory, "qt.vantorel.test")

TEST(QtMessageLogTest, QtMessagesReachTheLogWithTheirLevel)
{
    test::RecordingLogger log;
    {
        // The braces end this object's life before the recorded lines are checked.
        QtMessageLog messages(log);
        QLoggingCategory::setFilterRules("*.debug=true");
        qDebug("a debug message");
        qInfo("an info message");
        qWarning("a warning\nover two lines");
        qCritical("a critical message");
        qCWarning(testCategory) << "a warning of a category";
        QLoggingCategory::setFilterRules({});
    }
    // Messages of the default category arrive bare, a category message is prefixed with its
    // category's name, critical maps to Error, and text over two lines stays one entry.
    const std::vector<std::pair<LogLevel, std::string>> expected = {
        {LogLevel::Debug, "a debug message"},
        {LogLevel::Info, "an info message"},
        {LogLevel::Warning, "a warning\nover two lines"},
        {LogLevel::Error, "a critical message"},
        {LogLevel::Warning, "qt.vantorel.test: a warning of a category"},
    };
    EXPECT_EQ(log.lines, expected);
    // A fatal message cannot be sent here without ending the process, so its mapping is checked
    // through levelFor directly.
    EXPECT_EQ(QtMessageLog::levelFor(QtFatalMsg), LogLevel::Error);
}

// This is global because the handler must be a lambda with no captures so that it converts to the
// QtMessageHandler function pointer.
std::vector<std::string> sentinelMessages;

TEST(QtMessageLogTest, ThePreviousHandlerIsBackAfterwards)
{
    const QtMessageHandler original =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            sentinelMessages.push_back(message.toStdString());
        });
    test::RecordingLogger log;
    {
        QtMessageLog messages(log);
        qWarning("to the log");
    }
    // QtMessageLog has been destroyed by now, so this message must go to the sentinel handler and
    // not to the log.
    qWarning("to the handler before");
    qInstallMessageHandler(original);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(sentinelMessages, std::vector<std::string>{"to the handler before"});
}

TEST(QtMessageLogDeathTest, FatalMessageIsLoggedAsAnErrorLineBeforeTheProcessEnds)
{
    // The "threadsafe" style re-runs the test binary in the child instead of only forking, which
    // suits a process that may already have started threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The anchored pattern requires stderr to begin with exactly this line, so the error is
    // written in full before the process stops.
    EXPECT_DEATH(
        {
            StderrLogger log;
            QtMessageLog messages(log);
            qFatal("cannot go on: %d", 7);
        },
        "^vantorel: error: cannot go on: 7\n");
}

}  // namespace
}  // namespace vantorel
