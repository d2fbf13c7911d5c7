#pragma once

namespace krvn::dsp
{

// y += (x - y) c; the high-passed signal is x - y.
struct OnePole
{
    float coefficient = 1.0f;
    float state = 0.0f;

    float process (float x) noexcept
    {
        state += (x - state) * coefficient;
        return state;
    }

    float highPass (float x) noexcept { return x - process (x); }
    void clear() noexcept { state = 0.0f; }
};

} // namespace krvn::dsp
