#include "shared/effects/DelayFx.h"

#include "shared/effects/EffectDsp.h"
#include "shared/tape/TapeMath.h"

namespace brnx
{

namespace
{
constexpr double delayBeats[7] = { 0.25, 0.5, 1.0 / 3.0, 0.75, 1.0, 1.5, 2.0 };
}

void DelayFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto length = (size_t) (int) (sampleRate * 2.6) + 4;
    for (auto& line : lines)
        dsp::resizeAndClear (line, length);
    reset();
}

void DelayFx::reset()
{
    for (auto& line : lines)
        dsp::clearBuffer (line);
    writeIndex = 0;
    toneL = toneR = 0.0f;
    smoothedDelay = -1.0f;
}

void DelayFx::process (float* left, float* right, int numSamples, const float* values,
                       const float*, int variant, const TransportInfo& transport)
{
    if (lines[0].empty())
        return;

    const int length = (int) lines[0].size();
    const int beatIndex = ((variant % 7) + 7) % 7;
    float target = (float) (dsp::beatLengthSamples (transport) * delayBeats[beatIndex]);
    const float longest = (float) (length - 4);
    target = target < 16.0f ? 16.0f : std::min (target, longest);
    if (smoothedDelay < 0.0f)
        smoothedDelay = target;

    const float feedback = values[0];
    const float toneCoefficient = dsp::onePoleCoefficient (values[1], sampleRate);
    const float mix = values[2];
    const float glide = (float) (1.0 - std::exp (-1.0 / (0.15 * sampleRate)));
    const float dry = 1.0f - 0.3f * mix;
    const float stretch = 1.0f + 0.03f * values[3];
    const bool pingPong = variant > 6;

    auto& lineL = lines[0];
    auto& lineR = lines[1];
    for (int i = 0; i < numSamples; ++i)
    {
        smoothedDelay += (target - smoothedDelay) * glide;
        const float tapL = dsp::readInterpolated (lineL, writeIndex, smoothedDelay);
        // The stretched right delay stays within the line too: past its end the read would wrap
        // round to a few milliseconds when the delay sits at the line's limit.
        const float delayR = pingPong ? smoothedDelay : std::min (smoothedDelay * stretch, longest);
        const float tapR = dsp::readInterpolated (lineR, writeIndex, delayR);
        toneL += (tapL - toneL) * toneCoefficient;
        toneR += (tapR - toneR) * toneCoefficient;

        const float inL = left[i];
        const float inR = right[i];
        // Both channels' saturation in one go through the house tanh's lanes.
        const tape_math::Float4 written = tape_math::tanh (pingPong
            // The input enters on the left and the echoes cross sides.
            ? tape_math::Float4 { 0.5f * (inL + inR) + feedback * toneR, feedback * toneL, 0.0f, 0.0f }
            : tape_math::Float4 { feedback * toneL + inL, feedback * toneR + inR, 0.0f, 0.0f });
        lineL[(size_t) writeIndex] = written[0];
        lineR[(size_t) writeIndex] = written[1];

        left[i] = mix * toneL + dry * inL;
        right[i] = dry * inR + mix * toneR;
        dsp::wrapIndex (writeIndex, length);
    }
}

} // namespace brnx
