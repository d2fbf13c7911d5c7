/*
 * Supplies the module tests with repeatable stereo signals, a loop that feeds them through a
 * module block by block, and measurements to judge the result. A test usually makes a signal, lets
 * the loop overwrite it in place while the song clock advances, and then measures or compares it.
 * The generators depend on their arguments alone, so two calls with the same arguments give
 * identical input.
 */
#pragma once

#include "plugins/korvalen/engine/dsp/ModuleContext.h"
#include "plugins/korvalen/engine/SoundSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace krvn::dsp::testing
{

// Both channels must stay the same length, since size() looks at the left one alone.
struct Stereo
{
    std::vector<float> left, right;

    explicit Stereo (size_t n = 0) : left (n, 0.0f), right (n, 0.0f) {}
    size_t size() const { return left.size(); }
};

// n must be at least 1, because the first sample is written unconditionally.
inline Stereo impulse (size_t n, float amplitude = 0.5f)
{
    Stereo s (n);
    s.left[0] = s.right[0] = amplitude;
    return s;
}

// The channels draw in turn from one sequence, so they differ from each other. A longer signal
// with the same seed begins with the same samples as a shorter one.
inline Stereo noise (size_t n, float amplitude, std::uint32_t seed = 12345u)
{
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and map to -1 up to just below 1, then scale by the
        // amplitude.
        s.left[i] = amplitude * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
        seed = seed * 1664525u + 1013904223u;
        s.right[i] = amplitude * (static_cast<float> (seed >> 8) / 8388608.0f - 1.0f);
    }
    return s;
}

inline Stereo sine (size_t n, double frequency, double sampleRate, float amplitude)
{
    Stereo s (n);
    for (size_t i = 0; i < n; ++i)
        s.left[i] = s.right[i] = amplitude * static_cast<float> (std::sin (6.283185307179586 * frequency * i / sampleRate));
    return s;
}

// Runs a module over a whole signal in sub-blocks, the song clock running at the context's tempo.
// `weight` is held (0..1) unless a ramp function is given.
template <typename Module, typename ContextHook>
void run (Module& module, Stereo& signal, double sampleRate, ModuleContext& context, const SoundSettings& settings,
          float weight, int blockSize, ContextHook&& hook)
{
    // blockSize must be above zero or the loop never ends. The last block may be short: 100
    // samples in blocks of 32 give 32, 32, 32 and 4.
    const size_t n = signal.size();
    for (size_t pos = 0; pos < n; pos += static_cast<size_t> (blockSize))
    {
        const int k = static_cast<int> (std::min<size_t> (static_cast<size_t> (blockSize), n - pos));
        context.seconds = context.beatPosition * 60.0 / context.tempo;
        // The hook runs after the time is set and before the module, so whatever it changes in the
        // context takes effect in this very block.
        hook (context, pos);
        module.process (signal.left.data() + pos, signal.right.data() + pos, k, context, settings, weight, weight);
        // The position stays in the caller's context, so a second run with it continues the song
        // where this one stopped.
        context.beatPosition += context.tempo / 60.0 * k / sampleRate;
    }
}

template <typename Module>
void run (Module& module, Stereo& signal, double sampleRate, ModuleContext& context, const SoundSettings& settings,
          float weight = 1.0f, int blockSize = 32)
{
    run (module, signal, sampleRate, context, settings, weight, blockSize, [] (ModuleContext&, size_t) {});
}

// Covers from up to but not including to, which must not exceed the size. An empty range gives 0.
inline double rms (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double> (x[i]) * x[i];
    return std::sqrt (sum / static_cast<double> (std::max<size_t> (1, to - from)));
}

// On a tie the earliest index wins. If nothing lies at or after from, from itself is returned
// without reading the vector.
inline size_t argMaxAbs (const std::vector<float>& x, size_t from = 0)
{
    size_t best = from;
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

// Lag (0..maxLag) at which y best matches x.
inline int crossCorrelationPeak (const std::vector<float>& x, const std::vector<float>& y, int maxLag)
{
    int bestLag = 0;
    double best = -1.0e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        // The sum is neither normalised nor made absolute, so an inverted copy does not count as a
        // match. An impulse at 0 in x and at 484 in y gives lag 484; on a tie the smaller lag
        // stays.
        double sum = 0.0;
        for (size_t i = 0; i + static_cast<size_t> (lag) < y.size() && i < x.size(); ++i)
            sum += static_cast<double> (x[i]) * y[i + static_cast<size_t> (lag)];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

// A float's bits, for checks to the bit.
inline std::uint32_t bitsOf (float x)
{
    // Unlike ==, comparing these bits tells -0.0 from 0.0 and lets two identical NaNs match.
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

inline bool allFinite (const Stereo& s)
{
    for (size_t i = 0; i < s.size(); ++i)
        if (! std::isfinite (s.left[i]) || ! std::isfinite (s.right[i]))
            return false;
    return true;
}

} // namespace krvn::dsp::testing
