// The clock as the programs see it: the seconds that seed the die and date a
// bookmark, and a time of day to show a reader.
#pragma once

#include <cstdint>
#include <string>

#include "narrator/die.h"

namespace platform {

class Clock : public narrator::Clock {
public:
    // "2026-12-13 07:40": the time in the local time zone, to the minute.
    virtual std::string localTimeText(std::int64_t seconds) = 0;
    // Seconds from some fixed moment, never going back: for timing work.
    virtual double elapsedSeconds() = 0;
};

// The system's calendar time and time zone.
class SystemClock final : public Clock {
public:
    std::int64_t secondsNow() override;
    std::string localTimeText(std::int64_t seconds) override;
    double elapsedSeconds() override;
};

}  // namespace platform
