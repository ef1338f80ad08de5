/*
 * Writes each notification's title and text to the log at info level.
 */
#include "platform/LoggingNotifier.h"

namespace vantorel {

void LoggingNotifier::post(const std::string& title, const std::string& text)
{
    log_.info("notification: " + title + ": " + text);
}

}  // namespace vantorel
