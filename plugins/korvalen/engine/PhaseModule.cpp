/*
 * Sweeps a phaser and a flanger over a stereo block and crossfades between them by kind. Each
 * block first works out where its sweep ends, then the sample loop glides there from the previous
 * block's end. While the weight is zero the module sleeps with cleared state, and on waking it
 * takes its targets at once instead of gliding from stale values.
 */
#include "plugins/korvalen/engine/PhaseModule.h"

#include "plugins/korvalen/engine/BarRates.h"
#include "plugins/korvalen/engine/KindFade.h"
#include "plugins/korvalen/engine/Random.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace krvn::dsp
{
namespace
{
constexpr double pi = 3.141592653589793;
}

void PhaseModule::Channel::clear() noexcept
{
    std::fill (std::begin (allPass), std::end (allPass), 0.0f);
    feedback = 0.0f;
    coefficientStart = coefficientEnd = 0.0f;
    line.clear();
    flangerStart = flangerEnd = 0.0f;
    sweep = 0.0f;
}

void PhaseModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // The longest flanger read is 17.5 * 0.4 ms = 7 ms plus two samples, well inside these 20 ms.
    for (auto& ch : channels)
        ch.line.setMinimumLength (static_cast<int> (0.02 * sampleRate) + 8);
    reset();
}

void PhaseModule::reset()
{
    for (auto& ch : channels)
        ch.clear();
    // A negative kind marks the state as having no history, which makes the next process call
    // start fresh.
    smoothedKind = -1.0f;
    displayValue = 0.0f;
}

void PhaseModule::process (float* left, float* right, int n, const ModuleContext& context,
                           const SoundSettings& settings, float weightStart, float weightEnd)
{
    if (weightStart <= 0.0f && weightEnd <= 0.0f)
    {
        if (! asleep)
        {
            reset();
            asleep = true;
        }
        return;
    }
    const bool fresh = asleep || smoothedKind < 0.0f;
    asleep = false;

    const double fs = sampleRate;
    const float g = settings.phaseDepth;
    const float v = context.kaputt;
    const float a = context.accidentIntensity;

    const auto kindTarget = static_cast<float> (std::clamp (settings.phaseType, 0, 1));
    const float ks = fresh ? kindTarget : smoothedKind;
    smoothedKind = fresh ? kindTarget : slew (smoothedKind, kindTarget, static_cast<float> (n / (0.05 * fs)));
    const float ke = smoothedKind;

    const auto seed = static_cast<std::uint32_t> (context.seed);
    const float offset = 0.25f * v * valueNoise (0.9 * context.seconds, seed ^ 0xA1u)
                         + 0.4f * a * (2.0f * hash01 (makeKey (context.eventNumber, context.seed, 0xA2u)) - 1.0f);

    const double cycles = context.beatPosition / std::max (sweepPeriodBeats (context.beatsPerBar, settings.phaseRate), 0.25);
    // Both feedback gains stop at 0.93, since a loop gain of one or more would not die away.
    const float phaserFeedback = std::min (0.65f * g + 0.28f * v, 0.93f);
    const float flangerFeedback = std::min (0.6f * g + 0.3f * v, 0.93f);
    const float wetAmount = std::min (1.6f * g, 1.0f);
    // Scaled by block length, so the sweep limit is the same per sample: 0.02 in 32 samples, or
    // 1600 samples for the full range.
    const float maxStep = 0.02f * static_cast<float> (n) / 32.0f;

    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        // The right channel runs a quarter cycle ahead, which gives the sweep its stereo width.
        const double phase = cycles + 0.25 * c;
        const float target = std::clamp (static_cast<float> (0.5 - 0.5 * std::cos (2.0 * pi * (phase - std::floor (phase)))) + offset,
                                         0.0f, 1.0f);
        ch.sweep = fresh ? target : slew (ch.sweep, target, maxStep);

        // The sweep covers 180 Hz to 4200 Hz in equal ratios. The cap at 0.45 of the sample rate
        // keeps the tangent below its pole.
        const double frequency = std::min (0.45 * fs, 180.0 * std::pow (23.333334, static_cast<double> (ch.sweep)));
        const double t = std::tan (pi * frequency / fs);
        const auto coefficient = static_cast<float> ((t - 1.0) / (t + 1.0));
        const auto flanger = static_cast<float> (std::pow (17.5, static_cast<double> (ch.sweep)) * 0.4 * 0.001 * fs);
        ch.coefficientStart = fresh ? coefficient : ch.coefficientEnd;
        ch.coefficientEnd = coefficient;
        ch.flangerStart = fresh ? flanger : ch.flangerEnd;
        ch.flangerEnd = flanger;
    }
    displayValue = channels[0].sweep;

    const float invN = 1.0f / static_cast<float> (n);
    float* data[2] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        auto& ch = channels[c];
        float* x = data[c];
        for (int i = 0; i < n; ++i)
        {
            const float h = static_cast<float> (i) * invN;
            const float input = x[i];
            const float z = ks + (ke - ks) * h;
            float sum = 0.0f;
            if (z < 1.0f)
            {
                const float k = ch.coefficientStart + (ch.coefficientEnd - ch.coefficientStart) * h;
                float u = input + phaserFeedback * ch.feedback;
                for (float& s : ch.allPass)
                {
                    // A first-order all-pass stage turns phase without changing level; the notches
                    // appear where u is added to the input below.
                    const float y = k * u + s;
                    s = u - k * y;
                    u = y;
                }
                ch.feedback = u;
                sum = (u + input) * (1.0f - z) * 0.5f;
            }
            if (z > 0.0f)
            {
                // The extra two samples keep the cubic read behind the write position, as the read
                // comes before this sample's write.
                const float delay = ch.flangerStart + (ch.flangerEnd - ch.flangerStart) * h + 2.0f;
                const float r = ch.line.readCubic (delay);
                ch.line.write (input + flangerFeedback * r);
                sum += 0.6f * z * (r + input);
            }
            else
            {
                // Keeping the line fed lets a later fade to the flanger start on current audio
                // instead of old samples.
                ch.line.write (input);
            }
            const float w = weightAt (weightStart, weightEnd, i, n);
            x[i] = input + w * wetAmount * (sum - input);
        }
    }
}

} // namespace krvn::dsp
