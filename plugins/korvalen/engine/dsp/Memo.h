#pragma once

#include <limits>

namespace krvn::dsp
{

// The last result of a costly pure function, kept with the argument it was computed for: a
// per-block coefficient whose input stands still is not computed again. forget() when the
// function itself changes (a new sample rate).
template <typename Result>
struct Memo
{
    template <typename Function>
    Result operator() (double argument, Function&& function)
    {
        if (! (argument == lastArgument))
        {
            lastArgument = argument;
            value = function();
        }
        return value;
    }

    void forget() noexcept { lastArgument = std::numeric_limits<double>::quiet_NaN(); }

    double lastArgument = std::numeric_limits<double>::quiet_NaN();
    Result value {};
};

} // namespace krvn::dsp
