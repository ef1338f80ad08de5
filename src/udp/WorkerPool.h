#pragma once

#include "base/TaskQueue.h"
#include "udp/DispatchQueue.h"

namespace vantorel {

// A fixed set of threads that run submitted work concurrently; it stands for the system's
// high-priority concurrent queue. Destroying the pool waits for the tasks that are running and
// drops those that have not started; work submitted during or after that is dropped too.
class WorkerPool final : public DispatchQueue {
public:
    // Zero picks one thread per processor, at least two.
    explicit WorkerPool(unsigned threadCount = 0);

    void async(std::function<void()> work) override { pool_.post(std::move(work)); }
    std::size_t threadCount() const { return pool_.threadCount(); }

private:
    TaskPool pool_;
};

}  // namespace vantorel
