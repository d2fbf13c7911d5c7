#include "plugins/korvalen/engine/morph/MorphEngine.h"

#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/RunLanes.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{

namespace
{
constexpr float limiterCeiling = 0.966f; // about -0.3 dBFS
} // namespace

void MorphEngine::runOutputStage (float* left, float* right, int k)
{
    const auto c = outputCoefficients (sampleRate, [this] {
        const auto follow = [this] (double seconds) { return (float) timeCoefficient (sampleRate, seconds); };
        return OutputCoefficients { follow (0.05), follow (1.5), follow (0.03), follow (0.3), follow (0.004),
                                    1.0f / (float) (0.01 * sampleRate) };
    });
    const float monoTarget = currentSound.mono ? 1.0f : 0.0f;
    const bool limit = currentSound.outLimit;

    // The gains first, sample by sample as the smoothers step; the signal path then runs on them.
    std::array<float, maxSubBlock> mixes, gains;
    // A smoother at rest gives its target every sample.
    const auto fill = [k] (auto& smoother, std::array<float, maxSubBlock>& values) {
        if (smoother.isSmoothing())
            for (int i = 0; i < k; ++i)
                values[(size_t) i] = smoother.getNextValue();
        else
            std::fill_n (values.begin(), k, smoother.getTargetValue());
    };
    fill (mixSmoother, mixes);
    fill (outputGainSmoother, gains);
    const float matchSlope = matchEnd - matchStart;
    for (int i = 0; i < k; ++i)
        gains[(size_t) i] *= matchStart + matchSlope * (float) i / (float) k;

    // What needs no state first, in lanes: the dry power, the mix and the gained sum.
    std::array<float, maxSubBlock> dryPower, mixedPower, l, r, peak;
    for (int i = 0; i < k; ++i)
    {
        const float dl = dryL[(size_t) i], dr = dryR[(size_t) i];
        const float m = mixes[(size_t) i];
        dryPower[(size_t) i] = (dl * dl + dr * dr) * 0.5f;
        const float ml = dl + m * wetL[(size_t) i];
        const float mr = dr + m * wetR[(size_t) i];
        mixedPower[(size_t) i] = (ml * ml + mr * mr) * 0.5f;
        l[(size_t) i] = ml * gains[(size_t) i];
        r[(size_t) i] = mr * gains[(size_t) i];
    }

    // A mono amount resting at 0 changes nothing.
    float mono = monoAmount;
    if (! (mono == monoTarget && mono <= 0.0f))
    {
        for (int i = 0; i < k; ++i)
        {
            mono += juce::jlimit (-c.monoStep, c.monoStep, monoTarget - mono);
            if (mono > 0.0f)
            {
                const float mid = (l[(size_t) i] + r[(size_t) i]) * 0.5f;
                l[(size_t) i] += (mid - l[(size_t) i]) * mono;
                r[(size_t) i] += (mid - r[(size_t) i]) * mono;
            }
        }
        monoAmount = mono;
    }

    for (int i = 0; i < k; ++i)
        peak[(size_t) i] = std::max (std::abs (l[(size_t) i]), std::abs (r[(size_t) i]));
    // The envelope follows the peaks whatever the gains do, so it goes first; a sub-block whose
    // envelope and peaks all stay under the ceiling (a NaN never does) leaves both gains' targets
    // at 1, and the gains then take no quotient. The match's powers step in the same loop: the
    // recursions wait on nothing of each other's, so each one's waits are filled by the other's.
    // The match measures only while there is input, so it holds its gain through silence.
    std::array<float, maxSubBlock> envelopes;
    float envelope = limiterEnvelope;
    bool underCeiling = true;
    float fastIn = fastInputPower, slowIn = slowInputPower, slowOut = slowOutputPower;
    for (int i = 0; i < k; ++i)
    {
        const float s = peak[(size_t) i];
        envelope += (s - envelope) * (s > envelope ? c.attack : c.release);
        envelopes[(size_t) i] = envelope;
        underCeiling &= envelope <= limiterCeiling && s <= limiterCeiling;

        const float p = dryPower[(size_t) i];
        fastIn += (p - fastIn) * c.fastPower;
        if (fastIn > 1.0e-5f)
        {
            slowIn += (p - slowIn) * c.slowPower;
            slowOut += (mixedPower[(size_t) i] - slowOut) * c.slowPower;
        }
    }
    fastInputPower = fastIn;
    slowInputPower = slowIn;
    slowOutputPower = slowOut;
    float fastGain = limiterFastGain, smallest = smallestGain;
    if (! limit || underCeiling)
    {
        if (fastGain == 1.0f)
        {
            // A recovered gain stays at 1, which leaves the samples as they are.
            smallest = std::min (smallest, 1.0f);
            copyShortRun (l.data(), k, left);
            copyShortRun (r.data(), k, right);
        }
        else
        {
            for (int i = 0; i < k; ++i)
            {
                fastGain = std::min (fastGain + (1.0f - fastGain) * c.recovery, 1.0f);
                smallest = std::min (smallest, fastGain);
                left[i] = l[(size_t) i] * fastGain;
                right[i] = r[(size_t) i] * fastGain;
            }
        }
    }
    else
    {
        for (int i = 0; i < k; ++i)
        {
            const float s = peak[(size_t) i];
            const float e = envelopes[(size_t) i];
            const float slowGain = e > limiterCeiling ? limiterCeiling / e : 1.0f;
            const float s2 = slowGain * s;
            const float fastTarget = s2 > limiterCeiling ? limiterCeiling / s2 : 1.0f;
            fastGain = std::min (fastGain + (1.0f - fastGain) * c.recovery, fastTarget);
            smallest = std::min (smallest, fastGain * slowGain);
            left[i] = slowGain * l[(size_t) i] * fastGain;
            right[i] = slowGain * r[(size_t) i] * fastGain;
        }
    }
    limiterEnvelope = envelope;
    limiterFastGain = fastGain;
    smallestGain = smallest;

    // The sub-block's frames go into the rings first and are published together: a reader then
    // finds every frame below the count complete, as it would after each single push.
    const int decimation = scope.decimation.load (std::memory_order_relaxed);
    int counter = scope.decimationCounter;
    auto count = scope.writeCount.load (std::memory_order_relaxed);
    if (decimation <= 1)
    {
        // Every sample is a frame: the sub-block goes in as at most two straight pieces, split
        // where the rings wrap.
        counter = 0;
        for (int i = 0; i < k;)
        {
            const auto slot = count & ScopeBuffers::ringMask;
            const int piece = std::min (k - i, ScopeBuffers::ringSize - (int) slot);
            float* mid = scope.rings[0].data() + slot;
            float* outL = scope.rings[1].data() + slot;
            float* outR = scope.rings[2].data() + slot;
            for (int q = 0; q < piece; q += 4)
            {
                const int available = piece - q;
                const __m128 dl = loadFour (dryL.data() + i + q, available), dr = loadFour (dryR.data() + i + q, available);
                storeFour (mid + q, (dl + dr) * 0.5f, available);
                storeFour (outL + q, loadFour (left + i + q, available), available);
                storeFour (outR + q, loadFour (right + i + q, available), available);
            }
            i += piece;
            count += (std::uint32_t) piece;
        }
    }
    else
    {
        for (int i = 0; i < k; ++i)
        {
            if (++counter >= decimation)
            {
                counter = 0;
                const auto slot = count & ScopeBuffers::ringMask;
                scope.rings[0][slot] = (dryL[(size_t) i] + dryR[(size_t) i]) * 0.5f;
                scope.rings[1][slot] = left[i];
                scope.rings[2][slot] = right[i];
                ++count;
            }
        }
    }
    scope.decimationCounter = counter;
    scope.writeCount.store (count, std::memory_order_release);

    // The larger of two magnitudes is the same taken in any order, so the peaks rise four lanes
    // at a time and meet at the end; a NaN leaves a lane as it was, as it leaves std::max's first.
    const __m128 magnitude = _mm_set1_ps (-0.0f);
    __m128 peakL = _mm_set1_ps (peakAccumulators[2]), peakR = _mm_set1_ps (peakAccumulators[3]);
    for (int i = 0; i < k; i += 4)
    {
        const int available = std::min (4, k - i);
        peakL = _mm_max_ps (_mm_andnot_ps (magnitude, loadFour (left + i, available)), peakL);
        peakR = _mm_max_ps (_mm_andnot_ps (magnitude, loadFour (right + i, available)), peakR);
    }
    const auto largest = [] (__m128 v) {
        v = _mm_max_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_max_ss (v, _mm_shuffle_ps (v, v, 1)));
    };
    peakAccumulators[2] = largest (peakL);
    peakAccumulators[3] = largest (peakR);
}

void MorphEngine::updateMatch (int k)
{
    matchStart = matchEnd;
    float target = 1.0f;
    if (currentSound.outMatch)
    {
        if (slowInputPower > 1.0e-8f && slowOutputPower > 1.0e-10f)
            target = juce::jlimit (std::pow (10.0f, -0.6f), std::pow (10.0f, 0.6f), std::sqrt (slowInputPower / slowOutputPower));
        else
            target = matchEnd;
    }
    const float coefficient = matchCoefficient (k, [&] { return 1.0f - (float) std::exp (-k / (0.4 * sampleRate)); });
    matchEnd += (target - matchEnd) * coefficient;
}

} // namespace krvn::dsp
