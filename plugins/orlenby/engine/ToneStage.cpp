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

    // The coefficients move only where a slice's ramped amount does, so the samples between two
    // moves run through the sections as one stretch.
    int stretchStart = 0;
    for (int start = 0; start < numSamples; start += 32)
    {
        const int count = std::min (32, numSamples - start);
        amount.stepBlock (count);
        if (amount.value != lastAmount && start > stretchStart)
        {
            runSections (channels[0], stereo ? channels[1] : nullptr, stretchStart, start);
            stretchStart = start;
        }
        updateCoefficients (amount.value);
    }
    runSections (channels[0], stereo ? channels[1] : nullptr, stretchStart, numSamples);
}

// Above the centre the high-pass is a plain pass-through; once its state has run out (as it does
// two samples after the corner leaves) it gives every sample back as it came, but for the sign
// of a zero, so the stretch starts at the low shelf and takes two vectors a step instead of three.
void ToneStage::runSections (float* left, float* right, int begin, int end)
{
    const Biquad& h = filters[0][0];
    const Biquad& other = filters[right != nullptr ? 1 : 0][0];
    const bool passing = h.b0 == 1.0f && h.b1 == 0.0f && h.b2 == 0.0f && h.a1 == 0.0f && h.a2 == 0.0f;
    if (passing && h.z1 == 0.0f && h.z2 == 0.0f && other.z1 == 0.0f && other.z2 == 0.0f)
        runSectionsFrom<1> (left, right, begin, end);
    else
        runSectionsFrom<0> (left, right, begin, end);
}

// The sections of both channels work as a wavefront: while section k takes sample j, section
// k + 1 takes the sample k left a step before, so the vectors of a step (each two sections
// of the left and right channel) do not wait on one another. Every lane does its section's
// arithmetic in the order of one section alone.
template <int firstSection>
void ToneStage::runSectionsFrom (float* left, float* right, int begin, int end)
{
    using Float4 = tape_math::Float4;
    using Int4 = tape_math::Int4;
    constexpr int sections = numSections - firstSection;
    constexpr int groups = (sections + 1) / 2; // pairs of sections, the last one alone doubled if odd
    constexpr int lag = sections - 1;
    if (end <= begin)
        return;

    const auto sectionOf = [] (int group, int half) { return std::min (firstSection + 2 * group + half, numSections - 1); };
    const auto lanes = [this, sectionOf] (int group, auto get)
    {
        const int first = sectionOf (group, 0), second = sectionOf (group, 1);
        const float a = get (filters[0][first]), b = get (filters[0][second]);
        return Float4 { a, a, b, b };
    };
    const auto states = [this, right, sectionOf] (int group, float Biquad::*state)
    {
        const int first = sectionOf (group, 0), second = sectionOf (group, 1);
        const int other = right != nullptr ? 1 : 0; // a mono call keeps the second channel's sections as they were
        return Float4 { filters[0][first].*state, filters[other][first].*state, filters[0][second].*state,
                        filters[other][second].*state };
    };

    Float4 b0[groups], b1[groups], b2[groups], a1[groups], a2[groups], z1[groups], z2[groups];
    for (int g = 0; g < groups; ++g)
    {
        b0[g] = lanes (g, [] (const Biquad& q) { return q.b0; });
        b1[g] = lanes (g, [] (const Biquad& q) { return q.b1; });
        b2[g] = lanes (g, [] (const Biquad& q) { return q.b2; });
        a1[g] = lanes (g, [] (const Biquad& q) { return q.a1; });
        a2[g] = lanes (g, [] (const Biquad& q) { return q.a2; });
        z1[g] = states (g, &Biquad::z1);
        z2[g] = states (g, &Biquad::z2);
    }

    Float4 y[groups] = {};
    // One step: new input at j (when inside), every section on the sample it has reached; a
    // section with no sample at this step keeps its state.
    const auto step = [&] (int j, bool edge)
    {
        const Float4 fresh = j < end ? Float4 { left[j], right != nullptr ? right[j] : 0.0f, 0.0f, 0.0f } : Float4 {};
        Float4 x[groups];
        x[0] = __builtin_shuffle (fresh, y[0], Int4 { 0, 1, 4, 5 });
        if constexpr (sections % 2 == 1)
        {
            for (int g = 1; g + 1 < groups; ++g)
                x[g] = __builtin_shuffle (y[g - 1], y[g], Int4 { 2, 3, 4, 5 });
            x[groups - 1] = __builtin_shuffle (y[groups - 2], Int4 { 2, 3, 2, 3 });
        }
        else
        {
            for (int g = 1; g < groups; ++g)
                x[g] = __builtin_shuffle (y[g - 1], y[g], Int4 { 2, 3, 4, 5 });
        }
        for (int g = 0; g < groups; ++g)
        {
            const Float4 out = b0[g] * x[g] + z1[g];
            const Float4 nextZ1 = b1[g] * x[g] - a1[g] * out + z2[g];
            const Float4 nextZ2 = b2[g] * x[g] - a2[g] * out;
            if (edge)
            {
                // Section k holds sample j - k; lanes pair up as k = 2 g, 2 g + 1.
                const int first = j - 2 * g, second = j - 2 * g - 1;
                const int on0 = first >= begin && first < end ? -1 : 0, on1 = second >= begin && second < end ? -1 : 0;
                const Int4 on { on0, on0, on1, on1 };
                y[g] = on ? out : y[g];
                z1[g] = on ? nextZ1 : z1[g];
                z2[g] = on ? nextZ2 : z2[g];
            }
            else
            {
                y[g] = out;
                z1[g] = nextZ1;
                z2[g] = nextZ2;
            }
        }
        const int done = j - lag;
        if (done >= begin)
        {
            // The last section sits in the low lanes of the last vector when the count is odd.
            constexpr int lane = sections % 2 == 1 ? 0 : 2;
            left[done] = y[groups - 1][lane];
            if (right != nullptr)
                right[done] = y[groups - 1][lane + 1];
        }
    };

    const int last = end - 1 + lag; // the step on which the last sample leaves the last section
    int j = begin;
    for (; j < std::min (begin + lag, last + 1); ++j)
        step (j, true);
    for (; j < end; ++j)
        step (j, false);
    for (; j <= last; ++j)
        step (j, true);

    for (int g = 0; g < groups; ++g)
        for (int half = 0; half < 2; ++half)
        {
            const int k = firstSection + 2 * g + half;
            if (k >= numSections)
                continue;
            filters[0][k].z1 = z1[g][2 * half];
            filters[0][k].z2 = z2[g][2 * half];
            if (right != nullptr)
            {
                filters[1][k].z1 = z1[g][2 * half + 1];
                filters[1][k].z2 = z2[g][2 * half + 1];
            }
        }
}
