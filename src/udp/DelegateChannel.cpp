#include "udp/DelegateChannel.h"

#include <cassert>

#include "udp/GCDAsyncUdpSocket.h"

namespace vantorel {

DelegateChannel::DelegateChannel(DispatchQueue& queue, std::weak_ptr<GCDAsyncUdpSocketDelegate> delegate,
                                 GCDAsyncUdpSocket& sender)
    : queue_(queue), delegate_(std::move(delegate)), sender_(&sender)
{
}

void DelegateChannel::setDelegate(std::weak_ptr<GCDAsyncUdpSocketDelegate> delegate)
{
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

bool DelegateChannel::hasDelegate() const
{
    std::lock_guard lock(mutex_);
    return !delegate_.expired();
}

void DelegateChannel::enqueue(Call call)
{
    {
        std::lock_guard lock(mutex_);
        if (sender_ == nullptr) return;
        pending_.push_back(Pending{epoch_, std::move(call)});
        if (deliveryScheduled_) return;
        deliveryScheduled_ = true;
    }
    queue_.async([self = shared_from_this()] { self->deliverNext(); });
}

void DelegateChannel::startNewEpoch()
{
    std::lock_guard lock(mutex_);
    ++epoch_;
}

void DelegateChannel::detachSender()
{
    std::unique_lock lock(mutex_);
    // First stop new calls from starting, then let the one in progress finish.
    sender_ = nullptr;
    pending_.clear();
    callFinished_.wait(lock, [this] { return !callRunning_ || callThread_ == std::this_thread::get_id(); });
}

// Only one delivery task is ever scheduled, so calls never overlap and keep their order; each
// task makes one call and schedules the next, so a busy socket does not monopolise the queue.
void DelegateChannel::deliverNext()
{
    std::shared_ptr<GCDAsyncUdpSocketDelegate> delegate;
    GCDAsyncUdpSocket* sender = nullptr;
    Call call;
    {
        std::lock_guard lock(mutex_);
        assert(deliveryScheduled_);
        if (pending_.empty()) {
            deliveryScheduled_ = false;
            return;
        }
        Pending next = std::move(pending_.front());
        pending_.pop_front();
        if (next.epoch == epoch_ && sender_ != nullptr) {
            delegate = delegate_.lock();
            if (delegate) {
                sender = sender_;
                call = std::move(next.call);
                callRunning_ = true;
                callThread_ = std::this_thread::get_id();
            }
        }
    }
    if (call) {
        call(*delegate, *sender);
        // The delegate may be destroyed here, and may destroy the socket; only `this` is used below.
        delegate.reset();
        call = nullptr;
    }
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        callRunning_ = false;
        more = !pending_.empty();
        // While `more` holds the flag stays set, so enqueue() does not schedule a second task.
        if (!more) deliveryScheduled_ = false;
    }
    callFinished_.notify_all();
    if (more) queue_.async([self = shared_from_this()] { self->deliverNext(); });
}

}  // namespace vantorel
