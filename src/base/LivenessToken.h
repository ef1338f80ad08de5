#pragma once

#include <memory>
#include <utility>

namespace vantorel {

// The life of an object that posts work to the main thread. The owner keeps a token as a
// member; the work captures an observer and checks it, on the main thread, before it touches
// the owner. Destroying the owner (or invalidating the token first thing in its destructor)
// makes every observer report it gone, so work that arrives later does nothing.
//
// The owner lives and dies on the main thread, so a check made there holds for the rest of
// that piece of work. observer() may be called on any thread while the owner exists; the token
// itself is never copied or moved, so an owner's copy cannot share its life.
class LivenessToken {
public:
    class Observer {
    public:
        Observer() = default;
        bool ownerIsAlive() const { return !life_.expired(); }

    private:
        friend class LivenessToken;
        explicit Observer(std::weak_ptr<const void> life) : life_(std::move(life)) {}
        std::weak_ptr<const void> life_;
    };

    LivenessToken() = default;
    LivenessToken(const LivenessToken&) = delete;
    LivenessToken& operator=(const LivenessToken&) = delete;

    Observer observer() const { return Observer(life_); }
    // Ends the owner's life early: for the start of its destructor, while its members still exist.
    void invalidate() { life_.reset(); }

    // `work` wrapped so that it runs only while the owner is alive.
    template <typename Work>
    auto guard(Work work) const
    {
        return [life = observer(), work = std::move(work)]() mutable {
            if (life.ownerIsAlive()) work();
        };
    }

private:
    std::shared_ptr<const void> life_ = std::make_shared<char>();
};

}  // namespace vantorel
