#include "udp/WorkerPool.h"

#include <algorithm>
#include <thread>

namespace vantorel {

// Zero becomes max(2, hardware_concurrency()), so a machine that reports 0 or 1 processors still
// gets two threads.
WorkerPool::WorkerPool(unsigned threadCount)
    : pool_("UDP worker", threadCount != 0 ? threadCount : std::max(2u, std::thread::hardware_concurrency()),
            PendingTasks::Drop)
{
}

}  // namespace vantorel
