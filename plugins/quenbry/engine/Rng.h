#pragma once

#include <cstdint>

namespace qnby::dsp
{
// xorshift64*: the planner's and the fog's generator, so one seed always gives one reply.
class Rng
{
public:
    explicit Rng (std::uint64_t seedValue = 0) { seed (seedValue); }

    void seed (std::uint64_t seedValue)
    {
        state = seedValue * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
        next();
    }

    std::uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }

    // [0, 1) from the top 24 bits.
    float nextFloat() { return (float) (next() >> 40) * (1.0f / 16777216.0f); }

    std::uint64_t nextIndex (std::uint64_t n) { return next() % n; }

    Rng subGenerator() { return Rng (next()); }

private:
    std::uint64_t state = 0;
};
} // namespace qnby::dsp
