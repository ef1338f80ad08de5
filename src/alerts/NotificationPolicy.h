#pragma once

#include <cstdint>

namespace vantorel {

// Notification policies: 0 outages and restorations, 1 outages only, 2 restorations only, 3 none.
inline bool policyShowsOutages(std::int64_t policy) { return policy < 2; }
inline bool policyShowsRestorations(std::int64_t policy) { return policy == 0 || policy == 2; }

}  // namespace vantorel
