#include "connection/connectionTester.h"

namespace vantorel {

double connectionTester::connectionTestIntervalSecondsForTag(std::int64_t tag)
{
    switch (tag) {
    case 1: return 10.0;
    case 2: return 20.0;
    case 3: return 30.0;
    case 4: return 60.0;
    case 5: return 120.0;
    case 6: return 180.0;
    case 7: return 240.0;
    case 8: return 300.0;
    case 9: return 600.0;
    case 10: return 1.0;
    case 11: return 2.0;
    case 12: return 3.0;
    case 13: return 5.0;
    default: return 60.0;
    }
}

void connectionTester::setConnectionTestIntervalFromTag(std::int64_t tag)
{
    settings_.setConnectionTestIntervalTag(tag);
    maxConnectionTestIntervalSeconds_ = connectionTestIntervalSecondsForTag(tag);
    if (currentConnectionTestIntervalSeconds_ > maxConnectionTestIntervalSeconds_)
        currentConnectionTestIntervalSeconds_ = maxConnectionTestIntervalSeconds_;
    // Every change of the testing settings shows in the tab, also one made outside it (Restore
    // Defaults).
    showConnectionTestingSettings();
}

}  // namespace vantorel
