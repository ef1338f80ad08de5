#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vantorel::test {

// A small DNS server on UDP for tests: answers A queries for the names it is given (TTL 0, so
// nothing may keep them), "no such name" for others, and no AAAA records. It can go silent
// (reads queries and answers none), answer late, or stop (its port is closed, so the resolver is
// refused at once). Queries are counted per name. One thread; stops and joins when destroyed.
class LocalDnsServer {
public:
    enum class Mode { Answer, Silent };

    // Listens on `address` (numeric IPv4), port 53; `whyNot` says why it could not.
    LocalDnsServer(const std::string& address, std::string& whyNot);
    ~LocalDnsServer();
    LocalDnsServer(const LocalDnsServer&) = delete;
    LocalDnsServer& operator=(const LocalDnsServer&) = delete;

    bool listening() const { return fd_ >= 0; }

    void addRecord(const std::string& name, const std::string& ipv4);
    void setMode(Mode mode) { mode_ = mode; }
    // Seconds to hold every answer back.
    void setAnswerDelay(double seconds);
    // Closes the port for good.
    void stop();

    // A queries received for `name` (also while silent).
    int queries(const std::string& name) const;

private:
    void serve();

    int fd_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::atomic<Mode> mode_{Mode::Answer};
    mutable std::mutex mutex_;
    std::map<std::string, std::string> records_;
    std::map<std::string, int> queries_;
    double answerDelay_ = 0.0;
    std::thread thread_;
};

}  // namespace vantorel::test
