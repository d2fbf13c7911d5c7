#pragma once

namespace dravik::dsp
{
// Four-pole ladder low-pass of trapezoidal one-pole stages, with the feedback solved by
// prediction and a soft saturator on the stage input that keeps it bounded at any resonance.
class LadderFilter
{
public:
    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        lastCutoffHz = -1.0f;
        lastResonance = -1.0f;
    }
    void reset() noexcept { s0 = s1 = s2 = s3 = 0.0f; }

    // resonance 0..1 gives a feedback factor of 0..4.1.
    float process (float x, float cutoffHz, float resonance) noexcept;

    // The coefficients process would use for count samples with these cutoffs and one
    // resonance, written stride apart; those of a moving cutoff are worked out in lanes.
    void coefficients (const float* cutoffHz, float resonance, int count, float* gains, float* inverseDenominators,
                       int stride) noexcept;

    // Filters stepped side by side, a sample at a time, with coefficients from coefficients():
    // each lane does what process does for its filter.
    struct Lanes
    {
        static constexpr int maxLanes = 16;
        int count = 0;
        float s0[maxLanes] {}, s1[maxLanes] {}, s2[maxLanes] {}, s3[maxLanes] {};

        void load (int lane, const LadderFilter& filter) noexcept;
        void store (int lane, LadderFilter& filter) const noexcept;
        // One sample of every lane: x, gains and inverseDenominators hold a value per lane.
        void step (const float* x, const float* gains, const float* inverseDenominators, float resonance,
                   float* out) noexcept;
    };

private:
    float stageGain (float cutoffHz) const noexcept;

    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    double sampleRate = 44100.0;
    // What the cached coefficients were computed for.
    float lastCutoffHz = -1.0f;
    float lastResonance = -1.0f;
    float G = 0.0f;
    float k = 0.0f;
    float inverseDenominator = 1.0f;
};
} // namespace dravik::dsp
