/*
 * Runs each lookup on the serial lookup thread; the lambda owns the host and the completion.
 */
#include "udp/ResolverThread.h"

namespace vantorel {

void ResolverThread::resolve(std::string host, std::uint16_t port, Completion done)
{
    lookups_.post(
        [this, host = std::move(host), port, done = std::move(done)] { done(resolver_.resolve(host, port)); });
}

}  // namespace vantorel
