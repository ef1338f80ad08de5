#pragma once

#include <algorithm>
#include <cassert>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantorel {

// A registration that lasts as long as this object: destroying (or resetting) the handle removes
// the observer. A handle that outlives its list does nothing.
class ObserverHandle {
public:
    ObserverHandle() = default;
    explicit ObserverHandle(std::function<void()> remove) : remove_(std::move(remove)) {}
    ~ObserverHandle() { reset(); }
    ObserverHandle(ObserverHandle&& other) noexcept : remove_(std::exchange(other.remove_, {})) {}
    ObserverHandle& operator=(ObserverHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            remove_ = std::exchange(other.remove_, {});
        }
        return *this;
    }
    ObserverHandle(const ObserverHandle&) = delete;
    ObserverHandle& operator=(const ObserverHandle&) = delete;

    void reset()
    {
        if (auto remove = std::exchange(remove_, {})) remove();
    }
    explicit operator bool() const { return static_cast<bool>(remove_); }

private:
    std::function<void()> remove_;
};

// Observers of one subsystem, each added with a handle. Single-threaded: the owner's thread adds,
// removes and notifies. An observer may remove itself, or another, while being notified; one
// added during a notification hears from the next one on.
template <class Observer>
class ObserverList {
public:
    ObserverList() : state_(std::make_shared<State>()) {}
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    [[nodiscard]] ObserverHandle add(Observer& observer)
    {
        state_->observers.push_back(&observer);
        return ObserverHandle([weak = std::weak_ptr<State>(state_), target = &observer] {
            if (auto state = weak.lock()) state->remove(target);
        });
    }

    bool empty() const
    {
        return std::none_of(state_->observers.begin(), state_->observers.end(), [](Observer* o) { return o; });
    }

    // Calls `call(observer)` for each observer, in the order they were added.
    template <class Call>
    void notify(Call&& call) const
    {
        State& state = *state_;
        const std::size_t count = state.observers.size();
        ++state.notifying;
        for (std::size_t i = 0; i < count; ++i)
            if (Observer* observer = state.observers[i]) call(*observer);
        if (--state.notifying == 0) state.compact();
    }

private:
    struct State {
        std::vector<Observer*> observers;
        int notifying = 0;

        void remove(Observer* target)
        {
            auto it = std::find(observers.begin(), observers.end(), target);
            assert(it != observers.end());
            if (it == observers.end()) return;
            // Slots stay in place while a notification walks them.
            *it = nullptr;
            if (notifying == 0) compact();
        }
        void compact() { std::erase(observers, nullptr); }
    };
    std::shared_ptr<State> state_;
};

}  // namespace vantorel
