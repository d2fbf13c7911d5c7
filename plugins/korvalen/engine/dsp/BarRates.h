#pragma once

#include <algorithm>

namespace krvn::dsp
{

// Bars per sweep cycle of the tempo-locked modules (phase, filter, pan), by rate choice.
inline constexpr float barRates[8] = { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f };

// Beats per cycle for a rate choice (clamped to the list).
inline double sweepPeriodBeats (float beatsPerBar, int rateChoice) noexcept
{
    return static_cast<double> (beatsPerBar) * barRates[std::clamp (rateChoice, 0, 7)];
}

} // namespace krvn::dsp
