#pragma once

#include "udp/HostResolver.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vantorel {

// Looks host names up one at a time on a thread of its own, so that a slow resolver never holds
// up a socket's sending and receiving. The thread starts with the first lookup.
class ResolverThread {
public:
    using Completion = std::function<void(HostResolution)>;

    explicit ResolverThread(HostResolver& resolver) : resolver_(resolver) {}
    ~ResolverThread() { stop(); }
    ResolverThread(const ResolverThread&) = delete;
    ResolverThread& operator=(const ResolverThread&) = delete;

    // `done` runs on the resolver thread.
    void resolve(std::string host, std::uint16_t port, Completion done);
    // Drops lookups not yet started, waits for the one in progress, and ends the thread. Later
    // lookups are dropped.
    void stop();

private:
    struct Lookup {
        std::string host;
        std::uint16_t port = 0;
        Completion done;
    };
    void run();

    HostResolver& resolver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Lookup> lookups_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vantorel
