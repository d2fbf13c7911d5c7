#pragma once

// First-order section: y = b0 x + b1 x1 - a1 y1.
struct FirstOrderFilter
{
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    float x1 = 0.0f, y1 = 0.0f;

    float process (float x)
    {
        auto y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        return y;
    }

    void clear() { x1 = y1 = 0.0f; }
};

// Topology-preserving state-variable low-pass; damping k sets the section's Q.
struct LowPassSection
{
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1 = 0.0f, ic2 = 0.0f;

    void design (float cutoff, float sampleRate, float k);

    float process (float x)
    {
        auto d = x - ic2;
        auto band = a1 * ic1 + a2 * d;
        auto low = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return low;
    }

    void clear() { ic1 = ic2 = 0.0f; }
};

// Unity at DC, gain at high frequencies; the inverse form undoes it.
void designShelf (FirstOrderFilter& filter, float frequency, float gain, float sampleRate, bool inverse);
void designHighPass (FirstOrderFilter& filter, float frequency, float sampleRate);
void designLowPass (FirstOrderFilter& filter, float frequency, float sampleRate);
