#include "plugins/orlenby/engine/SlapEcho.h"
#include "plugins/orlenby/engine/AccurateTanh.h"

#include <algorithm>
#include <cmath>
#include <xmmintrin.h>

void SlapEcho::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    buffer.assign ((std::size_t) ((int) (0.4 * sampleRate) + 8), 0.0f);
    writeIndex = 0;
    amount.rest (0.0f);
    amount.setLengthForRate (sampleRate);
    delaySamples = (float) (0.1 * sampleRate);
    delayCoeff = (float) (1.0 - std::exp (-1.0 / (0.3 * sampleRate)));
    // The echo time is in samples of the old rate until the amount is looked at again.
    lastAmount = -1.0f;
    designHighPass (highPass, sampleRate, 150.0, 0.707);
    designLowPass (lowPass, sampleRate, 4500.0, 0.707);
    reset();
}

void SlapEcho::reset()
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    highPass.clearState();
    lowPass.clearState();
}

float SlapEcho::readDelayed (float delay) const
{
    const auto size = (std::int64_t) buffer.size();

    // In single precision a delay a hair above a whole number rounds writeIndex - delay + size
    // up to exactly size; doing it in double and wrapping once more keeps the index in range.
    double r = (double) writeIndex - (double) delay;
    if (r < 0.0)
        r += (double) size;
    if (r >= (double) size)
        r -= (double) size;

    auto i = (std::int64_t) r;
    const float fraction = (float) (r - (double) i);
    i = std::clamp<std::int64_t> (i, 0, size - 1);
    const float a = buffer[(std::size_t) i];
    const float b = i + 1 == size ? buffer[0] : buffer[(std::size_t) (i + 1)];
    return a + (b - a) * fraction;
}

void SlapEcho::readAheadRun (const float* delays, float* repeats, int m)
{
    const auto size = (std::int64_t) buffer.size();
    const std::int64_t start = writeIndex;

    // Where the run's writes do not reach the line's end and its reads all lie on one side of the
    // line's start, readDelayed's wraps and limits do nothing: either every read lies behind the
    // write position within the line, or every one wraps to at most two places before the end.
    if (start + m <= size)
    {
        float shortest = delays[0];
        float longest = delays[0];
        for (int i = 1; i < m; ++i)
        {
            shortest = std::min (shortest, delays[i]);
            longest = std::max (longest, delays[i]);
        }
        const bool behind = (double) start - (double) longest >= 0.0;
        const bool wrapped = (double) (start + m - 1) - (double) shortest < -1.0;
        if (behind || wrapped)
        {
            const double lift = behind ? 0.0 : (double) size;
            const float* line = buffer.data();
            for (int i = 0; i < m; ++i)
            {
                const double r = ((double) (start + i) - (double) delays[i]) + lift;
                const auto whole = (std::int64_t) r;
                const float fraction = (float) (r - (double) whole);
                const float a = line[whole];
                repeats[i] = a + (line[whole + 1] - a) * fraction;
            }
            return;
        }
    }

    for (int i = 0; i < m; ++i)
    {
        repeats[i] = readDelayed (delays[i]);
        if (++writeIndex >= size)
            writeIndex = 0;
    }
    writeIndex = start;
}

// The high-pass and the low-pass after it as two lanes of one vector, the low-pass a sample
// behind, so each step waits for one section instead of two; each lane works Biquad::process's
// arithmetic in its order.
template <typename Done>
void SlapEcho::filterRun (float* x, int m, Done&& done)
{
    // Long enough for the work on a chunk to fill the next chunk's waits, short enough for the
    // filters' state to stay in registers.
    constexpr int chunk = 16;
    if (m <= 0)
        return;

    float passed = highPass.process (x[0]);
    const auto pair = [] (float a, float b) { return _mm_setr_ps (a, b, 0.0f, 0.0f); };
    const __m128 b0 = pair (highPass.b0, lowPass.b0), b1 = pair (highPass.b1, lowPass.b1);
    const __m128 b2 = pair (highPass.b2, lowPass.b2), a1 = pair (highPass.a1, lowPass.a1);
    const __m128 a2 = pair (highPass.a2, lowPass.a2);
    __m128 z1 = pair (highPass.z1, lowPass.z1), z2 = pair (highPass.z2, lowPass.z2);
    __m128 y = _mm_set_ss (passed);
    auto stepAt = [&] (int i)
    {
        // x[i] for the high-pass, the high-pass's last output for the low-pass.
        const __m128 v = _mm_unpacklo_ps (_mm_set_ss (x[i]), y);
        y = _mm_add_ps (_mm_mul_ps (b0, v), z1);
        z1 = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (b1, v), _mm_mul_ps (a1, y)), z2);
        z2 = _mm_sub_ps (_mm_mul_ps (b2, v), _mm_mul_ps (a2, y));
        x[i - 1] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
    };
    // Steps 1 to chunk make x[0] to x[chunk - 1] final, and so on a chunk at a time.
    int i = 1;
    int ready = 0;
    for (; i + chunk <= m; i += chunk)
    {
        for (int j = 0; j < chunk; ++j)
            stepAt (i + j);
        done (ready, ready + chunk);
        ready += chunk;
    }
    for (; i < m; ++i)
        stepAt (i);
    alignas (16) float first[4], second[4], last[4];
    _mm_store_ps (first, z1);
    _mm_store_ps (second, z2);
    _mm_store_ps (last, y);
    if (m > 1)
    {
        highPass.z1 = first[0];
        highPass.z2 = second[0];
        lowPass.z1 = first[1];
        lowPass.z2 = second[1];
        passed = last[0];
    }
    x[m - 1] = lowPass.process (passed);
    done (ready, m);
}

void SlapEcho::process (const float* in, float* out, int n)
{
    const auto size = (std::int64_t) buffer.size();
    constexpr int run = 64;
    float delays[run], feedbacks[run], wets[run], repeats[run], writes[run];

    for (int start = 0; start < n; start += run)
    {
        const int m = std::min (run, n - start);
        float shortest = delaySamples, longest = delaySamples;

        // With the amount at rest and the glide at the point where its step no longer moves it,
        // every sample of the run has the same delay, feedback and wet level.
        const bool settled = amount.remaining <= 0 && amount.value == lastAmount
                             && delaySamples + (targetDelaySamples - delaySamples) * delayCoeff == delaySamples;
        // Only the amount's ramp moves the feedback and wet level within a run; elsewhere their
        // rows, and a settled run's delays, are filled only for a path that reads them.
        const auto fillSteady = [&] {
            if (settled)
                std::fill (delays, delays + m, delaySamples);
            std::fill (feedbacks, feedbacks + m, feedback);
            std::fill (wets, wets + m, wet);
        };

        // With the amount at rest only the delay glides: its steps alone, the rest stays.
        const bool gliding = ! settled && amount.remaining <= 0 && amount.value == lastAmount;
        if (gliding)
        {
            float delay = delaySamples;
            const float target = targetDelaySamples, coefficient = delayCoeff;
            for (int i = 0; i < m; ++i)
            {
                delay += (target - delay) * coefficient;
                delays[i] = delay;
                shortest = std::min (shortest, delay);
                longest = std::max (longest, delay);
            }
            delaySamples = delay;
        }
        const bool steadyGains = settled || gliding;

        for (int i = 0; i < (settled || gliding ? 0 : m); ++i)
        {
            amount.stepSample();
            const float b = amount.value;

            if (b != lastAmount)
            {
                lastAmount = b;
                const float seconds = b <= 0.5f ? 0.1f + 0.1f * b
                                                : 0.15f + 0.2f * std::pow (2.0f * (b - 0.5f), 1.2f);
                targetDelaySamples = seconds * (float) sampleRate;
                feedback = 0.08f + 0.34f * std::pow (b, 1.3f);
                wet = 0.4f * std::sqrt (b);
            }

            delaySamples += (targetDelaySamples - delaySamples) * delayCoeff;
            delays[i] = delaySamples;
            feedbacks[i] = feedback;
            wets[i] = wet;
            shortest = std::min (shortest, delaySamples);
            longest = std::max (longest, delaySamples);
        }

        // A run whose reads all lie behind its own writes (and not so far back that the run's
        // writes wrap onto them) reads the line first and writes it after; otherwise sample by
        // sample.
        const bool readsAhead = shortest > (float) (m + 2) && longest < (float) (size - m - 2);
        if (readsAhead && shortest == longest)
        {
            // One delay through the run: every read has the fraction of the first and moves on a
            // place per sample, so where the run's places lie straight in the buffer it is a
            // blend of two neighbouring stretches. The same values as readDelayed.
            double r = (double) writeIndex - (double) shortest;
            if (r < 0.0)
                r += (double) size;
            if (r >= (double) size)
                r -= (double) size;
            const auto first = (std::int64_t) r;
            const float fraction = (float) (r - (double) first);
            if (first >= 0 && first + m < size)
            {
                const float* a = buffer.data() + first;
                for (int i = 0; i < m; ++i)
                    repeats[i] = a[i] + (a[i + 1] - a[i]) * fraction;
            }
            else
            {
                if (settled)
                    std::fill (delays, delays + m, delaySamples);
                readAheadRun (delays, repeats, m);
            }
        }
        else if (readsAhead)
        {
            readAheadRun (delays, repeats, m);
        }
        else if (steadyGains)
        {
            fillSteady();
        }

        if (readsAhead)
        {
            // The wet output and the saturated writes of each chunk of filtered repeats, in the
            // filters' loop: their arithmetic fills the waits of the recursion.
            const float steadyFeedback = feedback, steadyWet = wet;
            const auto filterAndWrite = [&] (auto&& feedbackAt, auto&& wetAt)
            {
                filterRun (repeats, m, [&] (int from, int to)
                {
                    for (int i = from; i < to; ++i)
                    {
                        out[start + i] = repeats[i] * wetAt (i);
                        writes[i] = (repeats[i] * feedbackAt (i) + in[start + i]) * 1.25f;
                    }
                    accurateTanhs (writes + from, writes + from, to - from);
                });
            };
            if (steadyGains)
                filterAndWrite ([steadyFeedback] (int) { return steadyFeedback; }, [steadyWet] (int) { return steadyWet; });
            else
                filterAndWrite ([&] (int i) { return feedbacks[i]; }, [&] (int i) { return wets[i]; });
        }
        else
        {
            for (int i = 0; i < m; ++i)
            {
                const float z = lowPass.process (highPass.process (readDelayed (delays[i])));
                out[start + i] = z * wets[i];
                writes[i] = (z * feedbacks[i] + in[start + i]) * 1.25f;
                buffer[(std::size_t) writeIndex] = accurateTanh (writes[i]) * 0.8f;
                if (++writeIndex >= size)
                    writeIndex = 0;
            }
        }

        if (readsAhead)
        {
            const int straight = (int) std::min<std::int64_t> (m, size - writeIndex);
            float* line = buffer.data();
            for (int i = 0; i < straight; ++i)
                line[writeIndex + i] = writes[i] * 0.8f;
            for (int i = straight; i < m; ++i)
                line[i - straight] = writes[i] * 0.8f;
            writeIndex = straight < m ? m - straight : writeIndex + m;
            if (writeIndex >= size)
                writeIndex = 0;
        }
    }
}
