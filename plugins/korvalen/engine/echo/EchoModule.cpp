#include "plugins/korvalen/engine/echo/EchoModule.h"

#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/KindFade.h"
#include "plugins/korvalen/engine/dsp/Random.h"
#include "plugins/korvalen/engine/dsp/SlowSines.h"

#include <algorithm>
#include <cmath>
#include <emmintrin.h>
#include <utility>

namespace krvn::dsp
{
namespace
{
// Beats per echo time choice; "1/4T" follows "1/8.", so the list is not sorted by length.
constexpr double timeTableBeats[10] = { 0.25, 0.3333333, 0.5, 0.75, 0.6666667, 1.0, 1.5, 2.0, 3.0, 4.0 };

// The smallest and largest of count (at least 1) delays, none of them NaN, two lanes at a time:
// a search that branches on each comparison guesses wrong whenever the glide and the wow pull
// the delay different ways.
std::pair<double, double> delayRange (const double* delays, int count) noexcept
{
    __m128d low = _mm_set1_pd (delays[0]), high = low;
    int i = 0;
    for (; i + 2 <= count; i += 2)
    {
        const __m128d two = _mm_loadu_pd (delays + i);
        low = _mm_min_pd (low, two);
        high = _mm_max_pd (high, two);
    }
    if (i < count)
    {
        const __m128d last = _mm_set1_pd (delays[i]);
        low = _mm_min_pd (low, last);
        high = _mm_max_pd (high, last);
    }
    low = _mm_min_sd (low, _mm_unpackhi_pd (low, low));
    high = _mm_max_sd (high, _mm_unpackhi_pd (high, high));
    return { _mm_cvtsd_f64 (low), _mm_cvtsd_f64 (high) };
}
} // namespace

double EchoModule::delayTargetSamples (int timeChoice, float tempo, float intensity, float draw, double fs) noexcept
{
    double seconds = timeTableBeats[std::clamp (timeChoice, 0, 9)] * 60.0 / std::max (static_cast<double> (tempo), 20.0);
    seconds = std::min (seconds, 4.0);
    // An accident shifts the time by up to 25 %.
    seconds *= 1.0 + (2.0 * draw - 1.0) * intensity / 4.0;
    return std::clamp (seconds * fs, 8.0, 4.05 * fs);
}

float EchoModule::feedbackGain (float f, float v, float a) noexcept
{
    // Above 1 the saturators keep the repeats bounded.
    return std::min (0.92f * f + 0.26f * v * std::sqrt (std::max (f, 0.0f)) + 0.35f * a, 1.18f);
}

void EchoModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& line : lines)
        line.setMinimumLength (8 + static_cast<int> (4.1 * sampleRate));
    writtenSinceClear = 0;
    for (auto& tracker : lowTrackers)
        tracker.coefficient = static_cast<float> (onePoleCoefficient (sampleRate, 120.0));
    powerCoefficient = static_cast<float> (timeCoefficient (sampleRate, 0.05));
    toneCoefficients.forget();
    glideCoefficients.forget();
    reset();
}

void EchoModule::reset()
{
    resetSpread();
    clearing.finish();
}

void EchoModule::resetSpread()
{
    for (int c = 0; c < 2; ++c)
    {
        lines[c].clearAfterWrites (writtenSinceClear, clearing);
        tone[c].clear();
        lowTrackers[c].clear();
    }
    writtenSinceClear = 0;
    saturators.clear();
    echoPower = 0.0f;
    modulationEnd = 0.0f;
    currentDelay = -1.0;
    displayValue = 0.0f;
    silentSamples = silenceCap;
}

void EchoModule::process (float* left, float* right, int n, const ModuleContext& context,
                          const SoundSettings& settings, float weightStart, float weightEnd)
{
    const double fs = sampleRate;
    if (weightStart <= 0.0f && weightEnd <= 0.0f
        && silentSamples > static_cast<int> (0.1 * fs + std::max (currentDelay, 0.0)))
    {
        if (! asleep)
        {
            resetSpread();
            asleep = true;
        }
        return;
    }
    const bool fresh = asleep;
    asleep = false;
    clearing.finish();

    const int mode = std::clamp (settings.echoStereo, 0, 2);
    if (fresh)
    {
        pingPongWeight = mode == 0 ? 1.0f : 0.0f;
        autopanWeight = mode == 1 ? 1.0f : 0.0f;
        monoWeight = mode == 2 ? 1.0f : 0.0f;
    }

    const float f = settings.echoRepeats;
    const float v = context.kaputt;
    const float a = context.accidentIntensity;
    const double s = context.seconds;
    const auto seed = static_cast<std::uint32_t> (context.seed);

    const double target = delayTargetSamples (settings.echoTime, context.tempo, a,
                                              hash01 (makeKey (context.eventNumber, context.seed, 0xECu)), fs);

    const double angles[3] = { twoPi * 1.13 * s + 2.1, twoPi * 0.7 * s, twoPi * 8.3 * s };
    double sines[3];
    slowSines (angles, sines, 3);
    const double wow = (0.3 * valueNoise (1.3 * s, seed ^ 0xEDu) + 0.25 * sines[0] + 0.55 * sines[1]) * (1.2 * v + 0.25);
    const double flutter = (0.6 * valueNoise (17.0 * s, seed ^ 0xEEu) + 0.4 * sines[2]) * (0.06 * v + 0.012);
    const auto modulation = static_cast<float> (fs / 1000.0 * (wow + flutter));
    const float modulationStart = currentDelay < 0.0 ? modulation : modulationEnd;
    modulationEnd = modulation;

    const double delayStart = currentDelay < 0.0 ? target : currentDelay;
    if (currentDelay < 0.0)
        currentDelay = target;
    else
    {
        currentDelay += (target - currentDelay) * glideCoefficients (n, [n, fs] { return blockTimeCoefficient (n, fs, 0.25); });
        if (std::abs (target - currentDelay) < 0.001)
            currentDelay = target;
    }
    const double delayEnd = currentDelay;

    const float g = feedbackGain (f, v, a);
    const float toneCoefficient = toneCoefficients (v, [v, fs] {
        return static_cast<float> (onePoleCoefficient (fs, 3800.0 * std::pow (0.39473686, static_cast<double> (v))));
    });
    tone[0].coefficient = tone[1].coefficient = toneCoefficient;

    const float step = static_cast<float> (n / (0.05 * fs));
    const float pp0 = pingPongWeight, ap0 = autopanWeight, mo0 = monoWeight;
    pingPongWeight = slew (pingPongWeight, mode == 0 ? 1.0f : 0.0f, step);
    autopanWeight = slew (autopanWeight, mode == 1 ? 1.0f : 0.0f, step);
    monoWeight = slew (monoWeight, mode == 2 ? 1.0f : 0.0f, step);

    // The sweep only matters while the autopan weight is above 0 somewhere in the block.
    float sweepStart = 0.0f, sweepEnd = 0.0f;
    if (ap0 > 0.0f || autopanWeight > 0.0f)
    {
        const double period = std::max (2.0 * context.beatsPerBar, 0.25);
        const double sweepAngles[2] = { twoPi * context.beatPosition / period,
                                        twoPi * (context.beatPosition + context.tempo * n / (60.0 * fs)) / period };
        double sweeps[2];
        slowSines (sweepAngles, sweeps, 2);
        sweepStart = static_cast<float> (0.9 * sweeps[0]);
        sweepEnd = static_cast<float> (0.9 * sweeps[1]);
    }

    constexpr float sqrt2 = 1.41421356f;
    constexpr float quarterPi = 0.78539816f;
    float largestWritten = 0.0f;
    const float invN = 1.0f / static_cast<float> (n);
    double delays[maxBlock];
    for (int i = 0; i < n; ++i)
    {
        const float h = static_cast<float> (i) * invN;
        delays[i] = std::max (4.0, static_cast<double> (modulationStart + (modulationEnd - modulationStart) * h)
                                       + delayStart + (delayEnd - delayStart) * h);
    }
    // What depends only on a sample's place in the block comes first, as rows the compiler works
    // four samples at a time: the stereo weights' glides and what enters the lines.
    float pingPong[maxBlock], autopan[maxBlock], mono[maxBlock], entering[maxBlock];
    for (int i = 0; i < n; ++i)
    {
        const float h = static_cast<float> (i) * invN;
        pingPong[i] = pp0 + (pingPongWeight - pp0) * h;
        autopan[i] = ap0 + (autopanWeight - ap0) * h;
        mono[i] = mo0 + (monoWeight - mo0) * h;
        entering[i] = weightAt (weightStart, weightEnd, i, n) * 0.5f * (left[i] + right[i]);
    }

    // The two lines' paths run as lanes 0 and 1 of one vector, each lane through its own
    // filters' operations in their order.
    OnePolePair tonePair (tone[0], tone[1]), lowTrackerPair (lowTrackers[0], lowTrackers[1]);
    const auto second = [] (__m128 v) { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); };
    // What sample i's reads P and Q (lanes 0 and 1) send into the saturators.
    const auto feedFor = [&] (int i, __m128 pq) {
        const float pp = pingPong[i];
        const __m128 qp = _mm_shuffle_ps (pq, pq, _MM_SHUFFLE (3, 2, 0, 1));
        const float e = entering[i];
        const float rest = 1.0f - pp;
        const __m128 feed = _mm_unpacklo_ps (_mm_set_ss (e), _mm_set_ss (rest * e));
        const __m128 in = tonePair.process (g * (pp * qp + rest * pq) + feed);
        return 1.1f * lowTrackerPair.highPass (in);
    };

    // Where every read of the block lies behind its writes, the block goes as one stretch: read
    // first, filtered, then saturated sample after sample with no sample's log cosh waiting on
    // the one before. Otherwise each sample is a stretch of its own, written before the next reads.
    const auto [nearest, farthest] = delayRange (delays, n);
    const bool readsBehind = static_cast<int> (nearest) >= n + 2 && static_cast<int> (farthest) + 3 <= lines[0].getSize();
    const int stretch = readsBehind ? n : 1;
    __m128 pq[maxBlock], x[maxBlock];
    float written[2][maxBlock], reads[2][maxBlock];
    // The power follows the reads in the loop of the filters, so the two recursions wait side by
    // side instead of one after the other.
    float power = echoPower;
    for (int start = 0; start < n; start += stretch)
    {
        const int end = start + stretch;
        if (stretch == 1)
            pq[start] = DelayLine::readCubicPairAhead (lines[0], lines[1], delays[start], 0);
        else
            DelayLine::readCubicPairRun (lines[0], lines[1], delays, n, pq);
        for (int i = start; i < end; ++i)
        {
            x[i] = feedFor (i, pq[i]);
            const float p = _mm_cvtss_f32 (pq[i]), q = second (pq[i]);
            power += (0.5f * (p * p + q * q) - power) * powerCoefficient;
        }
        saturators.process (x + start, stretch);
        for (int i = start; i < end; ++i)
        {
            const __m128 w = x[i] / 1.1f;
            written[0][i] = _mm_cvtss_f32 (w);
            written[1][i] = second (w);
            reads[0][i] = _mm_cvtss_f32 (pq[i]);
            reads[1][i] = second (pq[i]);
        }
        lines[0].writeRun (written[0] + start, stretch);
        lines[1].writeRun (written[1] + start, stretch);
    }

    // The repeats into the output, row by row.
    const float* p = reads[0];
    const float* q = reads[1];
    echoPower = power;
    for (int i = 0; i < n; ++i)
        largestWritten = std::max (largestWritten, std::max (std::abs (written[0][i]), std::abs (written[1][i])));
    if (ap0 > 0.0f || autopanWeight > 0.0f)
    {
        for (int i = 0; i < n; ++i)
        {
            const float h = static_cast<float> (i) * invN;
            const float ap = autopan[i];
            const float m = 0.5f * (p[i] + q[i]);
            float panLeft = 0.0f, panRight = 0.0f;
            if (ap > 0.0f)
            {
                const float angle = (sweepStart + (sweepEnd - sweepStart) * h + 1.0f) * quarterPi;
                panLeft = sqrt2 * std::cos (angle) * ap * m;
                panRight = sqrt2 * std::sin (angle) * ap * m;
            }
            left[i] += 0.55f * (panLeft + 1.3f * pingPong[i] * p[i] + mono[i] * m);
            right[i] += 0.55f * (panRight + 1.3f * pingPong[i] * q[i] + mono[i] * m);
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float m = 0.5f * (p[i] + q[i]);
            left[i] += 0.55f * (0.0f + 1.3f * pingPong[i] * p[i] + mono[i] * m);
            right[i] += 0.55f * (0.0f + 1.3f * pingPong[i] * q[i] + mono[i] * m);
        }
    }
    tonePair.storeTo (tone[0], tone[1]);
    lowTrackerPair.storeTo (lowTrackers[0], lowTrackers[1]);

    // The next block reads about where this one's reads ended and writes after this one's
    // writes; with lines seconds long both have left the caches by now.
    const int nextWrite = lines[0].getWriteIndex();
    const int nextRead = nextWrite - static_cast<int> (delays[n - 1]) - 2;
    for (const auto& line : lines)
    {
        line.prefetch (nextRead, maxBlock + 4);
        line.prefetch (nextWrite, maxBlock);
    }

    writtenSinceClear = std::min (writtenSinceClear + n, lines[0].getSize());
    displayValue = std::clamp (3.0f * std::sqrt (echoPower), 0.0f, 1.0f);
    if (largestWritten > 1.0e-6f)
        silentSamples = 0;
    else
        silentSamples = static_cast<int> (std::min<std::int64_t> (static_cast<std::int64_t> (silentSamples) + n, silenceCap));
}

} // namespace krvn::dsp
