#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace vantorel {

// One history sample: the interval it covers (seconds since 2001-01-01 UTC) and its rate in bytes
// per second. Buffers are saved as their raw bytes, so the layout is the file's layout.
struct SampleRecord {
    double start;
    double end;
    double value;
};
static_assert(sizeof(SampleRecord) == 24, "a sample record is three doubles");
static_assert(std::endian::native == std::endian::little, "records are stored little-endian as they are in memory");

// A flat array of sample records, zero-filled when allocated, owning its memory (freed with
// std::free, as it comes from the calloc-based allocator with memory relief).
class SampleBuffer {
public:
    SampleBuffer() = default;
    // Takes ownership of `records` (from std::calloc or VRPsmartcalloc), `slots` records long.
    SampleBuffer(void* records, std::int64_t slotTotal)
        : records_(static_cast<SampleRecord*>(records)), slots_(records ? slotTotal : 0)
    {
    }
    ~SampleBuffer() { std::free(records_); }
    SampleBuffer(SampleBuffer&& other) noexcept
        : records_(std::exchange(other.records_, nullptr)), slots_(std::exchange(other.slots_, 0))
    {
    }
    SampleBuffer& operator=(SampleBuffer&& other) noexcept
    {
        if (this != &other) {
            std::free(records_);
            records_ = std::exchange(other.records_, nullptr);
            slots_ = std::exchange(other.slots_, 0);
        }
        return *this;
    }
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    explicit operator bool() const { return records_ != nullptr; }
    SampleRecord* data() { return records_; }
    const SampleRecord* data() const { return records_; }
    std::int64_t slotCount() const { return slots_; }
    SampleRecord& operator[](std::int64_t index) { return records_[index]; }
    const SampleRecord& operator[](std::int64_t index) const { return records_[index]; }
    void reset() { *this = SampleBuffer(); }

private:
    SampleRecord* records_ = nullptr;
    std::int64_t slots_ = 0;
};

}  // namespace vantorel
