#pragma once

// Checks, on entry to a main-thread function, that it runs on the main thread:
//
//     VANTOREL_ASSERT_MAIN_THREAD(platform_.runLoop);
//
// The argument is anything with a thread-safe `bool isMainThread() const` (the RunLoop). A call
// from another thread prints the function's name and aborts at once, instead of racing quietly
// with the main thread. Debug and sanitizer builds check; release builds compile the check out
// (the expression is still type-checked there, never evaluated).

#if !defined(NDEBUG) || defined(VANTOREL_THREAD_CHECKS)
#define VANTOREL_MAIN_THREAD_CHECKS 1
#else
#define VANTOREL_MAIN_THREAD_CHECKS 0
#endif

namespace vantorel {

inline constexpr bool kMainThreadChecks = VANTOREL_MAIN_THREAD_CHECKS != 0;

// Reports `function` called off the main thread and aborts.
[[noreturn]] void mainThreadViolation(const char* function);

}  // namespace vantorel

#if VANTOREL_MAIN_THREAD_CHECKS
#define VANTOREL_ASSERT_MAIN_THREAD(runLoop)                                                 \
    do {                                                                                     \
        if (!(runLoop).isMainThread()) ::vantorel::mainThreadViolation(__PRETTY_FUNCTION__); \
    } while (false)
#else
#define VANTOREL_ASSERT_MAIN_THREAD(runLoop)                 \
    do {                                                     \
        static_cast<void>(sizeof((runLoop).isMainThread())); \
    } while (false)
#endif
