/*
 * Turns one amount into the full set of reverb constants. Delay, size, decay and filter settings
 * glide between three fixed anchors, the plate settings follow formulas near the top of the range,
 * and three decibel levels come from tables of straight segments. Nothing is kept between calls,
 * so the same amount gives the same voicing.
 */
#include "plugins/orlenby/engine/SpaceVoicing.h"

#include <algorithm>
#include <cstddef>

namespace
{
struct Anchor
{
    float amount;
    float preDelayMs, earlyLevel, spread, fdnSize, decaySeconds, dampingHz, highPassHz, modulation;
};

// Rows must rise in amount. computeSpaceVoicing repeats 0.12, 0.4 and 0.66 as literals, so moving
// an anchor means changing both places.
constexpr Anchor anchors[] = {
    { 0.12f, 4.0f, 0.85f, 0.38f, 0.38f, 0.55f, 6500.0f, 110.0f, 0.2f },
    { 0.40f, 10.0f, 0.55f, 0.62f, 0.62f, 1.2f, 7000.0f, 140.0f, 0.35f },
    { 0.66f, 24.0f, 0.38f, 1.0f, 1.0f, 2.3f, 4800.0f, 100.0f, 0.6f },
};

struct CurvePoint
{
    float amount, value;
};

constexpr CurvePoint wetCurve[] = { { 0.0f, -40.0f }, { 0.03f, -17.0f }, { 0.08f, -13.5f }, { 0.15f, -12.0f },
                                    { 0.3f, -10.5f }, { 0.45f, -9.5f },  { 0.66f, -7.5f },  { 1.0f, -5.5f } };
constexpr CurvePoint fdnCurve[] = { { 0.0f, -8.4f }, { 0.12f, -8.4f }, { 0.25f, -5.4f }, { 0.4f, -3.2f },
                                    { 0.55f, -0.6f }, { 0.66f, 1.4f }, { 1.0f, 1.5f } };
constexpr CurvePoint earlyCurve[] = { { 0.0f, -4.8f }, { 0.12f, -4.8f }, { 0.25f, -1.2f }, { 0.4f, -2.6f },
                                      { 0.55f, -2.0f }, { 0.66f, 0.3f }, { 1.0f, 0.5f } };

// Finds the first point at or beyond x and interpolates from the one before it; outside the table
// the end values hold. Amounts must rise strictly, or the division meets a zero width. For
// wetCurve, 0.375 lies halfway from -10.5 to -9.5 and gives -10.
template <size_t N>
float curveAt (const CurvePoint (&curve)[N], float x)
{
    for (size_t k = 0; k < N; ++k)
    {
        if (curve[k].amount >= x)
        {
            if (k == 0)
                return curve[0].value;
            const CurvePoint& a = curve[k - 1];
            const CurvePoint& b = curve[k];
            return a.value + (b.value - a.value) * (x - a.amount) / (b.amount - a.amount);
        }
    }
    return curve[N - 1].value;
}

float smoothstep (float u)
{
    return u * u * (3.0f - 2.0f * u);
}

float lerp (float a, float b, float t)
{
    return a + (b - a) * t;
}
} // namespace

SpaceVoicing computeSpaceVoicing (float x)
{
    const Anchor* lower = &anchors[0];
    const Anchor* upper = &anchors[0];
    float t = 0.0f;

    if (x >= 0.66f)
    {
        lower = upper = &anchors[2];
    }
    else if (x > 0.12f)
    {
        lower = x < 0.4f ? &anchors[0] : &anchors[1];
        upper = lower + 1;
        // Smoothstep is flat at both ends, so the settings have no kink at an anchor. At x = 0.26
        // the ratio is 0.5 and stays 0.5, which puts the pre-delay at 7 ms, halfway from 4 to 10.
        t = smoothstep (std::clamp ((x - lower->amount) / (upper->amount - lower->amount), 0.0f, 1.0f));
    }

    SpaceVoicing v;
    v.preDelayMs = lerp (lower->preDelayMs, upper->preDelayMs, t);
    v.earlyLevel = lerp (lower->earlyLevel, upper->earlyLevel, t);
    v.spread = lerp (lower->spread, upper->spread, t);
    v.fdnSize = lerp (lower->fdnSize, upper->fdnSize, t);
    v.decaySeconds = lerp (lower->decaySeconds, upper->decaySeconds, t);
    v.dampingHz = lerp (lower->dampingHz, upper->dampingHz, t);
    v.highPassHz = lerp (lower->highPassHz, upper->highPassHz, t);
    v.modulation = lerp (lower->modulation, upper->modulation, t);

    v.plateBlend = smoothstep (std::clamp ((x - 0.74f) / 0.14f, 0.0f, 1.0f));
    const float q = std::clamp ((x - 0.8f) / 0.2f, 0.0f, 1.0f);
    v.plateDecay = 0.62f + 0.1f * q;
    v.plateDampingHz = 7000.0f + 2000.0f * q;

    // At x = 0.81 the blend is 0.5: the high-pass moves from 100 to 140 Hz and the early level
    // halves from 0.38 to 0.19.
    v.highPassHz = v.highPassHz + (180.0f - v.highPassHz) * v.plateBlend;
    v.earlyLevel = v.earlyLevel * (1.0f - v.plateBlend);

    v.wetDb = curveAt (wetCurve, x);
    v.fdnDb = curveAt (fdnCurve, x);
    v.earlyDb = curveAt (earlyCurve, x);
    return v;
}
