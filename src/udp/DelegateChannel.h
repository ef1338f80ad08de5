#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "udp/DispatchQueue.h"

namespace vantorel {

class GCDAsyncUdpSocket;
class GCDAsyncUdpSocketDelegate;

// Carries one socket's delegate calls to its delegate queue: one call at a time, in the order
// they were queued, even on a concurrent queue (the delegate's own state needs no lock for
// calls from one socket). A call is made only if, when its turn comes, the delegate still
// exists, the socket still exists, and the socket has not been closed since the call was queued.
class DelegateChannel : public std::enable_shared_from_this<DelegateChannel> {
public:
    using Call = std::function<void(GCDAsyncUdpSocketDelegate&, GCDAsyncUdpSocket&)>;

    DelegateChannel(DispatchQueue& queue, std::weak_ptr<GCDAsyncUdpSocketDelegate> delegate, GCDAsyncUdpSocket& sender);

    void setDelegate(std::weak_ptr<GCDAsyncUdpSocketDelegate> delegate);
    bool hasDelegate() const;

    // Safe from any thread.
    void enqueue(Call call);
    // Calls queued so far will not be made; calls queued from now on will.
    void startNewEpoch();
    // The socket is going away: no call starts from now on, and a call running on another
    // thread is waited for. Called from inside a call, it does not wait for that call.
    void detachSender();

private:
    struct Pending {
        std::uint64_t epoch;
        Call call;
    };
    void deliverNext();

    DispatchQueue& queue_;
    mutable std::mutex mutex_;
    std::condition_variable callFinished_;
    std::weak_ptr<GCDAsyncUdpSocketDelegate> delegate_;
    GCDAsyncUdpSocket* sender_;
    std::deque<Pending> pending_;
    std::uint64_t epoch_ = 0;
    bool deliveryScheduled_ = false;
    bool callRunning_ = false;
    std::thread::id callThread_;
};

}  // namespace vantorel
