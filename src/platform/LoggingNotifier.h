#pragma once

#include "base/Logger.h"
#include "platform/Notifier.h"

namespace vantorel {

// Notifications where no session bus or notification server exists: title and text go to the
// log. Nothing can be clicked, so the activation handler never runs.
class LoggingNotifier final : public Notifier {
public:
    explicit LoggingNotifier(Logger& log) : log_(log) {}
    void post(const std::string& title, const std::string& text) override;
    void setActivationHandler(std::function<void()>) override {}

private:
    Logger& log_;
};

}  // namespace vantorel
