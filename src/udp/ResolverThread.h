#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/TaskQueue.h"
#include "udp/HostResolver.h"

namespace vantorel {

// Looks host names up one at a time on a thread of its own, so that a slow resolver never holds
// up a socket's sending and receiving. The thread starts with the first lookup.
class ResolverThread {
public:
    using Completion = std::function<void(HostResolution)>;

    explicit ResolverThread(HostResolver& resolver)
        : resolver_(resolver), lookups_("UDP resolver", PendingTasks::Drop, SerialTaskQueue::Start::WithFirstTask)
    {
    }
    ResolverThread(const ResolverThread&) = delete;
    ResolverThread& operator=(const ResolverThread&) = delete;

    // `done` runs on the resolver thread.
    void resolve(std::string host, std::uint16_t port, Completion done);
    // Drops lookups not yet started, waits for the one in progress, and ends the thread. Later
    // lookups are dropped.
    void stop() { lookups_.shutdown(); }

private:
    HostResolver& resolver_;
    SerialTaskQueue lookups_;
};

}  // namespace vantorel
