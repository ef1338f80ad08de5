#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <thread>

#include "base/MainThreadCheck.h"

namespace vantorel::test {

// Makes `call` on a thread of its own and waits for it: for the death tests of main-thread
// checks, which skip when the build leaves the checks out.
inline void callOffTheMainThread(const std::function<void()>& call) { std::thread(call).join(); }

inline constexpr const char* kNoMainThreadChecks = "main-thread checks are compiled out of this build";

// For a death test whose fixture has threads running (a ping engine's set-up queue): the child
// runs the test afresh up to the statement instead of forking a process with threads in it.
inline void useThreadsafeDeathTests() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

}  // namespace vantorel::test
