#pragma once

// A ping engine that only records: tests answer each ping through the delegate it was queued
// with, as the engine would on the main thread. Header only, so the support library needs no
// link to the connection tester's library.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connection/PingEngine.h"

namespace vantorel::test {

// What the fake engines were asked to do; the test answers through the delegate each ping was
// queued with.
struct PingRecord {
    struct Queued {
        std::string host;
        GBZOPingDelegate* delegate = nullptr;
    };
    int enginesMade = 0;
    std::vector<double> timeouts;
    std::vector<Queued> queued;
};

class RecordingPingEngine final : public PingEngine {
public:
    explicit RecordingPingEngine(std::shared_ptr<PingRecord> record) : record_(std::move(record)) {}
    void setTimeout(double seconds) override { record_->timeouts.push_back(seconds); }
    void addPingToQueue(std::optional<std::string> host, GBZOPingDelegate* delegate) override
    {
        record_->queued.push_back({host.value_or(""), delegate});
    }

private:
    std::shared_ptr<PingRecord> record_;
};

// Engines that record into `record`, counted as they are made.
inline PingEngineFactory recordingPingEngines(std::shared_ptr<PingRecord> record)
{
    return [record = std::move(record)]() -> std::unique_ptr<PingEngine> {
        ++record->enginesMade;
        return std::make_unique<RecordingPingEngine>(record);
    };
}

}  // namespace vantorel::test
