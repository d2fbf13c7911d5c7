#include "plugins/orlenby/engine/ToneStage.h"

#include <algorithm>
#include <cmath>

void ToneStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    amount.rest (0.0f);
    amount.setLengthForRate (sampleRate);
    reset();
    lastAmount = 99.0f;
    updateCoefficients (0.0f);
}

void ToneStage::reset()
{
    for (auto& channel : filters)
        for (auto& section : channel)
            section.clearState();
}

void ToneStage::updateCoefficients (float x)
{
    if (x == lastAmount)
        return;

    lastAmount = x;
    const double limit = 0.45 * sampleRate;
    const double d = (double) x;
    Biquad* first = filters[0];

    if (x > 0.0f)
    {
        designPassThrough (first[0]);
        designLowShelf (first[1], sampleRate, 120.0, 9.0 * d);
        designPeak (first[2], sampleRate, std::min (300.0, limit), 1.0, 0.0);
        designPeak (first[3], sampleRate, std::min (1600.0, limit), 0.7, -2.0 * d);
        designHighShelf (first[4], sampleRate, std::min (8000.0, limit), 8.0 * d);
    }
    else
    {
        // 10 Hz at the centre, 250 Hz fully dark.
        const double cornerHz = 10.0 * std::pow (25.0, std::pow (-d, 0.6));
        designHighPass (first[0], sampleRate, cornerHz, 0.707);
        designLowShelf (first[1], sampleRate, 120.0, 0.0);
        designPeak (first[2], sampleRate, std::min (300.0, limit), 1.0, 4.0 * d);
        designPeak (first[3], sampleRate, std::min (1600.0, limit), 0.7, -3.0 * d);
        designHighShelf (first[4], sampleRate, std::min (7000.0, limit), 7.0 * d);
    }

    for (int k = 0; k < numSections; ++k)
    {
        Biquad& other = filters[1][k];
        other.b0 = first[k].b0;
        other.b1 = first[k].b1;
        other.b2 = first[k].b2;
        other.a1 = first[k].a1;
        other.a2 = first[k].a2;
    }
}

void ToneStage::process (float* const* channels, int numChannels, int numSamples)
{
    if (amount.remaining <= 0 && amount.value == 0.0f)
    {
        // Idle: even the 10 Hz high-pass of the centre setting stays out of the signal.
        if (active)
        {
            reset();
            active = false;
        }
        return;
    }

    active = true;
    const int channelCount = std::min (numChannels, 2);

    for (int start = 0; start < numSamples; start += 32)
    {
        const int count = std::min (32, numSamples - start);
        amount.stepBlock (count);
        updateCoefficients (amount.value);

        for (int c = 0; c < channelCount; ++c)
        {
            float* data = channels[c] + start;
            Biquad* sections = filters[c];

            for (int i = 0; i < count; ++i)
            {
                float x = data[i];
                for (int k = 0; k < numSections; ++k)
                    x = sections[k].process (x);
                data[i] = x;
            }
        }
    }
}
