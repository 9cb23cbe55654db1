/*
 * Reads calendar seconds, formats them as local time to the minute, and gives a steady count of
 * seconds for timing.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace platform {

std::int64_t SystemClock::secondsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string SystemClock::localTimeText(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&time);
    // localtime gives null when the seconds cannot be converted, and "?" is shown instead.
    if (local == nullptr) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
    return text;
}

// Taken from the steady clock, whose starting point is arbitrary, so only differences between two
// calls mean anything.
double SystemClock::elapsedSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
