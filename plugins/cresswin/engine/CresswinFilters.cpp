#include "plugins/cresswin/engine/CresswinFilters.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;

float bilinearConstant (float frequency, float sampleRate)
{
    return 2.0f * sampleRate * std::tan ((float) pi * frequency / sampleRate);
}
} // namespace

void LowPassSection::design (float cutoff, float sampleRate, float k)
{
    auto g = std::tan ((float) pi * cutoff / sampleRate);
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

void designShelf (FirstOrderFilter& filter, float frequency, float gain, float sampleRate, bool inverse)
{
    auto k = bilinearConstant (frequency, sampleRate);
    auto b = gain * 2.0f * sampleRate;
    auto w = 2.0f * sampleRate;

    if (! inverse)
    {
        filter.b0 = (k + b) / (k + w);
        filter.b1 = (k - b) / (k + w);
        filter.a1 = (k - w) / (k + w);
    }
    else
    {
        filter.b0 = (k + w) / (k + b);
        filter.b1 = (k - w) / (k + b);
        filter.a1 = (k - b) / (k + b);
    }
}

void designHighPass (FirstOrderFilter& filter, float frequency, float sampleRate)
{
    auto k = bilinearConstant (frequency, sampleRate);
    auto w = 2.0f * sampleRate;
    filter.b0 = w / (k + w);
    filter.b1 = -filter.b0;
    filter.a1 = (k - w) / (k + w);
}

void designLowPass (FirstOrderFilter& filter, float frequency, float sampleRate)
{
    auto k = bilinearConstant (frequency, sampleRate);
    auto w = 2.0f * sampleRate;
    filter.b0 = k / (k + w);
    filter.b1 = filter.b0;
    filter.a1 = (k - w) / (k + w);
}
