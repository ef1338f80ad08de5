#pragma once

#include <chrono>
#include <string>

namespace vantorel {

// A point in time as seconds since 2001-01-01 00:00:00 UTC, the time base of every file
// this program writes and of every sample record.
class Date {
public:
    // Seconds between the Unix epoch and the 2001 reference date.
    static constexpr double kUnixToReference = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReference) : seconds_(secondsSinceReference) {}

    static Date fromUnixSeconds(double unixSeconds) { return Date(unixSeconds - kUnixToReference); }
    static Date fromSystemClock(std::chrono::system_clock::time_point point);
    static Date systemNow() { return fromSystemClock(std::chrono::system_clock::now()); }

    constexpr double timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr double unixSeconds() const { return seconds_ + kUnixToReference; }
    constexpr double timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    // "2026-12-12T13:16:22Z" (whole seconds, UTC): the form of property-list <date> elements.
    std::string iso8601() const;
    // "2026-12-12T13:16:22.250+01:00" in the local time zone: the form of headless log lines.
    std::string iso8601LocalWithMilliseconds() const;

    // Spelled out rather than defaulted with <=>: Qt's moc cannot parse <compare>, and this
    // header reaches Q_OBJECT headers.
    friend constexpr bool operator==(Date a, Date b) { return a.seconds_ == b.seconds_; }
    friend constexpr bool operator!=(Date a, Date b) { return a.seconds_ != b.seconds_; }
    friend constexpr bool operator<(Date a, Date b) { return a.seconds_ < b.seconds_; }
    friend constexpr bool operator>(Date a, Date b) { return a.seconds_ > b.seconds_; }
    friend constexpr bool operator<=(Date a, Date b) { return a.seconds_ <= b.seconds_; }
    friend constexpr bool operator>=(Date a, Date b) { return a.seconds_ >= b.seconds_; }

private:
    double seconds_ = 0.0;
};

}  // namespace vantorel
