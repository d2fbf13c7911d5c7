/*
 * Draws accidents and kick events by hashing a key with a different salt per decision. No random
 * state is kept, so the same arguments give the same draws in any call order. findAccident
 * searches a timeline of seconds without storing anything, while the roll functions write their
 * results into the AccidentState they are given.
 */
#include "plugins/korvalen/engine/morph/AccidentDraws.h"

#include "plugins/korvalen/engine/dsp/Random.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{
namespace
{
std::uint32_t eventKey (int event, int seed) noexcept
{
    // The multiplier is odd, so different events keep different products even after wrapping;
    // unsigned arithmetic makes that wrap well defined.
    return (static_cast<std::uint32_t> (event) * 0x9E3779B1u) ^ static_cast<std::uint32_t> (seed);
}

int pickModule (float draw, int count) noexcept
{
    // The cap covers a draw that reaches 1. A draw of 0.4 among 8 gives floor(3.2) = 3.
    return std::min (static_cast<int> (std::floor (static_cast<float> (count) * draw)), count - 1);
}

struct RollSalts
{
    // shareBase is the first of eight consecutive salts, one per module, so no other salt may fall
    // within that range.
    std::uint32_t kind, depth, lead, shareBase;
};

void roll (AccidentState& state, int event, int seed, float shake, const RollSalts& salts)
{
    const std::uint32_t key = eventKey (event, seed);
    const float kindDraw = hash01 (key ^ salts.kind);
    // Half the draws give kind 0, a quarter each give 1 and 2.
    state.tapeAccidentKind = kindDraw < 0.5f ? 0 : (kindDraw < 0.75f ? 1 : 2);
    state.accidentDepth = (0.5f + 0.8f * hash01 (key ^ salts.depth)) * (1.0f + 0.8f * shake);
    const int lead = pickModule (hash01 (key ^ salts.lead), 8);
    state.accidentModule = lead;
    for (int m = 0; m < 8; ++m)
    {
        const float share = hash01 (key ^ (salts.shareBase + static_cast<std::uint32_t> (m)));
        // The lead gets full level; the others get 0.35 to 0.85, raised by shake and capped. A
        // share of 0.5 gives 0.6 without shake, and 1.2 cut to 1 at full shake.
        state.accidentLevelTargets[m] = m == lead ? 1.0f : std::min (1.0f, (0.35f + 0.5f * share) * (1.0f + shake));
    }
}
} // namespace

ScheduledAccident findAccident (double seconds, float probability, float minLength, float maxLength,
                                std::uint32_t key)
{
    ScheduledAccident best;
    const auto last = static_cast<std::int64_t> (std::floor (seconds));
    // Goes back far enough for the longest accident. At 10.4 s with a maxLength of 2.5 it starts
    // at second 7, whose accident may last until 10.5; one from second 6 is over by 9.5.
    const auto first = last - static_cast<std::int64_t> (std::ceil (maxLength));
    for (std::int64_t i = first; i <= last; ++i)
    {
        const std::uint32_t k = (static_cast<std::uint32_t> (i) * 0x9E3779B1u) ^ key;
        if (! (hash01 (k) < probability))
            continue;
        const double start = static_cast<double> (i) + hash01 (k ^ 0x1111u);
        const double length = minLength + hash01 (k ^ 0x2222u) * (maxLength - minLength);
        const double r = (seconds - start) / length;
        // Written as a negation so that a NaN from a zero length is skipped as well.
        if (! (r > 0.0 && r < 1.0))
            continue;
        // The squared sine starts and ends at 0 and peaks halfway, at a strength between 0.6 and
        // 1.
        const double s = std::sin (3.141592653589793 * r);
        const auto strength = static_cast<float> ((0.6 + 0.4 * hash01 (k ^ 0x3333u)) * s * s);
        // Overlapping accidents do not add up: the strongest wins, and the earlier one on a tie.
        if (strength > best.strength)
        {
            best.strength = strength;
            best.progress = static_cast<float> (r);
            best.index = i;
        }
    }
    return best;
}

void rollAccident (AccidentState& state, int event, int seed, float shake)
{
    roll (state, event, seed, shake, { 0xD6C1u, 0xD6C2u, 0xD6C3u, 0xD6D0u });
}

void rollKickAccident (AccidentState& state, int event, int seed, float shake)
{
    // Its own salts make these draws independent of rollAccident for the same event and seed. Both
    // write the same fields, so the later call wins.
    roll (state, event, seed, shake, { 0x7A01u, 0x7A02u, 0x7A03u, 0x7A10u });
}

void rollKickEvents (AccidentState& state, int event, bool repeated, int seed, float shake, double now)
{
    const std::uint32_t key = eventKey (event, seed);
    const double s = shake;
    // A repeated event passes only with a chance of 0.2, a new one always once shake is high
    // enough. Below the threshold, earlier end times stay untouched.
    if (shake >= 0.35f && (! repeated || hash01 (key ^ 31239u) < 0.2f))
    {
        const int count = shake > 0.65f ? 2 : 1;
        for (int j = 0; j < count; ++j)
        {
            const auto jj = static_cast<std::uint32_t> (j);
            const int m = pickModule (hash01 (key ^ (31264u + jj)), 8);
            // Lasts 2 to 5 units of now, stretched by shake: a draw of 0.5 at shake 0.5 gives 3.5
            // * 1.5 = 5.25. If both picks hit the same module, the second end time replaces the
            // first.
            state.knockOutEnds[m] = now + (2.0 + 3.0 * hash01 (key ^ (31280u + jj))) * (s + 1.0);
        }
    }
    if (shake >= 0.7f && (! repeated || hash01 (key ^ 31240u) < 0.1f))
    {
        // Picks from seven positions, 0 to 6, one fewer than the modules.
        state.swapPosition = pickModule (hash01 (key ^ 31241u), 7);
        state.swapEnd = now + (3.0 + 3.0 * hash01 (key ^ 31242u)) * (s + 1.0);
    }
}

} // namespace krvn::dsp
