#pragma once

#include <QtGlobal>
#include <string>

#include "base/Logger.h"

class QString;

namespace vantorel {

// Sends Qt's own messages (its platform plug-ins, D-Bus, speech, widgets) to our log while it
// lives, so they reach standard error as "vantorel: <level>: " lines like every other diagnostic.
// Qt has one handler per process, so one of these at a time; destroying it puts back the handler
// it replaced. A fatal message is logged as an error, then Qt ends the process as it always does.
class QtMessageLog {
public:
    explicit QtMessageLog(Logger& log);
    ~QtMessageLog();
    QtMessageLog(const QtMessageLog&) = delete;
    QtMessageLog& operator=(const QtMessageLog&) = delete;

    static LogLevel levelFor(QtMsgType type);
    // "<category>: <message>"; Qt's "default" category is left out.
    static std::string textFor(const char* category, const QString& message);

private:
    QtMessageHandler previous_;
};

}  // namespace vantorel
