#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

#include "base/Date.h"

namespace vantorel {

// One sample of the real-time graph.
struct RealtimeSample {
    double downBytesPerSecond = 0.0;
    double upBytesPerSecond = 0.0;
    double sampleSeconds = 0.0;  // 1.0 for a sample with traffic, 0.0 without
    Date sampleDate;
};

// The real-time window of one interface, oldest first: a ring that grows only when the graph
// grows wider, so that a steady stream of samples allocates nothing.
class RealtimeWindow {
public:
    explicit RealtimeWindow(std::size_t capacity = 101) : storage_(capacity > 0 ? capacity : 1) {}

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const RealtimeSample& operator[](std::size_t index) const
    {
        assert(index < count_);
        return storage_[(head_ + index) % storage_.size()];
    }
    void pop_front()
    {
        assert(count_ > 0);
        head_ = (head_ + 1) % storage_.size();
        --count_;
    }
    void push_back(const RealtimeSample& sample)
    {
        if (count_ == storage_.size()) grow();
        storage_[(head_ + count_) % storage_.size()] = sample;
        ++count_;
    }

private:
    void grow()
    {
        std::vector<RealtimeSample> larger(storage_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) larger[i] = (*this)[i];
        storage_ = std::move(larger);
        head_ = 0;
    }

    std::vector<RealtimeSample> storage_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace vantorel
