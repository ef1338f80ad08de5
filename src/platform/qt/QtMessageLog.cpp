/*
 * Routes Qt's process-wide message handler into a Logger: the constructor publishes the logger in
 * a global atomic and installs forward, which maps each message's type to a level and puts its
 * category in front. The destructor puts back the earlier handler before it clears the pointer.
 */
#include "platform/qt/QtMessageLog.h"

#include <QString>
#include <atomic>
#include <cassert>
#include <cstring>

namespace vantorel {

namespace {

// Qt calls the handler from any thread; the loggers are thread-safe.
std::atomic<Logger*> target{nullptr};

void forward(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // A message that reaches the handler while no log is set is dropped, not logged.
    if (Logger* log = target.load())
        log->log(QtMessageLog::levelFor(type), QtMessageLog::textFor(context.category, message));
}

}  // namespace

QtMessageLog::QtMessageLog(Logger& log)
{
    [[maybe_unused]] Logger* const before = target.exchange(&log);
    assert(before == nullptr && "one QtMessageLog at a time");
    previous_ = qInstallMessageHandler(forward);
}

QtMessageLog::~QtMessageLog()
{
    qInstallMessageHandler(previous_);
    target.store(nullptr);
}

LogLevel QtMessageLog::levelFor(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return LogLevel::Debug;
    case QtInfoMsg: return LogLevel::Info;
    case QtWarningMsg: return LogLevel::Warning;
    case QtCriticalMsg:
    case QtFatalMsg: return LogLevel::Error;
    }
    // Reached only for a type value outside the ones listed above.
    return LogLevel::Warning;
}

std::string QtMessageLog::textFor(const char* category, const QString& message)
{
    std::string text;
    if (category && *category && std::strcmp(category, "default") != 0) {
        text = category;
        text += ": ";
    }
    text += message.toStdString();
    return text;
}

}  // namespace vantorel
