#include "plugins/dravik/engine/StringEngine.h"

#include "plugins/dravik/engine/PolyBlep.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dravik::dsp
{
namespace
{
    constexpr float silenceLevel = 0.00001f;

    // A note's squares one octave apart lie a row of the chunk apart.
    constexpr int octaveStride = StringEngine::chunkSize;

    // Stepped waveforms from five octave squares: four octaves weighted 1, 1/2, 1/4, 1/8 and
    // scaled by about 1 / 1.875 so a stack peaks near +-1.
    inline float eightFootStack (const float* a) noexcept
    {
        return (a[0] + 0.5f * a[octaveStride] + 0.25f * a[2 * octaveStride] + 0.125f * a[3 * octaveStride]) * 0.5333f;
    }

    inline float fourFootStack (const float* a) noexcept
    {
        return (a[octaveStride] + 0.5f * a[2 * octaveStride] + 0.25f * a[3 * octaveStride] + 0.125f * a[4 * octaveStride]) * 0.5333f;
    }

    // A plain square, or the stack of the synth's footage.
    inline float synthOscillatorMix (const float* squares, bool hollow, bool fourFoot) noexcept
    {
        if (hollow)
            return (fourFoot ? squares[octaveStride] : squares[0]) * 0.8f;
        return fourFoot ? fourFootStack (squares) : eightFootStack (squares);
    }

    // Reaches 1 at +-3, so the output stage never passes 0.85; the outer limit only catches
    // float rounding just below 3.
    inline float softClip (float x) noexcept
    {
        x = std::clamp (x, -3.0f, 3.0f);
        return std::clamp (x * (x * x + 27.0f) / (9.0f * x * x + 27.0f), -1.0f, 1.0f);
    }

    struct PanGains
    {
        float left, right;
    };

    // Louder side at 1, the other along the sine law; 1/1 at the centre.
    // 2^e for the octave exponents of a note's squares (-10 .. 5), exact.
    inline double powerOfTwo (int exponent) noexcept
    {
        static constexpr double table[] = { 1.0 / 1024, 1.0 / 512, 1.0 / 256, 1.0 / 128, 1.0 / 64, 1.0 / 32,
                                            1.0 / 16,   1.0 / 8,   1.0 / 4,   1.0 / 2,   1.0,      2.0,
                                            4.0,        8.0,       16.0,      32.0 };
        return table[exponent + 10];
    }

    // One band-limited square of phase t and increment dt, both in cycles (dt below 0.5), with
    // the reciprocal of dt given, before its fade towards half the rate.
    inline float unfadedSquare (double t, double dt, double inverseDt) noexcept
    {
        // The wrap and the sign come from truncation rather than comparisons, which the compiler
        // turns into jumps: the phases are as good as random here, and mispredicted jumps cost
        // more than the arithmetic. Both forms are exact, and the phases stay far below 2^31, so
        // a 32-bit truncation, which comes in lanes, serves.
        double tHalf = t + 0.5;
        tHalf -= (double) (std::int32_t) tHalf;
        const float secondHalf = (float) (std::int32_t) (t + t); // 1 from t = 0.5 on
        return 1.0f - 2.0f * secondHalf + polyBlep (t, dt, inverseDt) - polyBlep (tHalf, dt, inverseDt);
    }

    // Above 0.3 cycles per sample a square fades out, to nothing at 0.5; below it the factor is
    // 1, so multiplying by it always changes nothing there.
    inline float nyquistFade (double dt) noexcept
    {
        return dt > 0.3 ? (float) ((0.5 - dt) / 0.2) : 1.0f;
    }

    // unfadedSquare for dt below a quarter cycle, where no sample lies near both steps at once:
    // only the correction of the nearer step can be other than 0, so only that one is worked out.
    inline float unfadedSquareOneStepNear (double t, double dt, double inverseDt) noexcept
    {
        double tHalf = t + 0.5;
        tHalf -= (double) (std::int32_t) tHalf;
        const float plain = 1.0f - 2.0f * (float) (std::int32_t) (t + t);
        const bool nearHalfStep = tHalf < dt || tHalf > 1.0 - dt;
        const float correction = polyBlep (nearHalfStep ? tHalf : t, dt, inverseDt);
        return nearHalfStep ? plain - correction : plain + correction;
    }

    inline float squareWave (double t, double dt) noexcept
    {
        return unfadedSquare (t, dt, 1.0 / dt) * nyquistFade (dt);
    }

    PanGains sinePan (float pan) noexcept
    {
        const double theta = (pan + 1.0) * 0.25 * std::numbers::pi;
        return { (float) std::min (1.4142 * std::cos (theta), 1.0), (float) std::min (1.4142 * std::sin (theta), 1.0) };
    }
} // namespace

StringEngine::StringEngine()
{
    settings.masterGain = 0.5f;
}

void StringEngine::prepare (double newSampleRate)
{
    // A host that reports no usable rate still gets finite coefficients.
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 48000.0;

    for (size_t i = 0; i < masterPhase.size(); ++i)
        masterPhase[i] = (double) i * 0.137;

    for (auto& voice : voices)
        voice.filter.prepare (sampleRate);
    paraFilter.prepare (sampleRate);
    chorusPhaser.prepare (sampleRate);

    reset();

    violinFilter.c = designRegisterLowPass (6500.0, 1.25, sampleRate);
    violaFilter.c = designRegisterLowPass (3000.0, 1.3333334, sampleRate);
    celloFilter.c = designRegisterLowPass (2200.0, 1.3333334, sampleRate);
    bassStringsFilter.c = designRegisterLowPass (900.0, 1.4285715, sampleRate);
    violinHighPassCoef = (float) std::exp (-2.0 * std::numbers::pi * 260.0 / sampleRate);

    const EngineSettings current = settings;
    applySettings (current, true);
}

void StringEngine::reset()
{
    keys.fill (KeySlot {});
    numActiveKeys = 0;

    paraFilter.reset();
    paraStage = EnvelopeStage::idle;
    paraEnvLevel = 0.0f;
    paraGateOpen = false;
    paraPendingClear = false;
    lowStringsLevel = 0.0f;

    bassGateOpen = false;
    bassNote = -1;
    bassStage = EnvelopeStage::idle;
    bassEnvLevel = 0.0f;
    bassFilter.reset();
    // The rate may have changed: the bass filter is designed anew at its next use.
    bassFilterCutoff = -1.0f;

    for (auto& voice : voices)
    {
        voice.active = false;
        voice.stage = EnvelopeStage::idle;
        voice.level = 0.0f;
    }

    chorusPhaser.reset();
    violinHighPassInput = violinHighPassOutput = 0.0f;
    violinFilter.reset();
    violaFilter.reset();
    celloFilter.reset();
    bassStringsFilter.reset();
    sustainPedal = false;
}

void StringEngine::applySettings (const EngineSettings& newSettings, bool force)
{
    if (force || newSettings.poly != settings.poly)
        switchSynthMode (newSettings);

    settings = newSettings;

    const double tune = std::exp2 (settings.tuneCents / 1200.0);
    for (size_t i = 0; i < masterIncrement.size(); ++i)
        masterIncrement[i] = 440.0 * std::exp2 ((39.0 + (double) i) / 12.0) * tune / sampleRate;

    stringsAttackCoef = attackCoefficient (std::max ((double) settings.stringsAttack, 0.002), sampleRate);
    stringsReleaseCoef = fallCoefficient (std::max ((double) settings.stringsRelease, 0.0005), sampleRate);

    paraEnvelope.attack = attackCoefficient (std::max ((double) settings.attack, 0.0005), sampleRate);
    paraEnvelope.decay = fallCoefficient (std::max ((double) settings.decay, 0.0005), sampleRate);
    paraEnvelope.release = fallCoefficient (std::max ((double) settings.release, 0.0005), sampleRate);
    paraEnvelope.sustain = settings.sustain;
    for (auto& voice : voices)
        voice.envelope = paraEnvelope;

    bassEnvelope.attack = attackCoefficient (0.004, sampleRate);
    bassEnvelope.decay = fallCoefficient (settings.bassStaccato ? 0.28 : 0.5, sampleRate);
    bassEnvelope.sustain = settings.bassStaccato ? 0.0f : 1.0f;
    bassEnvelope.release = fallCoefficient (0.12, sampleRate);

    lfoIncrement = settings.lfoRate / sampleRate;
}

void StringEngine::switchSynthMode (const EngineSettings& newSettings) noexcept
{
    paraStage = EnvelopeStage::idle;
    paraEnvLevel = 0.0f;
    paraFilter.reset();

    for (auto& voice : voices)
    {
        voice.active = false;
        voice.stage = EnvelopeStage::idle;
        voice.level = 0.0f;
    }

    for (auto& slot : keys)
    {
        slot.paraLevel = 0.0f;
        slot.paraTarget = 0.0f;
        slot.latched = false;
        slot.releaseCountdown = 0;
    }

    settings = newSettings;

    // The paraphonic envelope was just silenced, so a phrase left open from before the switch
    // (keys released in poly mode never close it) would keep the next key from starting it.
    paraGateOpen = false;

    for (int key = 0; key < numKeys; ++key)
    {
        if (! keys[(size_t) key].held)
            continue;
        if (settings.poly)
            startVoice (key);
        else
            startParaphonicKey (key);
    }
}

void StringEngine::octaveSquares (int note, int octaveShift, float* out) const noexcept
{
    const int pitchClass = note % 12;
    // 108 + pitchClass - note is a multiple of 12, so the division is exact.
    const int exponent = octaveShift - (108 + pitchClass - note) / 12;
    const double scale = powerOfTwo (exponent);
    const double p0 = masterPhase[(size_t) pitchClass] * scale;
    double dt = masterIncrement[(size_t) pitchClass] * scale;

    // The fraction of m * p0 for m = 1, 2, 4, 8, 16, found by doubling the previous fraction:
    // every step is exact in double, so this is the same value as m * p0 - floor (m * p0).
    double t = p0 - (double) (std::int64_t) p0;
    for (int j = 0; j < 5; ++j)
    {
        out[j] = dt < 0.5 ? squareWave (t, dt) : 0.0f;
        t += t;
        t -= (double) (std::int64_t) t;
        dt += dt;
    }
}

void StringEngine::planSquares (int note, int octaveShift, SquareRange range) noexcept
{
    const int pitchClass = note % 12;
    const int firstLevel = octaveShift - (108 + pitchClass - note) / 12 + 10;
    for (int j = range.first; j <= range.last; ++j)
        neededLevels[(size_t) pitchClass] |= 1u << (firstLevel + j);
}

void StringEngine::advanceMasters (int count) noexcept
{
    for (size_t c = 0; c < 12; ++c)
    {
        double phase = masterPhase[c];
        const double increment = masterIncrement[c];
        for (int i = 0; i < count; ++i)
        {
            phase += increment;
            if (phase >= 4096.0)
                phase -= 4096.0;
            masterPhases[c][(size_t) i] = phase;
        }
        masterPhase[c] = phase;
    }
}

void StringEngine::computePlannedSquares (int count) noexcept
{
    // Below this increment a square lies within one increment of a step on fewer than one
    // sample in eight, and everywhere else it is plainly +1 or -1.
    constexpr double sparseStepsBelow = 1.0 / 32.0;
    // Below this (a quarter cycle, less a margin for rounding) a sample lies near one step at most;
    // the fade is 1 up to 0.3 cycles.
    constexpr double oneStepNearBelow = 0.24;
    // Wide enough to take in every sample the corrections could touch, rounding included.
    constexpr double stepMargin = 1.0e-9;

    std::array<double, chunkSize> fractions;
    std::array<double, chunkSize> nearStep;
    for (int p = 0; p < numPlannedSquares; ++p)
    {
        const auto& planned = plannedSquares[(size_t) p];
        const double* phases = masterPhases[(size_t) planned.pitchClass].data();
        float* out = squareRows[(size_t) planned.pitchClass][(size_t) planned.level].data();
        const double scale = planned.scale, dt = planned.dt, inverseDt = planned.inverseDt;
        const float fade = planned.fade;

        if (dt >= sparseStepsBelow && dt < oneStepNearBelow)
        {
            for (int i = 0; i < count; ++i)
            {
                const double phase = phases[i] * scale;
                out[i] = unfadedSquareOneStepNear (phase - (double) (std::int32_t) phase, dt, inverseDt);
            }
            continue;
        }
        if (dt >= oneStepNearBelow)
        {
            for (int i = 0; i < count; ++i)
            {
                const double phase = phases[i] * scale;
                out[i] = unfadedSquare (phase - (double) (std::int32_t) phase, dt, inverseDt) * fade;
            }
            continue;
        }

        // A slow square: the plain sign everywhere, then the corrections where a step is near.
        // The fade is 1 here.
        const double reach = dt + stepMargin;
        for (int i = 0; i < count; ++i)
        {
            const double phase = phases[i] * scale;
            const double t = phase - (double) (std::int32_t) phase;
            const double fromMiddle = std::abs (t - 0.5);
            fractions[(size_t) i] = t;
            nearStep[(size_t) i] = (fromMiddle < reach || fromMiddle > 0.5 - reach) ? 1.0 : 0.0;
            out[i] = 1.0f - 2.0f * (float) (std::int32_t) (t + t);
        }
        for (int i = 0; i < count; ++i)
            if (nearStep[(size_t) i] != 0.0)
                out[i] = unfadedSquare (fractions[(size_t) i], dt, inverseDt);
    }
}

const float* StringEngine::plannedOctaveSquares (int note, int octaveShift, int sample) const noexcept
{
    const int pitchClass = note % 12;
    return squareRows[(size_t) pitchClass][(size_t) (octaveShift - (108 + pitchClass - note) / 12 + 10)].data() + sample;
}

StringEngine::SquareRange StringEngine::oscillatorMixRange() const noexcept
{
    if (settings.synthHollow)
        return settings.synthFourFoot ? SquareRange { 1, 1 } : SquareRange { 0, 0 };
    return settings.synthFourFoot ? SquareRange { 1, 4 } : SquareRange { 0, 3 };
}

float StringEngine::cutoffHz (float envelopeLevel, float lfoMod, CutoffMemo& memo) const noexcept
{
    const float x = std::clamp (envelopeLevel * settings.envAmount * 7.0f + settings.cutoff * 10.0f + lfoMod, 0.0f, 10.5f);
    // Once an envelope has settled the exponent repeats from sample to sample.
    if (x != memo.exponent)
    {
        memo.exponent = x;
        memo.hz = 20.0f * std::exp2 (x);
    }
    return memo.hz;
}

void StringEngine::renderVoices (int count, bool synthActive, const float* lfoMods, float* sum) noexcept
{
    // Each voice's envelope, mix and cutoff run through the chunk in turn, as they depend on
    // nothing else; the filters, whose every sample waits for the one before, then step side
    // by side, one lane per sounding voice.
    auto& lanes = voiceLanes.filters;
    lanes.count = 0;
    const bool hollow = settings.synthHollow, fourFoot = settings.synthFourFoot;
    std::array<float, chunkSize> cutoffs;
    for (auto& voice : voices)
    {
        if (! voice.active)
            continue;
        const int lane = lanes.count;
        const float* squares = plannedOctaveSquares (voice.note, 0, 0);
        int sounding = 0;
        for (; sounding < count; ++sounding, ++squares)
        {
            stepEnvelope (voice.stage, voice.level, voice.envelope);
            if (voice.stage == EnvelopeStage::idle)
            {
                voice.active = false;
                break;
            }
            if (synthActive)
            {
                voiceLanes.inputs[(size_t) sounding][(size_t) lane] = synthOscillatorMix (squares, hollow, fourFoot) * 0.35f;
                cutoffs[(size_t) sounding] = cutoffHz (voice.level, lfoMods[sounding], voice.cutoff);
                voiceLanes.levels[(size_t) sounding][(size_t) lane] = voice.level;
            }
        }
        if (! synthActive || sounding == 0)
            continue;

        voice.filter.coefficients (cutoffs.data(), settings.resonance, sounding, &voiceLanes.gains[0][(size_t) lane],
                                   &voiceLanes.inverseDenominators[0][(size_t) lane], LadderFilter::Lanes::maxLanes);
        // A voice that fell silent in the chunk idles on: nothing in, nothing out, and its
        // filter is cleared before it sounds again.
        for (int n = sounding; n < count; ++n)
        {
            voiceLanes.inputs[(size_t) n][(size_t) lane] = 0.0f;
            voiceLanes.levels[(size_t) n][(size_t) lane] = 0.0f;
            voiceLanes.gains[(size_t) n][(size_t) lane] = 0.5f;
            voiceLanes.inverseDenominators[(size_t) n][(size_t) lane] = 1.0f;
        }
        lanes.load (lane, voice.filter);
        voiceLanes.voiceOfLane[(size_t) lane] = (int) (&voice - voices.data());
        ++lanes.count;
    }

    std::array<float, LadderFilter::Lanes::maxLanes> outputs;
    for (int n = 0; n < count; ++n)
    {
        lanes.step (voiceLanes.inputs[(size_t) n].data(), voiceLanes.gains[(size_t) n].data(),
                    voiceLanes.inverseDenominators[(size_t) n].data(), settings.resonance, outputs.data());
        float total = 0.0f;
        for (int lane = 0; lane < lanes.count; ++lane)
            total += outputs[(size_t) lane] * voiceLanes.levels[(size_t) n][(size_t) lane];
        sum[n] = total;
    }

    for (int lane = 0; lane < lanes.count; ++lane)
        lanes.store (lane, voices[(size_t) voiceLanes.voiceOfLane[(size_t) lane]].filter);
}

void StringEngine::noteOn (int key) noexcept
{
    if (settings.poly)
        startVoice (key);
    else
        startParaphonicKey (key);
}

void StringEngine::startVoice (int key) noexcept
{
    SynthVoice* chosen = nullptr;
    for (auto& voice : voices)
    {
        if (! voice.active)
        {
            chosen = &voice;
            break;
        }
    }
    if (chosen == nullptr)
    {
        for (auto& voice : voices)
            if (voice.stage == EnvelopeStage::release && (chosen == nullptr || voice.stamp < chosen->stamp))
                chosen = &voice;
    }
    if (chosen == nullptr)
    {
        chosen = &voices[0];
        for (auto& voice : voices)
            if (voice.stamp < chosen->stamp)
                chosen = &voice;
    }

    // A stolen voice keeps its filter state and level, so the new note starts without a click.
    if (! chosen->active)
        chosen->filter.reset();
    chosen->active = true;
    chosen->key = key;
    chosen->note = keys[(size_t) key].note;
    chosen->stamp = ++voiceCounter;
    chosen->stage = EnvelopeStage::attack;
}

void StringEngine::startParaphonicKey (int key) noexcept
{
    if (! paraGateOpen)
    {
        for (auto& slot : keys)
        {
            if (slot.latched)
            {
                slot.latched = false;
                slot.paraTarget = 0.0f;
            }
        }
    }

    auto& slot = keys[(size_t) key];
    slot.paraTarget = 1.0f;
    slot.releaseCountdown = 0;
    slot.latched = false;
    if (! paraGateOpen || settings.multiTrigger)
        paraStage = EnvelopeStage::attack;
    paraGateOpen = true;
}

void StringEngine::noteOff (int key) noexcept
{
    auto& slot = keys[(size_t) key];
    slot.held = false;
    slot.sustained = false;
    updateBassNote (false);
    releaseKey (key);
}

void StringEngine::releaseKey (int key) noexcept
{
    if (settings.poly)
    {
        for (auto& voice : voices)
            if (voice.active && voice.key == key && voice.stage != EnvelopeStage::release && voice.stage != EnvelopeStage::idle)
                voice.stage = EnvelopeStage::release;
        return;
    }

    bool anotherHeld = false;
    for (int k = 0; k < numKeys; ++k)
        if (k != key && keys[(size_t) k].held)
            anotherHeld = true;

    if (anotherHeld)
    {
        keys[(size_t) key].releaseCountdown = std::max (1, (int) (0.12 * sampleRate));
        return;
    }

    // The last key went up: the chord of the last 0.12 s sounds through the release.
    for (int k = 0; k < numKeys; ++k)
    {
        auto& slot = keys[(size_t) k];
        if (k == key || slot.releaseCountdown > 0)
        {
            slot.latched = true;
            slot.releaseCountdown = 0;
        }
    }
    paraGateOpen = false;
    paraPendingClear = true;
    if (paraStage != EnvelopeStage::idle)
        paraStage = EnvelopeStage::release;
}

void StringEngine::updateBassNote (bool retrigger) noexcept
{
    int candidate = -1;
    for (int k = 0; k < numKeys; ++k)
    {
        if (keys[(size_t) k].held && keys[(size_t) k].bassKey)
        {
            candidate = k;
            break;
        }
    }

    if (candidate < 0)
    {
        if (bassGateOpen)
        {
            bassGateOpen = false;
            if (bassStage != EnvelopeStage::idle)
                bassStage = EnvelopeStage::release;
        }
        return;
    }

    const int newNote = keys[(size_t) candidate].note;
    const bool changed = newNote != bassNote;
    bassNote = newNote;
    if (! bassGateOpen)
        bassStage = EnvelopeStage::attack;
    else if (retrigger && changed && settings.multiTrigger)
        bassStage = EnvelopeStage::attack;
    bassGateOpen = true;
}

void StringEngine::render (float* left, float* right, int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    numActiveKeys = 0;
    for (int k = 0; k < numKeys; ++k)
    {
        const auto& slot = keys[(size_t) k];
        if (slot.held || slot.stringsLevel > silenceLevel || slot.paraLevel > silenceLevel || slot.paraTarget > 0.0f)
            activeKeys[(size_t) numActiveKeys++] = k;
    }

    const float violinGain = settings.violin * settings.violin * 0.16f;
    const float violaGain = settings.viola * settings.viola * 0.18f;
    const float celloGain = settings.cello * settings.cello * 0.3f;
    const float stringBassGain = settings.stringBass * settings.stringBass * 0.34f;
    const float synthGain = settings.synthLevel * settings.synthLevel * 1.7f;
    const float bassGain = settings.bassLevel * settings.bassLevel * 0.55f;
    const bool upperActive = violinGain + violaGain > 0.0f;
    const bool lowerActive = celloGain + stringBassGain > 0.0f;
    const bool synthActive = synthGain > 0.0f;
    const bool paraphonic = ! settings.poly;
    const float paraStep = (float) (1.0 / (sampleRate * 0.002));

    const float stringsLeftGain = std::min (1.0f - settings.panStrings, 1.0f);
    const float stringsRightGain = std::min (1.0f + settings.panStrings, 1.0f);
    const PanGains synthPan = sinePan (settings.panSynth);
    const PanGains bassPan = sinePan (settings.panBass);
    const double chorusRate = settings.synthChorus ? 0.5 : 1.0;
    const float outputGain = settings.masterGain * 1.2f;
    const float bassPitch = bassNote >= 0 ? (float) (440.0 * std::exp2 ((bassNote - 69) / 12.0)) * 0.5f : 0.0f;

    // Keys of one pitch class an octave apart share all but one of their squares, and a voice
    // shares them with its key: the squares this block can read are listed once, worked out once
    // per sample, and read in place. Only the squares a stack or mix reads are listed.
    constexpr SquareRange allSquares { 0, 4 };
    constexpr SquareRange eightFootSquares { 0, 3 };
    const SquareRange mixSquares = oscillatorMixRange();
    neededLevels.fill (0u);
    for (int a = 0; a < numActiveKeys; ++a)
    {
        const int note = keys[(size_t) activeKeys[(size_t) a]].note;
        if (upperActive)
            planSquares (note, 0, allSquares);
        else if (paraphonic && synthActive)
            planSquares (note, 0, mixSquares);
    }
    const bool bassMaySound = bassNote >= 0 && (bassGateOpen || lowStringsLevel > silenceLevel || bassEnvLevel > 0.0f);
    if (bassMaySound)
    {
        planSquares (bassNote, 0, eightFootSquares);
        planSquares (bassNote, -1, eightFootSquares);
    }
    if (! paraphonic && synthActive)
        for (const auto& voice : voices)
            if (voice.active)
                planSquares (voice.note, 0, mixSquares);
    // A square at or above half the rate stays 0 for the whole block and is not worked out.
    numPlannedSquares = 0;
    for (int c = 0; c < 12; ++c)
    {
        for (int level = 0; level < 16; ++level)
        {
            if (((neededLevels[(size_t) c] >> level) & 1u) == 0)
                continue;
            const double scale = powerOfTwo (level - 10);
            const double dt = masterIncrement[(size_t) c] * scale;
            if (dt < 0.5)
                plannedSquares[(size_t) numPlannedSquares++] = { c, level, scale, dt, 1.0 / dt, nyquistFade (dt) };
            else
                squareRows[(size_t) c][(size_t) level].fill (0.0f);
        }
    }

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += chunkSize)
    {
        const int chunkLength = std::min (chunkSize, numSamples - chunkStart);
        advanceMasters (chunkLength);
        computePlannedSquares (chunkLength);
        chorusPhaser.beginChunk (chunkLength, chorusRate);

        std::array<float, chunkSize> lfoMods;
        for (int n = 0; n < chunkLength; ++n)
        {
            lfoPhase += lfoIncrement;
            if (lfoPhase >= 1.0)
                lfoPhase -= 1.0;
            const double triangle = lfoPhase < 0.5 ? 4.0 * lfoPhase - 1.0 : 3.0 - 4.0 * lfoPhase;
            lfoMods[(size_t) n] = (float) (triangle * settings.lfoDepth * 2.5);
        }

        // The voices depend on nothing else of the sample, so each runs through the chunk in
        // turn; their outputs are summed per sample in voice order, as one sample at a time would.
        std::array<float, chunkSize> voicesSum;
        if (! paraphonic)
            renderVoices (chunkLength, synthActive, lfoMods.data(), voicesSum.data());

        // The paraphonic envelope depends on no key, so it runs through the chunk first; the
        // sample at which it ends and the released chord is cleared is then known to every key.
        std::array<float, chunkSize> paraLevels;
        int clearAt = -1;
        if (paraphonic)
        {
            for (int n = 0; n < chunkLength; ++n)
            {
                stepEnvelope (paraStage, paraEnvLevel, paraEnvelope);
                if (paraPendingClear && paraStage == EnvelopeStage::idle)
                {
                    paraPendingClear = false;
                    clearAt = n;
                }
                paraLevels[(size_t) n] = paraEnvLevel;
            }
        }

        // Each key runs through the chunk in turn; the sums gather the keys in the same order
        // for every sample as a key loop inside the sample loop would.
        std::array<float, chunkSize> violinSums {}, violaSums {}, paraSums {};
        const bool paraSounds = paraphonic && synthActive;
        const float attackCoef = stringsAttackCoef, releaseCoef = stringsReleaseCoef;
        const bool hollow = settings.synthHollow, fourFoot = settings.synthFourFoot;
        for (int a = 0; a < numActiveKeys; ++a)
        {
            auto& slot = keys[(size_t) activeKeys[(size_t) a]];
            const float* squares = plannedOctaveSquares (slot.note, 0, 0);
            // The slot's moving fields stay in locals through the chunk.
            const bool held = slot.held;
            float stringsLevel = slot.stringsLevel, paraLevel = slot.paraLevel, paraTarget = slot.paraTarget;
            std::int32_t releaseCountdown = slot.releaseCountdown;
            for (int n = 0; n < chunkLength; ++n, ++squares)
            {
                if (held)
                    stringsLevel = std::min (1.0f, stringsLevel + (1.3f - stringsLevel) * attackCoef);
                else
                    stringsLevel *= releaseCoef;

                if (releaseCountdown > 0)
                {
                    --releaseCountdown;
                    if (releaseCountdown == 0 && ! slot.latched)
                        paraTarget = 0.0f;
                }
                if (paraLevel < paraTarget)
                    paraLevel = std::min (paraTarget, paraLevel + paraStep);
                else if (paraLevel > paraTarget)
                    paraLevel = std::max (paraTarget, paraLevel - paraStep);

                if (upperActive && stringsLevel > silenceLevel)
                {
                    violinSums[(size_t) n] += fourFootStack (squares) * stringsLevel;
                    violaSums[(size_t) n] += eightFootStack (squares) * stringsLevel;
                }
                if (paraSounds && paraLevel > 0.0f)
                {
                    paraSums[(size_t) n] += synthOscillatorMix (squares, hollow, fourFoot) * paraLevel;
                }

                if (n == clearAt && slot.latched)
                {
                    slot.latched = false;
                    paraLevel = 0.0f;
                    paraTarget = 0.0f;
                    releaseCountdown = 0;
                }
            }
            slot.stringsLevel = stringsLevel;
            slot.paraLevel = paraLevel;
            slot.paraTarget = paraTarget;
            slot.releaseCountdown = releaseCountdown;
        }
        // Keys that no longer sound are cleared as well; nothing reads them in the meantime.
        if (clearAt >= 0)
        {
            for (auto& slot : keys)
            {
                if (slot.latched)
                {
                    slot.latched = false;
                    slot.paraLevel = 0.0f;
                    slot.paraTarget = 0.0f;
                    slot.releaseCountdown = 0;
                }
            }
        }

        for (int n = 0; n < chunkLength; ++n)
        {
            const int i = chunkStart + n;
            const float lfoMod = lfoMods[(size_t) n];
            const float violinSum = violinSums[(size_t) n], violaSum = violaSums[(size_t) n], paraSum = paraSums[(size_t) n];

            if (bassGateOpen)
                lowStringsLevel = std::min (1.0f, lowStringsLevel + (1.3f - lowStringsLevel) * stringsAttackCoef);
            else
                lowStringsLevel *= stringsReleaseCoef;
            stepEnvelope (bassStage, bassEnvLevel, bassEnvelope);

            float celloInput = 0.0f, bassStringsInput = 0.0f, bass = 0.0f;
            if (bassNote >= 0 && (lowStringsLevel > silenceLevel || bassEnvLevel > 0.0f))
            {
                const float* squares = plannedOctaveSquares (bassNote, 0, n);
                const float* bassSquares = plannedOctaveSquares (bassNote, -1, n);
                const float sixteenFoot = eightFootStack (bassSquares);
                if (lowerActive)
                {
                    celloInput = eightFootStack (squares) * lowStringsLevel;
                    bassStringsInput = sixteenFoot * lowStringsLevel;
                }
                if (bassGain > 0.0f && bassEnvLevel > 0.0f)
                {
                    const float target = std::min (6000.0f, std::exp2 (2.6f * bassEnvLevel) * 2.0f * bassPitch);
                    if (std::abs (target - bassFilterCutoff) > 0.5f)
                    {
                        bassFilter.c = designRegisterLowPass (std::min ((double) target, 0.45 * sampleRate), 0.9090909, sampleRate);
                        bassFilterCutoff = target;
                    }
                    bass = bassFilter.process (sixteenFoot) * bassEnvLevel;
                }
            }

            float synth = 0.0f;
            if (paraphonic)
            {
                const float paraLevel = paraLevels[(size_t) n];
                if (synthActive)
                    synth = paraFilter.process (paraSum * 0.35f, cutoffHz (paraLevel, lfoMod, paraCutoff), settings.resonance) * paraLevel;
            }
            else
            {
                synth = voicesSum[(size_t) n];
            }

            const float highPassed = (violinSum + violinHighPassOutput - violinHighPassInput) * violinHighPassCoef;
            violinHighPassInput = violinSum;
            violinHighPassOutput = highPassed;

            const float strings = violinFilter.process (highPassed) * violinGain + violaFilter.process (violaSum) * violaGain
                                  + celloFilter.process (celloInput) * celloGain + bassStringsFilter.process (bassStringsInput) * stringBassGain;
            const float synthOut = synth * synthGain;
            const float bassOut = bass * bassGain;

            float l = 0.0f, r = 0.0f;
            chorusPhaser.process (settings.synthChorus ? strings + synthOut : strings, n, l, r);
            l *= stringsLeftGain;
            r *= stringsRightGain;
            if (! settings.synthChorus)
            {
                l += synthOut * synthPan.left;
                r += synthOut * synthPan.right;
            }
            l = (l + bassOut * bassPan.left) * outputGain;
            r = (r + bassOut * bassPan.right) * outputGain;

            left[i] = softClip (l) * 0.85f;
            right[i] = softClip (r) * 0.85f;
        }
    }
}
} // namespace dravik::dsp
