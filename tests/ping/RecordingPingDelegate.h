/*
 * Test double for GBZOPingDelegate. Every one of the seven callbacks goes through record, which
 * appends an Event with its kind, the summary or error it was given (empty ones otherwise), the
 * engine's identifier and the arrival time, and then calls onEvent if one is set. Tests read
 * events directly, or use completions, which drops Send events and so leaves one entry per
 * finished ping. owner_ is taken when the delegate is built, so offThread flags any callback from
 * another thread. events and offThread have no lock.
 */
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "ping/GBZOPing.h"

namespace vantorel::test {

// Records every callback with the engine's identifier and the time it arrived, and checks that
// callbacks come on the thread that created it.
class RecordingPingDelegate final : public GBZOPingDelegate {
public:
    enum class Kind { Send, Reply, Unexpected, FailToSend, Fail, Timeout, SetupError };
    struct Event {
        Kind kind;
        GBPingSummary summary;
        PingError error;
        std::uint16_t identifier = 0;
        std::chrono::steady_clock::time_point at;
    };

    void pingDidSendPingWithSummary(GBZOPing& ping, const GBPingSummary& summary) override
    {
        record(ping, Kind::Send, summary, {});
    }
    void pingDidReceiveReplyWithSummary(GBZOPing& ping, const GBPingSummary& summary) override
    {
        record(ping, Kind::Reply, summary, {});
    }
    void pingDidReceiveUnexpectedReplyWithSummary(GBZOPing& ping, const GBPingSummary& summary) override
    {
        record(ping, Kind::Unexpected, summary, {});
    }
    void pingDidFailToSendPingWithSummary(GBZOPing& ping, const GBPingSummary& summary, const PingError& error) override
    {
        record(ping, Kind::FailToSend, summary, error);
    }
    void pingDidFailWithError(GBZOPing& ping, const PingError& error) override { record(ping, Kind::Fail, {}, error); }
    void pingDidTimeoutWithSummary(GBZOPing& ping, const GBPingSummary& summary) override
    {
        record(ping, Kind::Timeout, summary, {});
    }
    void pingReportPingSetupError(GBZOPing& ping, const PingError& error) override
    {
        record(ping, Kind::SetupError, {}, error);
    }

    // Callbacks that end a ping.
    std::vector<Event> completions() const
    {
        // Copies every non-Send event in arrival order. completionCount rebuilds this copy on each
        // call, so a runUntil predicate recounts from scratch every time it is checked.
        std::vector<Event> result;
        for (const auto& event : events)
            if (event.kind != Kind::Send) result.push_back(event);
        return result;
    }
    std::size_t completionCount() const { return completions().size(); }

    std::vector<Event> events;
    bool offThread = false;  // a callback arrived on another thread
    std::function<void(GBZOPing&, const Event&)> onEvent;

private:
    void record(GBZOPing& ping, Kind kind, const GBPingSummary& summary, const PingError& error)
    {
        // The comparison is against the thread that constructed the delegate, not the one that
        // created the engine.
        if (std::this_thread::get_id() != owner_) offThread = true;
        events.push_back(Event{kind, summary, error, ping.identifier(), std::chrono::steady_clock::now()});
        // The hook receives a reference into events, which stays valid only until the next
        // push_back.
        if (onEvent) onEvent(ping, events.back());
    }
    // Captured at construction, before any callback can arrive.
    std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace vantorel::test
