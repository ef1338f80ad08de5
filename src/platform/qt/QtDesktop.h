#pragma once

#include "base/Logger.h"
#include "platform/Desktop.h"

namespace vantorel {

class QtDesktop final : public Desktop {
public:
    explicit QtDesktop(Logger& log) : log_(log) {}
    bool openUrl(const std::string& url) override;

private:
    Logger& log_;
};

// Without a desktop nothing is opened; the URL goes to the log so a user can open it by hand.
class LoggingDesktop final : public Desktop {
public:
    explicit LoggingDesktop(Logger& log) : log_(log) {}
    bool openUrl(const std::string& url) override
    {
        log_.info("no desktop to open " + url);
        return false;
    }

private:
    Logger& log_;
};

}  // namespace vantorel
