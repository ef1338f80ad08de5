/*
 * Resolves host names to IPv4 and IPv6 addresses, at once for numeric text or in the background
 * for names. HostLookup::start puts host and completion into a State shared with a process-wide
 * LookupPool, which resolves on detached threads and queues lookups beyond
 * HostLookup::kMaxThreads. The completion runs at most once; destroying the handle gives the
 * lookup up, removes it from the queue and ensures the completion no longer runs.
 */
#include "platform/HostLookup.h"

#include <arpa/inet.h>
#include <cerrno>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace vantorel {

namespace {

std::optional<HostAddress> addressFrom(const sockaddr* address, socklen_t length)
{
    // Other families are skipped; the socket address is kept byte for byte next to its numeric
    // text.
    if (address->sa_family != AF_INET && address->sa_family != AF_INET6) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = address->sa_family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    if (!inet_ntop(address->sa_family, raw, text, sizeof text)) return std::nullopt;
    HostAddress result;
    result.family = address->sa_family;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(address);
    result.socketAddress.assign(bytes, bytes + length);
    result.numeric = text;
    return result;
}

HostLookupResult getAddresses(const std::string& host, int flags)
{
    HostLookupResult result;
    // c_str would cut the name at an embedded NUL and look up a different host.
    if (host.find('\0') != std::string::npos) {
        result.error = "the host name contains a NUL character";
        return result;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list each address once per socket type.
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    hints.ai_flags = flags;
    addrinfo* list = nullptr;
    const int status = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (status != 0) {
        result.error = status == EAI_SYSTEM ? std::system_category().message(errno) : gai_strerror(status);
        return result;
    }
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (auto address = addressFrom(entry->ai_addr, entry->ai_addrlen))
            result.addresses.push_back(std::move(*address));
    }
    freeaddrinfo(list);
    // A lookup that found only other families still counts as a failure.
    if (result.addresses.empty()) result.error = "no IPv4 or IPv6 address";
    return result;
}

}  // namespace

std::optional<HostAddress> numericHostAddress(const std::string& host)
{
    if (host.empty()) return std::nullopt;
    // AI_NUMERICHOST parses literal addresses only and never queries DNS; the first address is
    // returned.
    HostLookupResult found = getAddresses(host, AI_NUMERICHOST);
    if (found.addresses.empty()) return std::nullopt;
    return std::move(found.addresses.front());
}

// Shared by a lookup's handle and the pool. `done` is cleared when the lookup is given up or
// has run; both happen under `mutex`, so a handle that has given up knows `done` is not running.
struct HostLookup::State {
    std::mutex mutex;
    std::string host;
    Completion done;
    bool givenUp = false;
};

namespace {

// Runs lookups on detached threads, at most HostLookup::kMaxThreads at once. It is never
// destroyed: threads still waiting on the resolver when the process exits must find it there.
class LookupPool {
public:
    static LookupPool& shared()
    {
        static LookupPool* pool = new LookupPool;
        return *pool;
    }

    void submit(std::shared_ptr<HostLookup::State> state)
    {
        std::unique_lock lock(mutex_);
        // At the limit the lookup waits in the queue for a finishing worker.
        if (threads_ >= HostLookup::kMaxThreads) {
            waiting_.push_back(std::move(state));
            return;
        }
        ++threads_;
        try {
            std::thread([this, state] { work(state); }).detach();
        } catch (const std::system_error& error) {
            --threads_;
            // With another worker running, the queued lookup is taken later; with none, it would
            // never be, so it fails at once.
            if (threads_ > 0) {
                // A running thread takes it when it is done.
                waiting_.push_back(std::move(state));
                return;
            }
            // The pool lock is released first so a completion that starts another lookup does not
            // deadlock in submit.
            lock.unlock();
            HostLookupResult failed;
            failed.error = std::string("no thread for the lookup: ") + error.what();
            complete(*state, std::move(failed));
        }
    }

    // Drops a lookup that is still waiting for a thread.
    void forget(const HostLookup::State* state)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(waiting_, [state](const auto& waiting) { return waiting.get() == state; });
    }

    int threads()
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

    static void complete(HostLookup::State& state, HostLookupResult result)
    {
        std::lock_guard lock(state.mutex);
        // Running done under the state mutex lets the destructor, once it holds that mutex, know
        // the completion has finished and never starts.
        if (state.givenUp || !state.done) return;
        Completion done = std::move(state.done);
        state.done = nullptr;
        done(std::move(result));
    }

private:
    using Completion = HostLookup::Completion;

    void work(std::shared_ptr<HostLookup::State> state)
    {
        for (;;) {
            bool wanted = false;
            std::string host;
            {
                std::lock_guard lock(state->mutex);
                wanted = !state->givenUp;
                host = state->host;
            }
            // Host and flag are copied and the state lock released before getaddrinfo, which may
            // block long, so the destructor never waits on it.
            if (wanted) complete(*state, getAddresses(host, 0));
            state.reset();

            std::lock_guard lock(mutex_);
            if (waiting_.empty()) {
                // The count drops under the lock that guards the queue, so submit never queues a
                // lookup with no worker left to take it.
                --threads_;
                return;
            }
            state = std::move(waiting_.front());
            waiting_.pop_front();
        }
    }

    std::mutex mutex_;
    std::deque<std::shared_ptr<HostLookup::State>> waiting_;
    int threads_ = 0;
};

}  // namespace

std::unique_ptr<HostLookup> HostLookup::start(std::string host, Completion done)
{
    auto state = std::make_shared<State>();
    state->host = std::move(host);
    state->done = std::move(done);
    // The handle exists before submit because submit may complete the lookup on this thread when
    // no thread starts.
    std::unique_ptr<HostLookup> handle(new HostLookup(state));
    LookupPool::shared().submit(std::move(state));
    return handle;
}

HostLookup::~HostLookup()
{
    Completion dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->givenUp = true;
        dropped = std::move(state_->done);
        state_->done = nullptr;
    }
    // dropped is destroyed only at the end, outside the state lock; forget removes the lookup if
    // still queued.
    LookupPool::shared().forget(state_.get());
}

int HostLookup::threadsUnderWay() { return LookupPool::shared().threads(); }

}  // namespace vantorel
