/*
 * Writes the incoming audio into a circular history and cuts time into slices of a beat fraction.
 * At the first sample of a new slice, random draws decide whether the slice just heard is copied
 * out and played over the input, whether a playing copy goes round again, or whether it stops. The
 * input is stored before it is overwritten, so a capture holds input and not earlier stutter
 * output. Until prepare has sized the buffers, process leaves the audio as it is.
 */
#include "shared/effects/StutterFx.h"

#include "shared/effects/EffectDsp.h"

namespace brnx
{

namespace
{
constexpr double sliceBeats[4] = { 0.125, 0.25, 0.5, 1.0 };
}

void StutterFx::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto historyLength = (size_t) (int) (sampleRate * 2.5) + 4;
    for (int c = 0; c < 2; ++c)
    {
        dsp::resizeAndClear (history[c], historyLength);
        dsp::resizeAndClear (captured[c], historyLength / 2);
    }
    reset();
}

void StutterFx::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        dsp::clearBuffer (history[c]);
        dsp::clearBuffer (captured[c]);
    }
    writeIndex = 0;
    sampleCounter = 0;
    // No slice has the number -1, so the first sample after a reset counts as a new slice and
    // draws.
    sliceIndex = -1;
    active = false;
    reversed = false;
    capturedLength = 1;
    repeats = 0;
    gain = 1.0f;
}

void StutterFx::process (float* left, float* right, int numSamples, const float* values,
                         const float*, int variant, const TransportInfo& transport)
{
    if (history[0].empty())
        return;

    const int historyLength = (int) history[0].size();
    const double beat = dsp::beatLengthSamples (transport);
    const int wanted = (int) (sliceBeats[std::clamp (variant, 0, 3)] * beat);
    // At least 64 keeps fadeLength at 16 or more, so the fades never divide by zero. The upper
    // limit keeps a slice inside captured and two slices inside the history.
    const int slice = wanted < 64 ? 64 : std::min (wanted, historyLength / 2 - 4);

    // While the host plays, the slices follow its grid, re-aligned at every call.
    if (transport.isPlaying && transport.ppqPosition >= 0.0)
        sampleCounter = (int64_t) (transport.ppqPosition * beat);

    const float chance = values[0];
    const float decay = values[1];
    const float repeatChance = values[2];
    const float reverseChance = values[3];
    const int fadeLength = std::min (slice / 4, 96);

    float* channels[2] = { left, right };
    for (int i = 0; i < numSamples; ++i)
    {
        history[0][(size_t) writeIndex] = left[i];
        history[1][(size_t) writeIndex] = right[i];

        const int h = (int) (sampleCounter % slice);
        const int64_t k = sampleCounter / slice;

        if (k != sliceIndex)
        {
            sliceIndex = k;
            if (active)
            {
                // No draw once 8 repeats were played.
                if (repeats < 8 && repeatChance > random.nextFloat())
                {
                    ++repeats;
                    gain *= decay;
                }
                else
                {
                    active = false;
                }
            }
            else if (chance > random.nextFloat())
            {
                active = true;
                gain = 1.0f;
                repeats = 0;
                reversed = reverseChance > random.nextFloat();
                for (int j = 0; j < slice; ++j)
                {
                    // Steps back over the h samples already in this slice, then one whole slice.
                    // With slice 3000 and h 0 it copies the 3000 samples before writeIndex.
                    int source = writeIndex + j - slice - h;
                    while (source < 0)
                        source += historyLength;
                    source %= historyLength;
                    captured[0][(size_t) j] = history[0][(size_t) source];
                    captured[1][(size_t) j] = history[1][(size_t) source];
                }
                capturedLength = slice;
            }
        }

        if (active)
        {
            // The slice length can change while a copy plays, so the index is held within
            // capturedLength.
            const int r = reversed ? capturedLength - 1 - h : h;
            const int index = r < 0 ? 0 : std::min (r, capturedLength - 1);
            // Fades in from the dry input and back out to it, so the jump between slices does not
            // click.
            const float fade = std::min ({ (float) h / (float) fadeLength,
                                           (float) (slice - h) / (float) fadeLength, 1.0f });
            for (int c = 0; c < 2; ++c)
            {
                const float x = channels[c][i];
                channels[c][i] = x + (captured[c][(size_t) index] * gain - x) * fade;
            }
        }

        dsp::wrapIndex (writeIndex, historyLength);
        ++sampleCounter;
    }
}

} // namespace brnx
