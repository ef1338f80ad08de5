/*
 * Defines a reachability fake whose flags live in the public current field; change stores new
 * flags and then passes them to the handler that setChangeHandler installed, if there is one.
 */
#pragma once

#include <string>

#include "platform/Reachability.h"

namespace vantorel::test {

// Reachability whose flags the test sets; change() plays a network change.
class FakeReachability final : public Reachability {
public:
    explicit FakeReachability(std::string target = kDefaultRouteAddress) : target_(std::move(target)) {}
    const std::string& target() const override { return target_; }
    ReachabilityFlags flags() override { return current; }
    void setChangeHandler(std::function<void(const ReachabilityFlags&)> handler) override
    {
        changed = std::move(handler);
    }
    void change(ReachabilityFlags flags)
    {
        current = std::move(flags);
        // The handler gets the stored copy, so calling flags() inside it returns the same value.
        if (changed) changed(current);
    }

    ReachabilityFlags current;
    std::function<void(const ReachabilityFlags&)> changed;

private:
    std::string target_;
};

}  // namespace vantorel::test
