#pragma once

#include <QObject>
#include <memory>

#include "platform/PowerEvents.h"
#include "platform/RunLoop.h"

namespace vantorel {

// Sleep and wake from logind's PrepareForSleep signal on the system bus.
class LogindPowerEvents final : public QObject, public PowerEvents {
    Q_OBJECT
public:
    // Returns none when there is no system bus or no logind on it.
    static std::unique_ptr<LogindPowerEvents> connect(RunLoop& runLoop);
    void setHandlers(std::function<void(Date)> willSleep, std::function<void(Date)> didWake) override;

private Q_SLOTS:
    void prepareForSleep(bool start);

private:
    explicit LogindPowerEvents(RunLoop& runLoop) : runLoop_(runLoop) {}
    RunLoop& runLoop_;
    std::function<void(Date)> willSleep_, didWake_;
};

}  // namespace vantorel
