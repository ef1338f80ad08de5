#include "udp/ResolverThread.h"

namespace vantorel {

void ResolverThread::resolve(std::string host, std::uint16_t port, Completion done)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        lookups_.push_back(Lookup{std::move(host), port, std::move(done)});
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
}

void ResolverThread::stop()
{
    std::deque<Lookup> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(lookups_);
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void ResolverThread::run()
{
    for (;;) {
        Lookup lookup;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !lookups_.empty(); });
            if (stopping_) return;
            lookup = std::move(lookups_.front());
            lookups_.pop_front();
        }
        lookup.done(resolver_.resolve(lookup.host, lookup.port));
    }
}

}  // namespace vantorel
