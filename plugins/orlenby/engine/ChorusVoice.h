#pragma once

#include <cstdint>
#include <limits>

// One step of a trapezoidal state-variable low-pass section, on one value or on lanes alike.
template <typename T>
inline T stateVariableLowPassStep (T v, T& ic1, T& ic2, T a1, T a2, T a3) noexcept
{
    const T p3 = v - ic2;
    const T p1 = a1 * ic1 + a2 * p3;
    const T p2 = ic2 + a2 * ic1 + a3 * p3;
    ic1 = 2.0f * p1 - ic1;
    ic2 = 2.0f * p2 - ic2;
    return p2;
}

// One chorus voice: an emulated 512-stage bucket-brigade delay whose clock follows a 1 Hz
// triangle, with anti-alias and reconstruction filters and clock noise. Audio thread only.
struct ChorusVoice
{
    // Trapezoidal state-variable low-pass section (low-pass output).
    struct SvfSection
    {
        float ic1 = 0.0f, ic2 = 0.0f;
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float k = 0.0f;

        float process (float v) { return stateVariableLowPassStep (v, ic1, ic2, a1, a2, a3); }
    };

    struct FirstOrderHighPass
    {
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
        float x1 = 0.0f, y1 = 0.0f;

        float process (float x)
        {
            const float y = b0 * x + b1 * x1 - a1 * y1;
            x1 = x;
            y1 = y;
            return y;
        }
    };

    static constexpr int numBuckets = 512; // a power of two: the index wraps with a mask

    double sampleRate = 48000.0;
    float targetAmount = 0.0f;
    float depthCoeff = 0.0f, depth = 0.1225f;
    float centreCoeff = 0.0f, centre = 0.6f;
    float amountCoeff = 0.0f, amount = 0.0f;
    float position = 0.6f;
    float riseCoeff = 0.0f, fallCoeff = 0.0f;

    // Close to Butterworth pairs; these constants are the voiced ones.
    SvfSection antiAlias1 { 0, 0, 0, 0, 0, 1.8484288f };
    SvfSection antiAlias2 { 0, 0, 0, 0, 0, 0.7651109f };
    SvfSection reconstruct1 { 0, 0, 0, 0, 0, 1.8484288f };
    SvfSection reconstruct2 { 0, 0, 0, 0, 0, 0.7651109f };

    FirstOrderHighPass dcBlock1; // 15 Hz
    FirstOrderHighPass dcBlock2; // 5 Hz

    float buckets[numBuckets] = {};
    int bucketIndex = 0;
    double clockPhase = 0.0;
    float previousInput = 0.0f;
    float heldOutput = 0.0f;
    float lfoPhase = 0.0f;
    int filterCountdown = 0;
    std::uint32_t noiseState = 0x9E3779B9u;
    std::uint32_t seed = 0x9E3779B9u;
    float startPhase = 0.0f;

    // The filters' corner mostly rests on one of its clamps, so a coefficient update mostly asks
    // for the tangent it asked for last and designs the sections it designed last: the last
    // argument and its tangent, and the tangent the sections' coefficients come from (none yet).
    double tangentArgument = std::numeric_limits<double>::quiet_NaN();
    float tangent = 0.0f;
    float designedTangent = std::numeric_limits<float>::quiet_NaN();

    void prepare (double newSampleRate);
    void reset();
    void process (const float* in, float* out, float* amountOut, int n);

    // The voice's input saturation, tanh (x / 0.7) x 0.7. Both voices of a chorus hear the same
    // input, so the chain shapes it once and hands it to processShaped.
    static void shapeInput (const float* in, float* shaped, int n);
    void processShaped (const float* shaped, float* out, float* amountOut, int n);

    // Two voices on the same shaped input, side by side as vector lanes: each writes the samples
    // its own processShaped would write, and amountOut ends with the second voice's amount, as
    // when the two run one after the other.
    static void processShapedPair (ChorusVoice& first, ChorusVoice& second, const float* shaped,
                                   float* firstOut, float* secondOut, float* amountOut, int n);

private:
    // Everything it calls is worked in place (the library's own fallbacks aside): an opening or
    // closing filter step left as a call would pin the filters' states to memory for the whole run.
    template <int count>
    __attribute__ ((flatten)) static void runLanes (ChorusVoice* const* voices, const float* shaped, float* const* outs, float* amountOut, int n);
};
