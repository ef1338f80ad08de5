/*
 * Prints the offending function's name and aborts, flushing first because abort does not flush
 * streams.
 */
#include "base/MainThreadCheck.h"

#include <cstdio>
#include <cstdlib>

namespace vantorel {

void mainThreadViolation(const char* function)
{
    std::fprintf(stderr, "%s called off the main thread: it must run on the main thread (the run loop's)\n", function);
    std::fflush(stderr);
    std::abort();
}

}  // namespace vantorel
