#include "udp/SocketQueue.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>

namespace vantorel {

SocketQueue::SocketQueue(Handler& handler) : handler_(handler), wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (!wakeFd_.valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
}

SocketQueue::~SocketQueue() { stop(); }

void SocketQueue::start()
{
    assert(!thread_.joinable());
    thread_ = std::thread([this] { run(); });
}

void SocketQueue::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable()) {
        assert(!isCurrentThread());
        thread_.join();
    }
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(tasks_);
}

void SocketQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        tasks_.push_back(std::move(task));
    }
    wake();
}

void SocketQueue::sync(const std::function<void()>& task)
{
    if (isCurrentThread()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    async([&task, &done] {
        task();
        done.set_value();
    });
    finished.wait();
}

void SocketQueue::wake()
{
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) means a wake-up is already pending.
    [[maybe_unused]] auto written = ::write(wakeFd_.get(), &one, sizeof one);
}

bool SocketQueue::runTasks()
{
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        batch.swap(tasks_);
    }
    while (!batch.empty()) {
        auto task = std::move(batch.front());
        batch.pop_front();
        task();
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
    }
    return true;
}

void SocketQueue::run()
{
    std::vector<Watch> watches;
    std::vector<pollfd> fds;
    for (;;) {
        if (!runTasks()) return;

        watches.clear();
        std::optional<Clock::time_point> deadline;
        handler_.prepareWait(watches, deadline);

        fds.clear();
        fds.push_back(pollfd{wakeFd_.get(), POLLIN, 0});
        for (const Watch& watch : watches) {
            short events = 0;
            if (watch.readable) events |= POLLIN;
            if (watch.writable) events |= POLLOUT;
            if (events != 0) fds.push_back(pollfd{watch.fd, events, 0});
        }

        int timeoutMs = -1;
        if (deadline) {
            const auto remaining = *deadline - Clock::now();
            // Round up so the wait never ends just before the deadline and spins.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
            timeoutMs = ms <= 0 ? 0 : static_cast<int>(std::min<long long>(ms, 60'000));
        }

        const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::abort();  // poll() fails only on bad arguments: a broken invariant.
        }

        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto readBytes = ::read(wakeFd_.get(), &count, sizeof count);
            // Work queued during the wait (a pause, a close) was asked for before the caller could
            // know of the events this wait saw, so it comes first; the handler re-checks its state.
            if (!runTasks()) return;
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            const short revents = fds[i].revents;
            if (revents == 0) continue;
            // Errors and hang-ups count as readable: the read then reports them.
            const bool readable = (revents & (POLLIN | POLLERR | POLLHUP)) != 0;
            const bool writable = (revents & (POLLOUT | POLLERR)) != 0;
            handler_.descriptorReady(fds[i].fd, readable && (fds[i].events & POLLIN),
                                     writable && (fds[i].events & POLLOUT));
        }
        if (deadline && Clock::now() >= *deadline) handler_.deadlineReached();
    }
}

}  // namespace vantorel
