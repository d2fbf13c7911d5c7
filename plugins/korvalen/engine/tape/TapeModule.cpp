#include "plugins/korvalen/engine/tape/TapeModule.h"

#include "plugins/korvalen/engine/dsp/FilterDesign.h"
#include "plugins/korvalen/engine/dsp/KindFade.h"
#include "plugins/korvalen/engine/dsp/RunLanes.h"
#include "plugins/korvalen/engine/dsp/SlowSines.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{
namespace
{
// New, Old, Worn
constexpr float darkeningTable[3] = { 0.0f, 0.55f, 0.9f };
constexpr float driveOffsetTable[3] = { -3.0f, 0.0f, 4.0f };
constexpr float lowCutTable[3] = { 8.0f, 25.0f, 70.0f };
constexpr float bumpFrequencyTable[3] = { 55.0f, 80.0f, 110.0f };
constexpr float bumpGainTable[3] = { 1.5f, 2.5f, 3.0f };
constexpr float hissLevelTable[3] = { -84.0f, -80.0f, -69.0f };
} // namespace

int TapeModule::computeBaseDelay (double fs) noexcept
{
    return std::max (4, static_cast<int> (std::nearbyint (0.01 * fs)));
}

void TapeModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    baseDelay = computeBaseDelay (sampleRate);
    const int length = static_cast<int> (0.47274 * sampleRate) + 8;
    lineLeft.setMinimumLength (length);
    lineRight.setMinimumLength (length);
    noiseFilter.coefficient = static_cast<float> (onePoleCoefficient (sampleRate, 7000.0));
    splitLeft.coefficient = splitRight.coefficient = static_cast<float> (onePoleCoefficient (sampleRate, 3000.0));
    lowCutLeft.coefficient = lowCutRight.coefficient = static_cast<float> (onePoleCoefficient (sampleRate, 8.0));
    envelopeAttack = static_cast<float> (timeCoefficient (sampleRate, 0.0003));
    envelopeRelease = static_cast<float> (timeCoefficient (sampleRate, 0.04));
    autoGain.configure (timeCoefficient (sampleRate, 0.8), std::pow (10.0, -0.6 / 20.0), std::pow (10.0, 0.9 / 20.0));
    lowCutMemo.forget();
    reset();
}

void TapeModule::clearProcessingState()
{
    modulationOffset = 0.0f;
    hissGain = 0.0f;
    cutoff = 18000.0f;
    designedCutoff = -1.0f;
    smoothedAge = -1.0f;
    tanhPair.clear();
    lowPassLeft.clear();
    lowPassRight.clear();
    lowCutLeft.clear();
    lowCutRight.clear();
    noiseFilter.clear();
    splitLeft.clear();
    splitRight.clear();
    bumpLeft.clear();
    bumpRight.clear();
    bumpAge = -1.0f;
    highBandEnvelope = 0.0f;
    autoGain.clear();
    displayValue = 0.0f;
}

void TapeModule::reset()
{
    resetSpread();
    clearing.finish();
}

void TapeModule::resetSpread()
{
    lineLeft.clear (clearing);
    lineRight.clear (clearing);
    clearProcessingState();
}

void TapeModule::process (float* left, float* right, int n, const ModuleContext& context,
                          const SoundSettings& settings, float weightStart, float weightEnd)
{
    // Asleep or not, the lines run: they must hold silence first.
    clearing.finish();
    if (weightStart <= 0.0f && weightEnd <= 0.0f)
    {
        // Asleep the lines keep running so the chain's latency never depends on the switch.
        if (! asleep)
        {
            clearProcessingState();
            asleep = true;
        }
        for (int i = 0; i < n; ++i)
        {
            lineLeft.write (left[i]);
            lineRight.write (right[i]);
            left[i] = lineLeft.read (baseDelay + 1);
            right[i] = lineRight.read (baseDelay + 1);
        }
        return;
    }
    asleep = false;

    const double fs = sampleRate;
    const float d = settings.tapeDrive;
    const float m = settings.tapeWear;
    const float v = context.kaputt;
    const double s = context.seconds;
    const float intensity = context.accidentIntensity;
    const auto seed = static_cast<std::uint32_t> (context.seed);

    const float ageTarget = static_cast<float> (std::clamp (settings.tapeAge, 0, 2));
    smoothedAge = smoothedAge < 0.0f ? ageTarget
                                     : slew (smoothedAge, ageTarget, static_cast<float> (n / (0.08 * fs)));
    const float age = smoothedAge;

    const double angles[4] = { twoPi * 0.8305 * s + 1.3, twoPi * 0.55 * s, twoPi * 9.685 * s + 0.7, twoPi * 6.5 * s };
    double sines[4];
    slowSines (angles, sines, 4);
    const double wowDepth = (2.0 * v + 1.0) * m * 2.5;
    const double wow = wowDepth * (0.28 * valueNoise (0.9 * s, seed ^ 0x77u) + 0.22 * sines[0]
                                   + 0.5 * sines[1] + 0.12 * valueNoise (2.3 * s, seed ^ 0x78u));
    const double flutter = ((v + 1.0) * m * 0.12)
                           * (0.4 * valueNoise (21.0 * s, seed ^ 0x79u) + 0.25 * sines[2] + 0.45 * sines[3]);

    const double depth = context.accidentDepth;
    double accidentMs = 0.0, slewRate = 0.6;
    switch (context.tapeAccidentKind)
    {
        case 1: // a quick pitch-up swoop
            accidentMs = -5.0 * depth * intensity;
            slewRate = 0.15;
            break;
        case 2: // a 5.5 Hz warble
            accidentMs = 3.0 * depth * intensity * (1.0 - std::cos (twoPi * 5.5 * context.accidentTime));
            break;
        default: // the tape dragging
            accidentMs = 180.0 * depth * intensity * intensity;
            break;
    }

    const auto offsetTarget = static_cast<float> ((flutter + wow + accidentMs) * fs / 1000.0);
    const float offsetStart = modulationOffset;
    modulationOffset = slew (modulationOffset, offsetTarget, static_cast<float> (slewRate * n));
    const float offsetEnd = modulationOffset;

    displayValue = wowDepth == 0.0 ? 0.0f : static_cast<float> (std::clamp (wow / 7.5, -1.0, 1.0));

    const float e = std::clamp (kindLookup (darkeningTable, age) + 0.35f * d + 0.3f * v, 0.0f, 1.0f);
    cutoff = cutoffMemo (e, [e] { return static_cast<float> (18000.0 * std::pow (0.2222222, static_cast<double> (e))); });
    if (cutoff != designedCutoff)
    {
        makeLowPass (lowPassLeft, fs, cutoff, 0.65);
        makeLowPass (lowPassRight, fs, cutoff, 0.65);
        designedCutoff = cutoff;
    }

    const double driveDb = kindLookup (driveOffsetTable, age) + 24.0 * d + 6.0 * v;
    const float driveGain = driveGainMemo (driveDb, [driveDb] { return static_cast<float> (std::pow (10.0, driveDb / 20.0)); });
    const float bias = 0.12f * d + 0.1f * v;
    const float tanhBias = tanhBiasMemo (bias, [bias] { return std::tanh (bias); });

    const float lowCut = kindLookup (lowCutTable, age);
    lowCutLeft.coefficient = lowCutRight.coefficient
        = lowCutMemo (lowCut, [fs, lowCut] { return static_cast<float> (onePoleCoefficient (fs, lowCut)); });

    if (age != bumpAge)
    {
        setSvf (bumpLeft, fs, kindLookup (bumpFrequencyTable, age), 0.8);
        setSvf (bumpRight, fs, kindLookup (bumpFrequencyTable, age), 0.8);
        bumpAge = age;
    }
    const float bumpDb = kindLookup (bumpGainTable, age);
    const float bumpAmount = bumpAmountMemo (bumpDb, [bumpDb] { return static_cast<float> (std::pow (10.0, bumpDb / 20.0) - 1.0) * 1.25f; });

    const float detectorScale = driveGain / 0.7f;
    const float hissStart = hissGain;
    const double hissDb = kindLookup (hissLevelTable, age) + 10.0 * v;
    const float hissEnd = hissMemo (hissDb, [hissDb] { return static_cast<float> (std::pow (10.0, hissDb / 20.0)); });
    hissGain = hissEnd;

    autoGain.update();

    const auto base = static_cast<float> (baseDelay + 1);
    const float invN = 1.0f / static_cast<float> (n);
    // Both channels run as lanes 0 and 1 of one vector, each lane through the operations of the
    // channel's own scalar filters in their order; the filters' states ride in registers.
    OnePolePair split (splitLeft, splitRight), lowCutPair (lowCutLeft, lowCutRight);
    BiquadPair lowPass (lowPassLeft, lowPassRight);
    StateVariableFilterPair bump (bumpLeft, bumpRight);
    const auto second = [] (__m128 v) { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); };
    // A run goes stage by stage: the lines' reads, the splitters and the envelope, the shaper,
    // the filters, the hiss and the mix, each over the whole run, so that what carries no state
    // from sample to sample (the reads' arithmetic, the HF gains, the ramps and the mix) works
    // four samples at a time and the stages with state keep their own loops short. Runs are the
    // engine's sub-blocks of 32 samples at most; a longer call goes 32 at a time.
    constexpr int runLength = 32;
    alignas (16) float dryL[runLength], dryR[runLength], dryMid[runLength], readL[runLength], readR[runLength];
    alignas (16) float drawR[runLength], noiseL[runLength];
    alignas (16) float outL[runLength], outR[runLength];
    __m128 lo[runLength], hi[runLength], shaped[runLength];
    const float* dataL = lineLeft.data();
    const float* dataR = lineRight.data();
    const int mask = lineLeft.getMask();
    const __m128 offsetFrom = _mm_set1_ps (offsetStart), offsetSlope = _mm_set1_ps (offsetEnd - offsetStart);
    // Where no read of a run reaches back as far as the ring's length less the run, the run's
    // writes can all go in before its reads: what they overwrite lies further back than any tap.
    const bool writeRunFirst = std::max (offsetStart, offsetEnd) + base + static_cast<float> (runLength + 4)
                               < static_cast<float> (mask + 1);
    for (int start = 0; start < n; start += runLength)
    {
        const int length = std::min (n - start, runLength);
        const int runWrite = lineLeft.getWriteIndex();
        if (writeRunFirst)
        {
            lineLeft.writeRun (left + start, length);
            lineRight.writeRun (right + start, length);
        }

        // Otherwise four samples are written, then read: the reads reach no further back than
        // the lines hold, so the three writes ahead of a read never touch what it reads.
        const auto readFourAt = [&] (int j) {
            const int count = std::min (4, length - j);
            const int writeBefore = (runWrite + j) & mask;
            // The dry samples lie a base delay (at least 4) behind each write: all four were
            // written before these writes, and a run written first leaves them where they were.
            const int dryAt = (writeBefore - baseDelay) & mask;
            if (dryAt <= mask - 3)
            {
                _mm_store_ps (dryL + j, _mm_loadu_ps (dataL + dryAt));
                _mm_store_ps (dryR + j, _mm_loadu_ps (dataR + dryAt));
            }
            else
            {
                for (int q = 0; q < 4; ++q)
                {
                    dryL[j + q] = dataL[(dryAt + q) & mask];
                    dryR[j + q] = dataR[(dryAt + q) & mask];
                }
            }
            _mm_store_ps (dryMid + j, 0.5f * (_mm_load_ps (dryL + j) + _mm_load_ps (dryR + j)));
            if (! writeRunFirst)
            {
                for (int q = 0; q < count; ++q)
                {
                    lineLeft.write (left[start + j + q]);
                    lineRight.write (right[start + j + q]);
                }
            }
            const __m128 h = fourIndices (start + j) * invN;
            const __m128 delay = _mm_max_ps (offsetFrom + offsetSlope * h + base, _mm_set1_ps (2.0f));
            const __m128i whole = _mm_cvttps_epi32 (delay);
            const __m128 fraction = delay - _mm_cvtepi32_ps (whole);
            // DelayLine::readCubic's split: a whole delay reads at its sample with t = 0.
            const __m128 onSample = _mm_cmpeq_ps (fraction, _mm_setzero_ps());
            const __m128 t = _mm_andnot_ps (onSample, _mm_set1_ps (1.0f) - fraction);
            const __m128i steps = _mm_setr_epi32 (0, 1, 2, 3);
            const __m128i written = _mm_add_epi32 (_mm_set1_epi32 (writeBefore + 1), steps);
            const __m128i at = _mm_add_epi32 (_mm_sub_epi32 (written, whole), _mm_castps_si128 (_mm_andnot_ps (onSample, _mm_castsi128_ps (_mm_set1_epi32 (-1)))));
            const auto cubic = [t] (__m128 pm1, __m128 p0, __m128 p1, __m128 p2) { return DelayLine::catmullRom (pm1, p0, p1, p2, t); };
            // Four reads one sample apart in storage, clear of the wrap, take each tap of the four
            // as one straight load; a glide across a whole sample or the wrap reads tap by tap.
            const int from = _mm_cvtsi128_si32 (at);
            const int first = (from - 1) & mask;
            const bool straight = _mm_movemask_epi8 (_mm_cmpeq_epi32 (at, _mm_add_epi32 (_mm_set1_epi32 (from), steps))) == 0xffff;
            if (straight && first <= mask - 6)
            {
                const auto readFour = [first, &cubic] (const float* data) {
                    return cubic (_mm_loadu_ps (data + first), _mm_loadu_ps (data + first + 1),
                                  _mm_loadu_ps (data + first + 2), _mm_loadu_ps (data + first + 3));
                };
                _mm_store_ps (readL + j, readFour (dataL));
                _mm_store_ps (readR + j, readFour (dataR));
                return;
            }
            alignas (16) int index[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (index), at);
            for (int q = count; q < 4; ++q)
                index[q] = index[0];
            const auto readFour = [mask, &index, &cubic] (const float* data) {
                __m128 taps[4];
                for (int q = 0; q < 4; ++q)
                {
                    const int tap = (index[q] - 1) & mask;
                    taps[q] = tap <= mask - 3 ? _mm_loadu_ps (data + tap)
                                              : _mm_setr_ps (data[tap], data[index[q] & mask], data[(index[q] + 1) & mask],
                                                             data[(index[q] + 2) & mask]);
                }
                _MM_TRANSPOSE4_PS (taps[0], taps[1], taps[2], taps[3]);
                return cubic (taps[0], taps[1], taps[2], taps[3]);
            };
            _mm_store_ps (readL + j, readFour (dataL));
            _mm_store_ps (readR + j, readFour (dataR));
        };

        int j = 0;
#if defined(__AVX2__)
        // The wide copy takes eight samples at once where the run went in first and the eight
        // reads lie one sample apart clear of the wrap, each lane through its sample's operations
        // on the four-sample path; elsewhere the eight go as two fours.
        if (writeRunFirst)
        {
            const __m256i steps = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
            for (; j + 8 <= length; j += 8)
            {
                const int writeBefore = (runWrite + j) & mask;
                const int dryAt = (writeBefore - baseDelay) & mask;
                if (dryAt > mask - 7)
                {
                    readFourAt (j);
                    readFourAt (j + 4);
                    continue;
                }
                const __m256 h = _mm256_cvtepi32_ps (_mm256_add_epi32 (_mm256_set1_epi32 (start + j), steps)) * invN;
                const __m256 delay = _mm256_max_ps (_mm256_set1_ps (offsetStart) + _mm256_set1_ps (offsetEnd - offsetStart) * h + base,
                                                    _mm256_set1_ps (2.0f));
                const __m256i whole = _mm256_cvttps_epi32 (delay);
                const __m256 fraction = delay - _mm256_cvtepi32_ps (whole);
                const __m256 onSample = _mm256_cmp_ps (fraction, _mm256_setzero_ps(), _CMP_EQ_OQ);
                const __m256 t = _mm256_andnot_ps (onSample, _mm256_set1_ps (1.0f) - fraction);
                const __m256i written = _mm256_add_epi32 (_mm256_set1_epi32 (writeBefore + 1), steps);
                const __m256i at = _mm256_add_epi32 (_mm256_sub_epi32 (written, whole),
                                                     _mm256_castps_si256 (_mm256_andnot_ps (onSample, _mm256_castsi256_ps (_mm256_set1_epi32 (-1)))));
                const int from = _mm256_cvtsi256_si32 (at);
                const int first = (from - 1) & mask;
                const bool straight = _mm256_movemask_epi8 (_mm256_cmpeq_epi32 (at, _mm256_add_epi32 (_mm256_set1_epi32 (from), steps))) == -1;
                if (! (straight && first <= mask - 10))
                {
                    readFourAt (j);
                    readFourAt (j + 4);
                    continue;
                }
                // Stored as halves: the later loops load fours and ones, which a whole 256-bit
                // store would not forward to them.
                const auto storeEight = [] (float* at, __m256 v) {
                    _mm_store_ps (at, _mm256_castps256_ps128 (v));
                    _mm_store_ps (at + 4, _mm256_extractf128_ps (v, 1));
                };
                const __m256 dl = _mm256_loadu_ps (dataL + dryAt), dr = _mm256_loadu_ps (dataR + dryAt);
                storeEight (dryL + j, dl);
                storeEight (dryR + j, dr);
                storeEight (dryMid + j, 0.5f * (dl + dr));
                const auto readEight = [first, t] (const float* data) {
                    return DelayLine::catmullRom (_mm256_loadu_ps (data + first), _mm256_loadu_ps (data + first + 1),
                                       _mm256_loadu_ps (data + first + 2), _mm256_loadu_ps (data + first + 3), t);
                };
                storeEight (readL + j, readEight (dataL));
                storeEight (readR + j, readEight (dataR));
            }
        }
#endif
        for (; j < length; j += 4)
            readFourAt (j);

        // The HF gains of four samples are worked at once beside the envelope's recursion, from
        // its four values gathered in a register: four scalar stores read back as one vector
        // would hold the load until they reach the cache.
        float env = highBandEnvelope;
        const auto splitAndFollow = [&] (int j) {
            const __m128 read = _mm_unpacklo_ps (_mm_set_ss (readL[j]), _mm_set_ss (readR[j]));
            lo[j] = split.process (read);
            hi[j] = read - lo[j];
            const __m128 hiSize = _mm_andnot_ps (_mm_set1_ps (-0.0f), hi[j]);
            const float envelopeIn = std::max (_mm_cvtss_f32 (hiSize), second (hiSize)) * detectorScale;
            env += (envelopeIn - env) * (envelopeIn > env ? envelopeAttack : envelopeRelease);
            return env;
        };
        const auto shapeFour = [&] (int j, __m128 e) {
            alignas (16) float hfGain[4];
            _mm_store_ps (hfGain, _mm_set1_ps (1.0f) / _mm_sqrt_ps (_mm_set1_ps (1.0f) + e * e));
            for (int q = 0; q < std::min (4, length - j); ++q)
                shaped[j + q] = (lo[j + q] + hi[j + q] * hfGain[q]) * driveGain + bias;
        };
        int g = 0;
        for (; g + 4 <= length; g += 4)
        {
            const float e0 = splitAndFollow (g), e1 = splitAndFollow (g + 1);
            const float e2 = splitAndFollow (g + 2), e3 = splitAndFollow (g + 3);
            shapeFour (g, _mm_setr_ps (e0, e1, e2, e3));
        }
        if (g < length)
        {
            float e[4] { 0.0f, 0.0f, 0.0f, 0.0f };
            for (int q = 0; g + q < length; ++q)
                e[q] = splitAndFollow (g + q);
            shapeFour (g, _mm_setr_ps (e[0], e[1], e[2], e[3]));
        }
        highBandEnvelope = env;

        tanhPair.process (shaped, length);

        // The hiss, its generator and the auto-gain's powers ride in the filters' loop: none of
        // their recursions waits on another's, so each fills the others' waits, and the
        // generator's integer steps take units the filters leave idle.
        float inputPower = autoGain.inputPower, outputPower = autoGain.outputPower;
        OnePole hissFilter = noiseFilter;
        Xorshift draws = noise;
        for (int j = 0; j < length; ++j)
        {
            const float drawLeft = draws.next();
            drawR[j] = draws.next();
            const __m128 sat = (shaped[j] - tanhBias) / driveGain;
            const __m128 lp = lowPass.process (sat);
            bump.process (lp);
            const __m128 out = lowCutPair.highPass (lp + bumpAmount * bump.band);
            outL[j] = _mm_cvtss_f32 (out);
            outR[j] = second (out);
            noiseL[j] = hissFilter.process (drawLeft);
            inputPower = autoGain.follow (inputPower, dryMid[j]);
            outputPower = autoGain.follow (outputPower, 0.5f * (outL[j] + outR[j]));
        }
        noiseFilter = hissFilter;
        noise = draws;
        autoGain.inputPower = inputPower;
        autoGain.outputPower = outputPower;

        for (int j = 0; j < length; j += 4)
        {
            const __m128 i = fourIndices (start + j);
            const __m128 h = i * invN;
            const __m128 w = weightStart + (weightEnd - weightStart) * i / static_cast<float> (n);
            const __m128 g = autoGain.previousGain + (autoGain.gain - autoGain.previousGain) * h;
            const __m128 k = hissStart + (hissEnd - hissStart) * h;
            const __m128 dl = _mm_load_ps (dryL + j), dr = _mm_load_ps (dryR + j);
            const __m128 mixedL = dl + w * (_mm_load_ps (noiseL + j) * k + _mm_load_ps (outL + j) * g - dl);
            const __m128 noiseR = 0.4f * _mm_load_ps (drawR + j) + 0.6f * _mm_load_ps (noiseL + j);
            const __m128 mixedR = dr + w * (noiseR * k + _mm_load_ps (outR + j) * g - dr);
            storeFour (left + start + j, mixedL, length - j);
            storeFour (right + start + j, mixedR, length - j);
        }
    }
    split.storeTo (splitLeft, splitRight);
    lowCutPair.storeTo (lowCutLeft, lowCutRight);
    lowPass.storeTo (lowPassLeft, lowPassRight);
    bump.storeTo (bumpLeft, bumpRight);
}

} // namespace krvn::dsp
