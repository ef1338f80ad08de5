/*
 * Implements the main-thread run loop on Qt. Each timer owns a QTimer. Posted work is queued
 * through a QObject created with the loop, so it runs in the event loop of that object's thread.
 * Delayed work is queued first and then starts a single-shot timer on that thread, tied to the
 * same object, so deleting the loop drops any pending calls.
 */
#include "platform/qt/QtRunLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <cmath>

namespace vantorel {

namespace {

int toMilliseconds(double seconds)
{
    // Zero, negative and NaN delays all fire at once. The ceil means 1.0001 s waits 1001 ms and
    // never less than was asked.
    if (!(seconds > 0)) return 0;
    const double ms = std::ceil(seconds * 1000.0);
    // Clamped below the int limit that QTimer takes.
    return ms > 2'000'000'000.0 ? 2'000'000'000 : static_cast<int>(ms);
}

class QtTimer final : public Timer {
public:
    QtTimer(double interval, bool repeats, std::function<void()> action)
        : interval_(interval), repeats_(repeats), action_(std::move(action))
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setSingleShot(!repeats);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fire(); });
        startIn(interval);
    }
    ~QtTimer() override { timer_.stop(); }

    void invalidate() override
    {
        valid_ = false;
        timer_.stop();
    }
    bool isValid() const override { return valid_; }
    Date fireDate() const override { return fireDate_; }
    void setFireDate(Date date) override
    {
        if (!valid_) return;
        startIn(date.timeIntervalSince(Date::systemNow()));
    }
    double timeInterval() const override { return interval_; }

private:
    void startIn(double seconds)
    {
        fireDate_ = Date::systemNow().addingTimeInterval(seconds > 0 ? seconds : 0);
        timer_.start(toMilliseconds(seconds));
    }
    void fire()
    {
        if (!valid_) return;
        if (repeats_) {
            // If setFireDate restarted the timer with another delay, this restores the period for
            // later repeats.
            if (timer_.interval() != toMilliseconds(interval_)) timer_.start(toMilliseconds(interval_));
            fireDate_ = Date::systemNow().addingTimeInterval(interval_);
        } else {
            valid_ = false;
        }
        // Copy: the action may destroy this timer.
        auto action = action_;
        action();
    }

    QTimer timer_;
    double interval_;
    bool repeats_;
    bool valid_ = true;
    Date fireDate_;
    std::function<void()> action_;
};

}  // namespace

QtRunLoop::QtRunLoop() : context_(new QObject) {}

QtRunLoop::~QtRunLoop() { delete context_; }

Date QtRunLoop::now() const { return Date::systemNow(); }

std::unique_ptr<Timer> QtRunLoop::scheduleTimer(double interval, bool repeats, std::function<void()> action)
{
    return std::make_unique<QtTimer>(interval, repeats, std::move(action));
}

void QtRunLoop::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

void QtRunLoop::postAfter(double delay, std::function<void()> work)
{
    QObject* context = context_;
    QMetaObject::invokeMethod(
        context_,
        [context, delay, work = std::move(work)]() mutable {
            // The timer starts from inside the queued call, so it is created on the loop's thread
            // whichever thread posted the work.
            QTimer::singleShot(std::chrono::milliseconds(toMilliseconds(delay)), Qt::PreciseTimer, context,
                               std::move(work));
        },
        Qt::QueuedConnection);
}

}  // namespace vantorel
