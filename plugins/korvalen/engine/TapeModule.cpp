/*
 * Delays a stereo pair by a wandering amount, saturates it, filters it and adds hiss, then blends
 * that with the same input at a fixed delay. Slow values are worked once a block from the settings
 * and the context; the delay offset and the hiss level are ramped across the block from where the
 * last one ended. prepare must come before process, since it sizes the lines and sets the
 * rate-dependent coefficients. Falling asleep clears the filters and envelopes but not the delay
 * lines, which both paths share.
 */
#include "plugins/korvalen/engine/TapeModule.h"

#include "plugins/korvalen/engine/FilterDesign.h"
#include "plugins/korvalen/engine/KindFade.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{
namespace
{
constexpr double twoPi = 6.283185307179586;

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
    // At 48 kHz this gives 480 samples. The floor of 4 only matters at very low rates, where it
    // keeps the centre of the wander above the shortest read of 2.
    return std::max (4, static_cast<int> (std::nearbyint (0.01 * fs)));
}

void TapeModule::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    baseDelay = computeBaseDelay (sampleRate);
    // Room for the base delay plus the wander added to it: 22699 samples at 48 kHz.
    const int length = static_cast<int> (0.47274 * sampleRate) + 8;
    lineLeft.setMinimumLength (length);
    lineRight.setMinimumLength (length);
    noiseFilter.coefficient = static_cast<float> (onePoleCoefficient (sampleRate, 7000.0));
    splitLeft.coefficient = splitRight.coefficient = static_cast<float> (onePoleCoefficient (sampleRate, 3000.0));
    lowCutLeft.coefficient = lowCutRight.coefficient = static_cast<float> (onePoleCoefficient (sampleRate, 8.0));
    envelopeAttack = static_cast<float> (timeCoefficient (sampleRate, 0.0003));
    envelopeRelease = static_cast<float> (timeCoefficient (sampleRate, 0.04));
    autoGain.configure (timeCoefficient (sampleRate, 0.8), std::pow (10.0, -0.6 / 20.0), std::pow (10.0, 0.9 / 20.0));
    // This memo is keyed by frequency alone, but its coefficient also depends on the sample rate,
    // so a value kept across a rate change would be wrong.
    lowCutMemo.forget();
    reset();
}

void TapeModule::clearProcessingState()
{
    modulationOffset = 0.0f;
    hissGain = 0.0f;
    cutoff = 18000.0f;
    // Neither a cutoff nor an age can be negative, so -1 marks these as unset: the next awake
    // block designs the filters afresh and takes the age at once instead of gliding to it.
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
    lineLeft.clear();
    lineRight.clear();
    clearProcessingState();
}

void TapeModule::process (float* left, float* right, int n, const ModuleContext& context,
                          const SoundSettings& settings, float weightStart, float weightEnd)
{
    if (weightStart <= 0.0f && weightEnd <= 0.0f)
    {
        // Asleep the lines keep running so the chain's latency never depends on the switch.
        if (! asleep)
        {
            // A full reset here would empty the lines and cut a gap of one base delay into the dry
            // signal.
            clearProcessingState();
            asleep = true;
        }
        for (int i = 0; i < n; ++i)
        {
            lineLeft.write (left[i]);
            lineRight.write (right[i]);
            // The same read distance as the dry path below, so waking or sleeping does not shift
            // the signal in time.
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
    // One whole step of age takes 80 ms: at 48 kHz a block of 32 moves it by at most 32 / 3840,
    // about 0.0083.
    smoothedAge = smoothedAge < 0.0f ? ageTarget
                                     : slew (smoothedAge, ageTarget, static_cast<float> (n / (0.08 * fs)));
    const float age = smoothedAge;

    // In milliseconds: 2.5 at full wear with v at 0, and 7.5 with v at 1, which is the divisor
    // that scales the display value.
    const double wowDepth = (2.0 * v + 1.0) * m * 2.5;
    const double wow = wowDepth * (0.28 * valueNoise (0.9 * s, seed ^ 0x77u) + 0.22 * std::sin (twoPi * 0.8305 * s + 1.3)
                                   + 0.5 * std::sin (twoPi * 0.55 * s) + 0.12 * valueNoise (2.3 * s, seed ^ 0x78u));
    const double flutter = ((v + 1.0) * m * 0.12)
                           * (0.4 * valueNoise (21.0 * s, seed ^ 0x79u) + 0.25 * std::sin (twoPi * 9.685 * s + 0.7)
                              + 0.45 * std::sin (twoPi * 6.5 * s));

    const double depth = context.accidentDepth;
    double accidentMs = 0.0, slewRate = 0.6;
    switch (context.tapeAccidentKind)
    {
        case 1: // a quick pitch-up swoop
            // A shrinking delay reads the line faster than it is written, which raises the pitch;
            // the lower slew rate spreads the move over more blocks.
            accidentMs = -5.0 * depth * intensity;
            slewRate = 0.15;
            break;
        case 2: // a 5.5 Hz warble
            // One minus the cosine starts at 0 and never goes negative, so the warble begins
            // without a jump and only lengthens the delay, by up to 6 ms at full depth and
            // intensity.
            accidentMs = 3.0 * depth * intensity * (1.0 - std::cos (twoPi * 5.5 * context.accidentTime));
            break;
        default: // the tape dragging
            accidentMs = 180.0 * depth * intensity * intensity;
            break;
    }

    const auto offsetTarget = static_cast<float> ((flutter + wow + accidentMs) * fs / 1000.0);
    const float offsetStart = modulationOffset;
    // The limit is in samples of delay per sample of audio, so at 0.6 a block of 32 moves the
    // offset by at most 19.2 samples. This bounds the pitch change however far the target jumps.
    modulationOffset = slew (modulationOffset, offsetTarget, static_cast<float> (slewRate * n));
    const float offsetEnd = modulationOffset;

    displayValue = wowDepth == 0.0 ? 0.0f : static_cast<float> (std::clamp (wow / 7.5, -1.0, 1.0));

    const float e = std::clamp (kindLookup (darkeningTable, age) + 0.35f * d + 0.3f * v, 0.0f, 1.0f);
    // Falls evenly in pitch from 18000 Hz at e = 0 to about 4000 Hz at e = 1; e = 0.5 gives about
    // 8485 Hz.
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
    // The shaper turns silence into tanh (bias), so this is subtracted after it to keep the bias
    // from leaving a constant offset.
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
    // The band output peaks at q, here 0.8, so 1.25 brings it back to 1 and the boost at the
    // centre is the table's value. Changing the q above means changing this factor too. For 2.5 dB
    // the amount is about 0.417.
    const float bumpAmount = bumpAmountMemo (bumpDb, [bumpDb] { return static_cast<float> (std::pow (10.0, bumpDb / 20.0) - 1.0) * 1.25f; });

    const float detectorScale = driveGain / 0.7f;
    const float hissStart = hissGain;
    const double hissDb = kindLookup (hissLevelTable, age) + 10.0 * v;
    const float hissEnd = hissMemo (hissDb, [hissDb] { return static_cast<float> (std::pow (10.0, hissDb / 20.0)); });
    hissGain = hissEnd;

    // Comes before the loop, which reads the gain with gainAt while tracking the levels.
    autoGain.update();

    const auto base = static_cast<float> (baseDelay + 1);
    const float invN = 1.0f / static_cast<float> (n);
    // Both channels run as lanes 0 and 1 of one vector, each lane through the operations of the
    // channel's own scalar filters in their order; the filters' states ride in registers.
    OnePolePair split (splitLeft, splitRight), lowCutPair (lowCutLeft, lowCutRight);
    BiquadPair lowPass (lowPassLeft, lowPassRight);
    StateVariableFilterPair bump (bumpLeft, bumpRight);
    const auto second = [] (__m128 v) { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1)); };
    // First the shaper's inputs for a run, then the shaper over the run, then what follows it:
    // each stage's samples then overlap in the processor. Runs are the engine's sub-blocks of 32
    // samples at most; a longer call goes 32 at a time.
    constexpr int runLength = 32;
    __m128 dry[runLength], shaped[runLength];
    for (int start = 0; start < n; start += runLength)
    {
        const int length = std::min (n - start, runLength);
        for (int j = 0; j < length; ++j)
        {
            const int i = start + j;
            const float h = static_cast<float> (i) * invN;
            lineLeft.write (left[i]);
            lineRight.write (right[i]);
            dry[j] = _mm_unpacklo_ps (_mm_set_ss (lineLeft.read (baseDelay + 1)), _mm_set_ss (lineRight.read (baseDelay + 1)));

            // The cubic read needs samples on both sides of its position, so the delay must not
            // come too close to the write point, however far the offset goes negative.
            const float delay = std::max (2.0f, offsetStart + (offsetEnd - offsetStart) * h + base);
            const __m128 read = DelayLine::readCubicPair (lineLeft, lineRight, delay);

            const __m128 lo = split.process (read), hi = read - lo;
            const __m128 hiSize = _mm_andnot_ps (_mm_set1_ps (-0.0f), hi);
            // The louder channel drives one envelope for both, so the loss of highs does not pull
            // the stereo image aside.
            const float envelopeIn = std::max (_mm_cvtss_f32 (hiSize), second (hiSize)) * detectorScale;
            highBandEnvelope += (envelopeIn - highBandEnvelope) * (envelopeIn > highBandEnvelope ? envelopeAttack : envelopeRelease);
            // The stronger the highs, the more they are turned down before the shaper: an envelope
            // of 1 gives about 0.707, and silence gives 1.
            const float hfGain = 1.0f / std::sqrt (1.0f + highBandEnvelope * highBandEnvelope);
            shaped[j] = (lo + hi * hfGain) * driveGain + bias;
        }
        tanhPair.process (shaped, length);
        for (int j = 0; j < length; ++j)
        {
            const int i = start + j;
            const float h = static_cast<float> (i) * invN;
            // Dividing the drive back out leaves quiet signals near their original level, so more
            // drive mainly means more saturation.
            const __m128 sat = (shaped[j] - tanhBias) / driveGain;
            const __m128 lp = lowPass.process (sat);
            bump.process (lp);
            const __m128 out = lowCutPair.highPass (lp + bumpAmount * bump.band);
            const float outL = _mm_cvtss_f32 (out), outR = second (out);

            // Both levels are taken before the hiss and the weight are applied, so neither one
            // sways the gain match.
            autoGain.trackInput (0.5f * (_mm_cvtss_f32 (dry[j]) + second (dry[j])));
            autoGain.trackOutput (0.5f * (outL + outR));

            const float noiseL = noiseFilter.process (noise.next());
            // Sharing 0.6 of the left noise makes the hiss partly common to both channels. The
            // left must be worked first, and each sample draws twice from the generator.
            const float noiseR = 0.4f * noise.next() + 0.6f * noiseL;

            const float w = weightAt (weightStart, weightEnd, i, n);
            const float g = autoGain.gainAt (h);
            const float k = hissStart + (hissEnd - hissStart) * h;
            const __m128 hiss = _mm_unpacklo_ps (_mm_set_ss (noiseL), _mm_set_ss (noiseR));
            // A weight of 0 leaves exactly the delayed dry signal and a weight of 1 the wet one
            // with its hiss.
            const __m128 mixed = dry[j] + w * (hiss * k + out * g - dry[j]);
            left[i] = _mm_cvtss_f32 (mixed);
            right[i] = second (mixed);
        }
    }
    // The pairs worked on copies, so without this the next block would start from stale filter
    // states and click.
    split.storeTo (splitLeft, splitRight);
    lowCutPair.storeTo (lowCutLeft, lowCutRight);
    lowPass.storeTo (lowPassLeft, lowPassRight);
    bump.storeTo (bumpLeft, bumpRight);
}

} // namespace krvn::dsp
