#include "plugins/orlenby/engine/ToneStage.h"
#include "shared/tape/TapeMath.h"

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
    const bool stereo = numChannels > 1;

    // Both channels share the coefficients, so they run side by side as two lanes of one vector,
    // each lane through the five sections in the scalar order.
    using Float4 = tape_math::Float4;
    Float4 z1[numSections], z2[numSections];
    for (int k = 0; k < numSections; ++k)
    {
        z1[k] = Float4 { filters[0][k].z1, filters[1][k].z1, 0.0f, 0.0f };
        z2[k] = Float4 { filters[0][k].z2, filters[1][k].z2, 0.0f, 0.0f };
    }

    float* left = channels[0];
    float* right = stereo ? channels[1] : nullptr;

    for (int start = 0; start < numSamples; start += 32)
    {
        const int count = std::min (32, numSamples - start);
        amount.stepBlock (count);
        updateCoefficients (amount.value);

        float b0[numSections], b1[numSections], b2[numSections], a1[numSections], a2[numSections];
        for (int k = 0; k < numSections; ++k)
        {
            const Biquad& q = filters[0][k];
            b0[k] = q.b0;
            b1[k] = q.b1;
            b2[k] = q.b2;
            a1[k] = q.a1;
            a2[k] = q.a2;
        }

        for (int i = start; i < start + count; ++i)
        {
            Float4 x { left[i], stereo ? right[i] : 0.0f, 0.0f, 0.0f };
            for (int k = 0; k < numSections; ++k)
            {
                const Float4 y = b0[k] * x + z1[k];
                z1[k] = b1[k] * x - a1[k] * y + z2[k];
                z2[k] = b2[k] * x - a2[k] * y;
                x = y;
            }
            left[i] = x[0];
            if (stereo)
                right[i] = x[1];
        }
    }

    // A mono call leaves the second channel's sections as they were.
    for (int c = 0; c < (stereo ? 2 : 1); ++c)
        for (int k = 0; k < numSections; ++k)
        {
            filters[c][k].z1 = z1[k][c];
            filters[c][k].z2 = z2[k][c];
        }
}
