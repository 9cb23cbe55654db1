// The die: a linear congruential generator seeded from a clock once, at the
// first roll of a run; every later roll draws the generator's next number.
#pragma once

#include <cstdint>

#include "narrator/script.h"

namespace narrator {

// The clock that seeds the die: calendar time in whole seconds for the
// reader; a seeded sequence for the play-tester; a fixed value in tests.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t secondsNow() = 0;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(std::int64_t seconds) : seconds_(seconds) {}
    std::int64_t secondsNow() override { return seconds_; }

private:
    std::int64_t seconds_;
};

class RandomGenerator {
public:
    static constexpr std::uint32_t kMultiplier = 22695477;
    static constexpr std::uint32_t kIncrement = 1;

    // The state becomes the seed's low 32 bits.
    void seed(std::int64_t seed) { state_ = static_cast<std::uint32_t>(seed); }
    // A number from 0 to 32767: bits 16 to 30 of the next state.
    int draw() {
        state_ = state_ * kMultiplier + kIncrement;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    std::uint32_t state_ = 0;
};

// A die face, 1 to 6, from the generator's next draw.
inline int nextFace(RandomGenerator& generator) { return generator.draw() % kDieFaces + 1; }

// The first roll of a generator seeded with this seed: 1 to 6.
inline int rollDie(std::int64_t seed) {
    RandomGenerator generator;
    generator.seed(seed);
    return nextFace(generator);
}

}  // namespace narrator
