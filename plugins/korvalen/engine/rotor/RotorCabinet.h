#pragma once

#include "plugins/korvalen/engine/dsp/Biquad.h"
#include "plugins/korvalen/engine/dsp/DelayLine.h"
#include "plugins/korvalen/engine/dsp/Memo.h"
#include "plugins/korvalen/engine/dsp/OnePole.h"
#include "plugins/korvalen/engine/rotor/PlateRoom.h"
#include "plugins/korvalen/engine/rotor/RotorSettings.h"
#include "plugins/korvalen/engine/rotor/TubePreamp.h"

namespace krvn::dsp
{

// Four biquads as the lanes of a register, their states kept there between runs. The cabinet's
// filters sit down to 45 Hz, where a float's rounding of a state comes back through poles so close
// to one that it grows past the signal's own rounding by 60 dB or more: the coefficients stay the
// floats they were designed as, the states and the values passed from biquad to biquad are doubles.
struct BiquadLanes
{
    using Doubles = double __attribute__ ((vector_size (32)));
    Doubles b0, b1, b2, a1, a2, s1, s2;

    void take (const Biquad& q0, const Biquad& q1, const Biquad& q2, const Biquad& q3) noexcept
    {
        b0 = Doubles { q0.b0, q1.b0, q2.b0, q3.b0 };
        b1 = Doubles { q0.b1, q1.b1, q2.b1, q3.b1 };
        b2 = Doubles { q0.b2, q1.b2, q2.b2, q3.b2 };
        a1 = Doubles { q0.a1, q1.a1, q2.a1, q3.a1 };
        a2 = Doubles { q0.a2, q1.a2, q2.a2, q3.a2 };
        clear();
    }
    void clear() noexcept { s1 = s2 = Doubles {}; }
};

// A rotating-speaker cabinet modelled geometrically: preamp, voicing, crossover, a two-bell horn
// and a drum heard by two microphones through Doppler lines, directivity and reflections.
class RotorCabinet
{
public:
    enum GlideIndex
    {
        hornMicDistanceGlide,
        drumMicDistanceGlide,
        hornMicAngleGlide,
        drumMicAngleGlide,
        hornLevelGlide,
        drumLevelGlide,
        mixGlide,
        outputGainGlide,
        roomGlide,
        preampInputGainGlide,
        preampOutputGainGlide,
        preampMakeUpGlide,
        numGlides
    };

    // Audio thread (the host's prepare call): the only call that allocates.
    void prepare (double sampleRate);
    // Rotors at the speeds of their modes, every glide at its target. Call update first.
    void reset();
    // reset() in two halves: the lines' zeroing (the room's too), which `later` does, and the
    // rest, which reads the settings of the last update.
    void queueLineClears (SpreadClear& later) noexcept;
    void restart();
    // Once per sub-block.
    void update (const RotorSettings& settings);
    // A missing right input counts as the left; a missing right output gets the mean of both.
    void process (const float* left, const float* right, float* outLeft, float* outRight, int count) noexcept;

    // process for one slice of at most maxSlice samples in three steps, so that two cabinets'
    // preamps can run side by side (runPreamps) between their first and last steps: up to the
    // preamp's input, the preamp, and the rest from its output. Between the steps the slice
    // lives in the cabinet; process is the three in a row.
    static constexpr int maxSlice = 32;
    void processToPreamp (const float* left, const float* right, int count) noexcept;
    void runPreamp() noexcept;
    static void runPreamps (RotorCabinet& a, RotorCabinet& b) noexcept;
    void processFromPreamp (float* outLeft, float* outRight) noexcept;

    float getHornSpeed() const noexcept { return horn.speed; } // rpm, signed by direction
    float getDrumSpeed() const noexcept { return drum.speed; }
    double getHornPhase() const noexcept { return horn.phase; } // radians 0..2 pi
    float getGlideTarget (GlideIndex g) const noexcept { return glides[g].target; }
    float getGlide (GlideIndex g) const noexcept { return glides[g].current; }
    float getSamplesPerMetre() const noexcept { return samplesPerMetre; }
    // Delay in samples at which a microphone (0 left, 1 right) hears a horn bell now.
    float hornDirectDelay (int microphone, int bell) const noexcept;

private:
    struct Rotor
    {
        double phase = 0.0;
        float speed = 0.0f;
        float upCoefficient = 1.0f, downCoefficient = 1.0f;
    };

    struct Glide
    {
        float current = 0.0f, target = 0.0f, coefficient = 1.0f;
    };

    struct Directivity
    {
        float table[257] {};
    };
    // Two directivities read at the same cosines, their entries interleaved: the gain at 2 i,
    // the low-pass coefficient at 2 i + 1.
    struct DirectivityPair
    {
        float table[2 * 257] {};
    };

    // One slice's per-sample values, filled by the signal pass and read by the microphones, which
    // work four or eight at a time (the last lanes past a slice's end are not heard).
    struct alignas (32) Slice
    {
        float dryL[maxSlice], dryR[maxSlice];
        float preampInputGain[maxSlice], preampOutputGain[maxSlice], makeUp[maxSlice];
        float signal[maxSlice], hornBand[maxSlice], drumBand[maxSlice];
        float hornD[maxSlice], drumE[maxSlice], hornNearest[maxSlice], drumNearest[maxSlice];
        float hornSinA[maxSlice], hornCosA[maxSlice], drumSinA[maxSlice], drumCosA[maxSlice];
        float sp[maxSlice], cp[maxSlice], sq[maxSlice], cq[maxSlice];
        float hornLevel[maxSlice], drumLevel[maxSlice], roomAmount[maxSlice], mix[maxSlice], outputGain[maxSlice];
        float bass[maxSlice];
        // Per microphone m, bell b at 2 m + b.
        float bellTaps[4][maxSlice], bellCoefficient[4][maxSlice], bellGain[4][maxSlice];
        float reflections[2][maxSlice], hornSignal[2][maxSlice], microphone[2][maxSlice];
        float roomInput[maxSlice], roomLeft[maxSlice], roomRight[maxSlice], dryGain[maxSlice], wetGain[maxSlice];
    };
    static_assert (maxSlice % 8 == 0 && maxSlice <= TubePreamp::maxBlock);

    // How far each rotor has turned since a slice's start, after each sample.
    struct alignas (32) Turns
    {
        double horn[maxSlice], drum[maxSlice];
    };

    // Both rotors' speeds ramping sample by sample, the horn and the drum side by side as two
    // lanes, each step adding to their turns. Each speed feeds every later phase, so its
    // arithmetic stays exactly the ramp's: a rounding moved here would add up to a drift of the
    // rotor's angle over the seconds of a ramp.
    struct SpeedRamps
    {
        __m128 target, up, down, magnitude, targetSize, perRpm, speed;
        __m128d turn;
        Turns turns;

        SpeedRamps (const Rotor& horn, const Rotor& drum, float hornTarget, float drumTarget, float perRpmSample) noexcept;
        void step (int n) noexcept;
        void storeTo (Rotor& horn, Rotor& drum) const noexcept;
    };

    // Both rotors on by a slice's turns: their sines and cosines into the slice's sp, cp, sq and cq.
    void turnRotors (Turns& turns, Slice& s, int count) noexcept;

    static float speedForMode (int mode, float slow, float fast) noexcept;

    double sampleRate = 48000.0;
    float samplesPerMetre = 48000.0f / 343.0f;
    RotorSettings settings;
    TubePreamp preamp;
    Biquad crossover[4];
    Biquad hornChain[6];
    Biquad drumChain[3];
    Biquad voicing[7];
    Biquad bassCrossover[4];
    // The bass's last low-pass, after the split's lanes: a double for the reason BiquadLanes gives.
    PreciseBiquad bassLast;
    OnePole hornPower, dcTracker;
    Biquad emphasisBoost, emphasisCut;
    BiquadLanes voicingLow {}, voicingHigh {}, hornLow {}, hornHigh {}, drumBand {}, drumSplit {};
    DelayLine hornLine, drumLine, bassLine;
    float dryRing[2][64] {};
    int dryIndex = 0;
    Rotor horn, drum;
    float radiansPerRpmSample = 0.0f;
    float bellLowPass[2][2] {};
    OnePole reflectionLowPass[2];
    // The horn's gain alone for its images, with its low-pass coefficient for its bells. The
    // drum's directivity is a straight line (drumDirectivity), worked out where it is heard.
    Directivity hornGain;
    DirectivityPair hornBell;
    Glide glides[numGlides];
    float lastDrive = -1.0f;
    PlateRoom room;
    int roomTail = 0;
    // The slice between processToPreamp and processFromPreamp.
    Slice slice {};
    int sliceCount = 0;
    bool sliceGliding = false;
    // The microphone angles only glide after a settings change; their sines are kept meanwhile.
    float cachedHornAngle = -1.0f, hornSinA = 0.0f, hornCosA = 1.0f;
    float cachedDrumAngle = -1.0f, drumSinA = 0.0f, drumCosA = 1.0f;
    // The per-block targets whose settings rarely move.
    Memo<float> hornUpMemo, hornDownMemo, drumUpMemo, drumDownMemo, hornAngleMemo, drumAngleMemo, outputGainMemo;
    // Likewise the mix's equal-power gains once its glide has settled.
    float cachedMixAngle = -1.0f, mixCos = 1.0f, mixSin = 0.0f;
};

} // namespace krvn::dsp
