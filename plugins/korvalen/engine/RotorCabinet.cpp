/*
 * Simulates a rotating-speaker cabinet heard by two microphones. The mono sum passes preamp and
 * voicing, splits into horn and drum bands and enters delay lines; each microphone reads these at
 * delays taken from the geometry of the turning parts, so movement becomes pitch and level change.
 * Room sound and the dry signal join last. prepare must run before process because it builds
 * filters, tables and line lengths; update sets targets that process glides to. Work goes in
 * slices of at most maxSlice samples, a stage at a time, through shared scratch arrays.
 */
#include "plugins/korvalen/engine/RotorCabinet.h"

#include "plugins/korvalen/engine/FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <xmmintrin.h>

namespace krvn::dsp
{
namespace
{
constexpr double pi = 3.141592653589793;
// Radii and all other distances are in metres; samplesPerMetre turns them into delays.
constexpr float hornRadius = 0.15f;
constexpr float drumRadius = 0.23f;

float distanceOf (float dx, float dy) noexcept { return std::sqrt (dx * dx + dy * dy); }

using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = std::int32_t __attribute__ ((vector_size (16)));

inline Float4 splat (float v) noexcept { return Float4 { v, v, v, v }; }

inline Float4 load4 (const float* p) noexcept
{
    // The copy puts no alignment demand on p, so the loads work at any offset into an array.
    Float4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

inline void store4 (float* p, Float4 v) noexcept { std::memcpy (p, &v, sizeof v); }
inline Float4 sqrt4 (Float4 v) noexcept { return _mm_sqrt_ps (v); }
inline Float4 distance4 (Float4 dx, Float4 dy) noexcept { return sqrt4 (dx * dx + dy * dy); }

// A directivity table read at four cosines, clamped to -1 .. 1 and interpolated between entries.
inline Float4 lookup4 (const float* table, Float4 cosine) noexcept
{
    // min and max give std::clamp's values for every number (a cosine is never NaN here).
    const Float4 c = _mm_max_ps (_mm_min_ps (cosine, splat (1.0f)), splat (-1.0f));
    const Float4 x = (c + 1.0f) * 0.5f * 256.0f;
    Int4 i = __builtin_convertvector (x, Int4);
    // A cosine of exactly 1 gives x = 256, whose upper neighbour would lie past the 257 entries.
    // Held at 255, the index leaves f = 1 and the result is the last entry.
    i = 255 < i ? Int4 { 255, 255, 255, 255 } : i;
    const Float4 f = x - __builtin_convertvector (i, Float4);
    // Each lane's two neighbouring entries in one load.
    __m128 pairs01 = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (table + i[0]));
    pairs01 = _mm_loadh_pi (pairs01, reinterpret_cast<const __m64*> (table + i[1]));
    __m128 pairs23 = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (table + i[2]));
    pairs23 = _mm_loadh_pi (pairs23, reinterpret_cast<const __m64*> (table + i[3]));
    const Float4 lo = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (2, 0, 2, 0));
    const Float4 hi = _mm_shuffle_ps (pairs01, pairs23, _MM_SHUFFLE (3, 1, 3, 1));
    return lo + (hi - lo) * f;
}

// The four neighbours of a Catmull-Rom read, from `first` on.
inline __m128 taps4 (const float* buffer, int mask, int first) noexcept
{
    // The neighbours lie side by side unless they cross the end of the ring, where each index has
    // to be wrapped on its own.
    if (first + 3 <= mask)
        return _mm_loadu_ps (buffer + first);
    return _mm_setr_ps (buffer[first], buffer[(first + 1) & mask], buffer[(first + 2) & mask], buffer[(first + 3) & mask]);
}

// DelayLine::readCubicFromNewestAt for four delays and write positions at once, the same
// arithmetic in each lane.
inline Float4 readCubic4 (const float* buffer, int mask, Float4 delay, Int4 indexThen) noexcept
{
    // At a delay of 1 or more the newest tap that counts has been written by then, and the upper
    // limit keeps the oldest tap from running round the ring into newer samples.
    const auto hi = static_cast<float> (mask - 4);
    delay = _mm_max_ps (_mm_min_ps (delay, splat (hi)), splat (1.0f));
    const Int4 whole = __builtin_convertvector (delay, Int4);
    const Float4 fraction = delay - __builtin_convertvector (whole, Float4);
    // A whole delay reads its sample itself; otherwise the reading sits 1 - fraction past the
    // sample before.
    const Int4 exact = fraction == 0.0f;
    const Float4 t = exact ? splat (0.0f) : 1.0f - fraction;
    // A true lane of exact is -1, so subtracting it moves the taps one sample later. The newest
    // sample sits at indexThen - 1: a delay of 10.25 takes b from indexThen - 12 with t = 0.75,
    // and a delay of 10 takes it from indexThen - 11 with t = 0.
    const Int4 first = (indexThen - whole - 3 - exact) & mask;
    __m128 pm1, p0, p1, p2;
    // One lane crossing the end of the ring sends all four through taps4; otherwise plain loads
    // do.
    const Int4 wraps = first + 3 > mask;
    if (_mm_movemask_ps ((__m128) wraps) == 0)
    {
        pm1 = _mm_loadu_ps (buffer + first[0]);
        p0 = _mm_loadu_ps (buffer + first[1]);
        p1 = _mm_loadu_ps (buffer + first[2]);
        p2 = _mm_loadu_ps (buffer + first[3]);
    }
    else
    {
        pm1 = taps4 (buffer, mask, first[0]);
        p0 = taps4 (buffer, mask, first[1]);
        p1 = taps4 (buffer, mask, first[2]);
        p2 = taps4 (buffer, mask, first[3]);
    }
    // Before this each register holds the four neighbours of one read; afterwards each holds the
    // same neighbour of all four reads, as the lane arithmetic needs.
    _MM_TRANSPOSE4_PS (pm1, p0, p1, p2);
    const Float4 a = pm1, b = p0, c = p1, d = p2;
    return ((a - 2.5f * b + 2.0f * c - 0.5f * d + (0.5f * (d - a) + 1.5f * (b - c)) * t) * t + 0.5f * (c - a)) * t + b;
}

// Four biquads in series over a run of samples, one in each lane, as a wavefront: at step j
// lane L filters sample j - L, the output lane L gave a step earlier. Each lane does the scalar
// biquad's arithmetic, so the samples are the same as four passes one after the other.
inline void runCascade (Biquad& q0, Biquad& q1, Biquad& q2, Biquad& q3, float* x, int count) noexcept
{
    Biquad* const q[4] = { &q0, &q1, &q2, &q3 };
    Float4 b0, b1, b2, a1, a2, s1, s2;
    for (int l = 0; l < 4; ++l)
    {
        b0[l] = q[l]->b0;
        b1[l] = q[l]->b1;
        b2[l] = q[l]->b2;
        a1[l] = q[l]->a1;
        a2[l] = q[l]->a2;
        s1[l] = q[l]->s1;
        s2[l] = q[l]->s2;
    }
    const Int4 lane = { 0, 1, 2, 3 };
    __m128 y = _mm_setzero_ps();
    // The last lane runs three samples behind the first, so three more steps are needed to drain
    // the final samples.
    for (int j = 0; j < count + 3; ++j)
    {
        const __m128 next = _mm_load_ss (j < count ? x + j : x); // a lane past the end filters nothing
        // Moving the last outputs up one lane hands each filter its predecessor's result, and the
        // new sample enters the first lane.
        const Float4 in = _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (y), 4)), next);
        const Float4 out = b0 * in + s1;
        const Float4 t1 = b1 * in - a1 * out + s2;
        const Float4 t2 = b2 * in - a2 * out;
        if (j >= 3 && j < count)
        {
            s1 = t1;
            s2 = t2;
        }
        else
        {
            // Filling or draining: only the lanes with a sample of this run move on.
            const Int4 active = (lane <= j) & (lane > j - count);
            // Lane L works on sample j - L, which must lie in 0 .. count - 1. With 32 samples,
            // step 33 has only lanes 2 and 3 active, on samples 31 and 30. Updating the others
            // would disturb the state carried into the next run.
            s1 = active ? t1 : s1;
            s2 = active ? t2 : s2;
        }
        y = out;
        // Results land three places behind the input being read, so working in place overwrites
        // only samples already taken in.
        if (j >= 3)
            x[j - 3] = out[3];
    }
    for (int l = 0; l < 4; ++l)
    {
        q[l]->s1 = s1[l];
        q[l]->s2 = s2[l];
    }
}

// One biquad over a run of samples, its state kept in registers meanwhile.
inline void runBiquad (Biquad& biquad, float* x, int count) noexcept
{
    Biquad local = biquad;
    for (int n = 0; n < count; ++n)
        x[n] = local.process (x[n]);
    // The coefficients were only read, so the two state values are all that goes back.
    biquad.s1 = local.s1;
    biquad.s2 = local.s2;
}
} // namespace

float RotorCabinet::speedForMode (int mode, float slow, float fast) noexcept
{
    // Any mode other than 1 or 2 counts as slow.
    return mode == 1 ? 0.0f : (mode == 2 ? fast : slow);
}

void RotorCabinet::prepare (double fs)
{
    sampleRate = fs;
    // Sound travels about 343 metres a second, so at 48 kHz one metre is close to 140 samples.
    samplesPerMetre = static_cast<float> (fs / 343.0);

    makeCrossover (crossover, fs, 800.0);
    makePeaking (hornChain[0], fs, 2200.0, 0.9, 3.0);
    makeLowPass (hornChain[1], fs, 6500.0, 0.7);
    makePeaking (hornChain[2], fs, 260.0, 1.1, 9.0);
    makePeaking (hornChain[3], fs, 4500.0, 0.7, 2.0);
    makePeaking (hornChain[4], fs, 800.0, 1.0, 5.5);
    makePeaking (hornChain[5], fs, 1300.0, 1.0, -1.5);

    makePeaking (drumChain[0], fs, 90.0, 1.0, 2.5);
    makeHighPass (drumChain[1], fs, 45.0, 0.7);
    makePeaking (drumChain[2], fs, 820.0, 0.8, -10.0);

    makeHighPass (voicing[0], fs, 71.0, 1.6);
    makePeaking (voicing[1], fs, 220.0, 1.57, 7.6);
    makePeaking (voicing[2], fs, 368.0, 1.4, -4.6);
    makePeaking (voicing[3], fs, 722.0, 0.93, 8.4);
    makePeaking (voicing[4], fs, 1738.0, 2.5, 7.2);
    makePeaking (voicing[5], fs, 8014.0, 2.5, -7.4);
    makeLowPass (voicing[6], fs, 16000.0, 1.2);

    makeCrossover (bassCrossover, fs, 120.0);
    hornPower.coefficient = static_cast<float> (onePoleCoefficient (fs, 20.0));
    dcTracker.coefficient = static_cast<float> (onePoleCoefficient (fs, 18.0));

    makeShelfPair (emphasisBoost, fs, 600.0, 1.0, 0);
    makeShelfPair (emphasisCut, fs, 600.0, 1.0, 1);

    preamp.prepare (fs);

    for (auto& r : reflectionLowPass)
        r.coefficient = static_cast<float> (onePoleCoefficient (fs, 3500.0));
    // Entry i stands for the cosine i / 128 - 1, from facing directly away at 0 to facing the
    // microphone at 256. The horn goes from a gain of 0.6 and an 11 kHz low-pass up to 1.0 and
    // 27.5 kHz, the latter capped at 0.45 of the sample rate; the drum goes from 0.4 to 1.0.
    for (int i = 0; i <= 256; ++i)
    {
        const double u = i / 256.0;
        const double shaped = std::pow (u, 1.3);
        hornGain.table[i] = static_cast<float> (0.6 + 0.4 * shaped);
        hornLowPassCoefficient.table[i] = static_cast<float> (onePoleCoefficient (fs, std::min (0.45 * fs, 11000.0 * std::pow (2.5, shaped))));
        drumGain.table[i] = static_cast<float> (0.4 + 0.6 * u);
        bassGain.table[i] = drumGain.table[i];
    }

    // A slice's writes run up to 31 samples ahead of its reads.
    const int lineLength = std::max (64, static_cast<int> (0.012 * fs) + 16 + maxSlice);
    hornLine.setMinimumLength (lineLength);
    drumLine.setMinimumLength (lineLength);
    bassLine.setMinimumLength (lineLength);
    room.prepare (fs);

    // The comparison relies on the order of the glide indices: those up to drumMicAngleGlide get
    // the slower 0.15 s, the rest 0.03 s. Moving an index across that point changes its speed.
    for (int g = 0; g < numGlides; ++g)
        glides[g].coefficient = static_cast<float> (timeCoefficient (fs, g <= drumMicAngleGlide ? 0.15 : 0.03));
    // Turns revolutions per minute into radians per sample; 400 rpm at 48 kHz is about 0.00087
    // rad.
    radiansPerRpmSample = static_cast<float> (2.0 * pi / (60.0 * fs));
    // The stored drive and the memos belong to the old sample rate or state; clearing them makes
    // the update below compute its values anew.
    lastDrive = -1.0f;
    for (auto* memo : { &hornUpMemo, &hornDownMemo, &drumUpMemo, &drumDownMemo })
        memo->forget();
    // update has to come before reset, because reset copies the glide targets into the current
    // values.
    update (settings);
    reset();
}

void RotorCabinet::reset()
{
    for (auto* bq : { &crossover[0], &crossover[1], &crossover[2], &crossover[3], &emphasisBoost, &emphasisCut })
        bq->clear();
    for (auto& bq : hornChain)
        bq.clear();
    for (auto& bq : drumChain)
        bq.clear();
    for (auto& bq : voicing)
        bq.clear();
    for (auto& bq : bassCrossover)
        bq.clear();
    hornPower.clear();
    dcTracker.clear();
    preamp.reset();
    hornLine.clear();
    drumLine.clear();
    bassLine.clear();
    for (auto& ring : dryRing)
        std::fill (std::begin (ring), std::end (ring), 0.0f);
    dryIndex = 0;
    for (auto& mic : bellLowPass)
        mic[0] = mic[1] = 0.0f;
    for (auto& r : reflectionLowPass)
        r.clear();
    room.reset();
    // With no tail left, the room stays idle until its amount rises above the threshold.
    roomTail = 0;

    horn.phase = 0.3 * pi;
    drum.phase = 0.7 * pi;
    // The rotors start at their target speeds, so a reset is not followed by an audible spin-up.
    horn.speed = settings.hornDirection * speedForMode (settings.speedMode, settings.hornSlowSpeed, settings.hornFastSpeed);
    drum.speed = settings.drumDirection * speedForMode (settings.speedMode, settings.drumSlowSpeed, settings.drumFastSpeed);
    for (auto& g : glides)
        g.current = g.target;
}

void RotorCabinet::update (const RotorSettings& newSettings)
{
    settings = newSettings;
    const auto rampCoefficient = [this] (float seconds) {
        return static_cast<float> (1.0 - std::exp (-3.0 / (std::max (seconds, 0.02f) * sampleRate))); // 95 % in `seconds`
    };
    // Spinning down has its own time: a horn ramp of 1 s takes 1.25 s to slow, while a drum ramp
    // of 5 s takes only 2 s.
    const float hornUp = settings.hornRampTime, hornDown = 1.25f * settings.hornRampTime;
    const float drumUp = settings.drumRampTime, drumDown = 0.4f * settings.drumRampTime;
    horn.upCoefficient = hornUpMemo (hornUp, [&] { return rampCoefficient (hornUp); });
    horn.downCoefficient = hornDownMemo (hornDown, [&] { return rampCoefficient (hornDown); });
    drum.upCoefficient = drumUpMemo (drumUp, [&] { return rampCoefficient (drumUp); });
    drum.downCoefficient = drumDownMemo (drumDown, [&] { return rampCoefficient (drumDown); });

    // The curve depends on drive alone, so it is computed again only when drive moves.
    if (settings.drive != lastDrive)
    {
        const auto curve = TubePreamp::computeCurve (settings.drive);
        glides[preampInputGainGlide].target = curve.inputGain;
        glides[preampOutputGainGlide].target = curve.outputGain;
        glides[preampMakeUpGlide].target = curve.makeUp;
        lastDrive = settings.drive;
    }
    // Maps 0 .. 1 to 0 .. 80 degrees in radians, with finer control at the wide end; 0.5 gives
    // about 48 degrees.
    const auto angle = [] (float value) {
        return static_cast<float> (std::pow (static_cast<double> (std::clamp (value, 0.0f, 1.0f)), 0.737) * 80.0 * pi / 180.0);
    };
    // The fixed 0.3 m keeps the microphone outside both rotor radii at a setting of zero; a
    // setting of 50 gives 0.8 m.
    glides[hornMicDistanceGlide].target = 0.01f * settings.hornMicDistance + 0.3f;
    glides[drumMicDistanceGlide].target = 0.01f * settings.drumMicDistance + 0.3f;
    glides[hornMicAngleGlide].target = hornAngleMemo (settings.hornMicAngle, [&] { return angle (settings.hornMicAngle); });
    glides[drumMicAngleGlide].target = drumAngleMemo (settings.drumMicAngle, [&] { return angle (settings.drumMicAngle); });
    // Balance turns one side down and never lifts the other above one: 0.3 gives the horn 0.7 and
    // the drum 1.0, and -0.3 the reverse.
    glides[hornLevelGlide].target = settings.hornOff ? 0.0f : std::min (1.0f - settings.balance, 1.0f);
    glides[drumLevelGlide].target = settings.drumOff ? 0.0f : std::min (1.0f + settings.balance, 1.0f);
    glides[mixGlide].target = std::clamp (settings.mix, 0.0f, 1.0f);
    glides[outputGainGlide].target = outputGainMemo (settings.outputGainDb, [&] {
        return static_cast<float> (std::pow (10.0, settings.outputGainDb / 20.0));
    });
    const float roomValue = std::clamp (settings.room, 0.0f, 1.0f);
    glides[roomGlide].target = 0.7f * roomValue;
    room.setDecay (0.22f + 0.2f * roomValue);
}

inline void RotorCabinet::advanceRotor (Rotor& rotor, float target) noexcept
{
    // Only a faster target in the same direction counts as ramping up. On a reversal the rotor
    // first slows with the down coefficient, then switches to the up coefficient once its speed
    // has crossed zero.
    const bool rampingUp = target * rotor.speed >= 0.0f && std::abs (target) > std::abs (rotor.speed);
    rotor.speed += (target - rotor.speed) * (rampingUp ? rotor.upCoefficient : rotor.downCoefficient);
    const auto step = static_cast<double> (rotor.speed * radiansPerRpmSample);
    rotor.phase += step;

    // Turn sin and cos of the phase by the step. Steps stay far below 0.01 rad, where the series
    // below is exact to double rounding; over a sub-block the turned values stay within a few
    // units of 1e-16 of sin and cos of the phase itself.
    if (step != rotor.lastStep)
    {
        rotor.lastStep = step;
        if (std::abs (step) < 0.01)
        {
            const double a2 = step * step;
            rotor.stepSine = step * (1.0 - a2 / 6.0 * (1.0 - a2 / 20.0 * (1.0 - a2 / 42.0)));
            rotor.stepCosine = 1.0 - a2 / 2.0 * (1.0 - a2 / 12.0 * (1.0 - a2 / 30.0 * (1.0 - a2 / 56.0)));
        }
        else
        {
            rotor.stepSine = std::sin (step);
            rotor.stepCosine = std::cos (step);
        }
    }
    const double s = rotor.stepSine, c = rotor.stepCosine;
    // The angle sum formulas turn both values together. The new sine waits in a local because the
    // cosine below still needs the old one.
    const double sine = rotor.sine * c + rotor.cosine * s;
    rotor.cosine = rotor.cosine * c - rotor.sine * s;
    rotor.sine = sine;

    // A step is a small part of a turn, so one correction is enough to bring the phase back into
    // range.
    if (rotor.phase >= 2.0 * pi)
        rotor.phase -= 2.0 * pi;
    else if (rotor.phase < 0.0)
        rotor.phase += 2.0 * pi;
}

// Takes sine and cosine afresh from the phase. process does this at the start of every slice, so
// the rounding from advanceRotor's repeated turning cannot build up.
void RotorCabinet::anchorRotor (Rotor& rotor) noexcept
{
    rotor.sine = std::sin (rotor.phase);
    rotor.cosine = std::cos (rotor.phase);
}

// Gives the delay process uses for a bell's direct path, from the current glides and phase. With
// the microphone straight ahead at 0.45 m and phase 0, bell 0 is 0.3 m away and gets the minimum
// of 4 samples; bell 1 is 0.6 m away and gets about 46 at 48 kHz.
float RotorCabinet::hornDirectDelay (int mic, int bell) const noexcept
{
    const float side = mic == 0 ? -1.0f : 1.0f;
    const float d = glides[hornMicDistanceGlide].current;
    const float a = glides[hornMicAngleGlide].current;
    const float mx = side * d * std::sin (a), my = d * std::cos (a);
    const float sign = bell == 0 ? 1.0f : -1.0f;
    const auto sp = static_cast<float> (std::sin (horn.phase)), cp = static_cast<float> (std::cos (horn.phase));
    const float o = distanceOf (mx - sign * hornRadius * sp, my - sign * hornRadius * cp);
    return (o - (d - hornRadius)) * samplesPerMetre + 4.0f;
}

// A null right input reuses the left, and a null right output folds both sides into outLeft.
// Within a slice the inputs are read before any output is written, so input and output buffers may
// be the same.
void RotorCabinet::process (const float* left, const float* right, float* outLeft, float* outRight, int count) noexcept
{
    if (right == nullptr)
        right = left;
    // The sub-block's arrays hold 32 samples; longer calls run as slices.
    while (count > maxSlice)
    {
        process (left, right, outLeft, outRight, maxSlice);
        left += maxSlice;
        right += maxSlice;
        outLeft += maxSlice;
        if (outRight != nullptr)
            outRight += maxSlice;
        count -= maxSlice;
    }

    const float hornTargetSpeed = settings.hornDirection * speedForMode (settings.speedMode, settings.hornSlowSpeed, settings.hornFastSpeed);
    const float drumTargetSpeed = settings.drumDirection * speedForMode (settings.speedMode, settings.drumSlowSpeed, settings.drumFastSpeed);
    const float spm = samplesPerMetre;
    // This is the delay from the drum's axis to the microphone after the shortest path is taken
    // off, so it does not depend on microphone distance or rotation.
    const float bassDelay = drumRadius * spm + 4.0f;
    anchorRotor (horn);
    anchorRotor (drum);
    room.anchorModulation();

    Slice s;
    // These indices must be taken before the slice is written, since every later read counts its
    // position from them.
    const int hornFirst = hornLine.getWriteIndex(), drumFirst = drumLine.getWriteIndex(), bassFirst = bassLine.getWriteIndex();

    // Everything that glides, per sample; then the signal path a stage at a time, each stage
    // keeping its state in registers through the slice. The lines take the whole slice first;
    // the microphones then read each sample's view of them by its write position.
    float inputGain[maxSlice], outputGain[maxSlice], makeUp[maxSlice];
    // A glide whose step no longer moves it stays where it is; once all have arrived, the
    // slice's values are all the same.
    bool gliding = false;
    for (const auto& g : glides)
        gliding = gliding || g.current + (g.target - g.current) * g.coefficient != g.current;
    for (int n = 0; n < count; ++n)
    {
        if (gliding)
            for (auto& g : glides)
                g.current += (g.target - g.current) * g.coefficient;

        dryRing[0][dryIndex] = left[n];
        dryRing[1][dryIndex] = right[n];
        // Four samples of delay line the dry signal up with the shortest microphone path, which
        // has the same four samples at its base. The mask also wraps negative indices: 1 - 4
        // becomes 61.
        s.dryL[n] = dryRing[0][(dryIndex - 4) & 63];
        s.dryR[n] = dryRing[1][(dryIndex - 4) & 63];
        dryIndex = (dryIndex + 1) & 63;

        inputGain[n] = glides[preampInputGainGlide].current;
        outputGain[n] = glides[preampOutputGainGlide].current;
        makeUp[n] = glides[preampMakeUpGlide].current;

        const float hornA = glides[hornMicAngleGlide].current, drumA = glides[drumMicAngleGlide].current;
        // Once the angle has settled it repeats exactly, so the sine and cosine are computed only
        // while it moves.
        if (hornA != cachedHornAngle)
        {
            cachedHornAngle = hornA;
            hornSinA = std::sin (hornA);
            hornCosA = std::cos (hornA);
        }
        if (drumA != cachedDrumAngle)
        {
            cachedDrumAngle = drumA;
            drumSinA = std::sin (drumA);
            drumCosA = std::cos (drumA);
        }
        s.hornD[n] = glides[hornMicDistanceGlide].current;
        s.drumE[n] = glides[drumMicDistanceGlide].current;
        s.hornSinA[n] = hornSinA;
        s.hornCosA[n] = hornCosA;
        s.drumSinA[n] = drumSinA;
        s.drumCosA[n] = drumCosA;
        s.hornLevel[n] = glides[hornLevelGlide].current;
        s.drumLevel[n] = glides[drumLevelGlide].current;
        s.roomAmount[n] = glides[roomGlide].current;
        s.mix[n] = glides[mixGlide].current;
        s.outputGain[n] = glides[outputGainGlide].current;
    }

    float* const x = s.signal;
    for (int n = 0; n < count; ++n)
        x[n] = 0.5f * (left[n] + right[n]);
    // The two emphasis shelves sit on either side of the preamp, so its distortion acts on a
    // differently weighted spectrum.
    runBiquad (emphasisBoost, x, count);
    preamp.process (x, x, inputGain, outputGain, count);
    {
        // Subtracting a slow average takes off the offset that distortion can leave. It follows
        // the make-up gain so that offset changes from that gain are tracked too.
        OnePole tracker = dcTracker;
        for (int n = 0; n < count; ++n)
            x[n] = tracker.highPass (x[n] * makeUp[n]);
        dcTracker = tracker;
    }
    // The second shelf and the seven voicing filters make exactly two groups of four for the
    // cascade.
    runCascade (emphasisCut, voicing[0], voicing[1], voicing[2], x, count);
    runCascade (voicing[3], voicing[4], voicing[5], voicing[6], x, count);
    float* const h = s.hornBand;
    float* const d = s.drumBand;
    for (int n = 0; n < count; ++n)
    {
        x[n] *= 0.708f;
        h[n] = x[n];
        d[n] = x[n];
    }
    runCascade (crossover[2], crossover[3], hornChain[0], hornChain[1], h, count);
    runCascade (hornChain[2], hornChain[3], hornChain[4], hornChain[5], h, count);
    {
        OnePole power = hornPower;
        for (int n = 0; n < count; ++n)
        {
            // Squaring bends the waveform to one side and adds even harmonics. A square is never
            // negative, so its running average is taken away to keep an offset out of the line.
            const float hornSquare = h[n] * h[n];
            hornLine.write (h[n] + 0.15f * (hornSquare - power.process (hornSquare)));
        }
        hornPower = power;
    }
    runCascade (crossover[0], crossover[1], drumChain[0], drumChain[1], d, count);
    runBiquad (drumChain[2], d, count);
    // The copy must be made before the bass filters run, because both bands start from the same
    // drum signal and each is filtered in place.
    for (int n = 0; n < count; ++n)
        x[n] = d[n];
    runBiquad (bassCrossover[2], x, count);
    runBiquad (bassCrossover[3], x, count);
    for (int n = 0; n < count; ++n)
        drumLine.write (x[n]);
    runBiquad (bassCrossover[0], d, count);
    runBiquad (bassCrossover[1], d, count);
    for (int n = 0; n < count; ++n)
        bassLine.write (d[n]);

    for (int n = 0; n < count; ++n)
    {
        advanceRotor (horn, hornTargetSpeed);
        advanceRotor (drum, drumTargetSpeed);
        s.sp[n] = static_cast<float> (horn.sine);
        s.cp[n] = static_cast<float> (horn.cosine);
        s.sq[n] = static_cast<float> (drum.sine);
        s.cq[n] = static_cast<float> (drum.cosine);
    }

    // The microphones work four samples at a time; a slice's last lanes past its end repeat its
    // last sample and are not heard.
    const int count4 = (count + 3) & ~3;
    for (int n = count; n < count4; ++n)
        for (float* a : { s.hornD, s.drumE, s.hornSinA, s.hornCosA, s.drumSinA, s.drumCosA, s.sp, s.cp, s.sq, s.cq,
                          s.hornLevel, s.drumLevel })
            a[n] = a[count - 1];

    // Where each line's write index stood just after sample n was written.
    const Int4 lane = { 1, 2, 3, 4 };
    const int hornMask = hornLine.getMask(), drumMask = drumLine.getMask(), bassMask = bassLine.getMask();
    const float* const hornData = hornLine.data();
    const float* const drumData = drumLine.data();
    const float* const bassData = bassLine.data();

    for (int n = 0; n < count4; n += 4)
    {
        // Subtracting the closest possible distance takes the common travel time out, so moving
        // the microphone back does not add latency.
        store4 (s.hornNearest + n, load4 (s.hornD + n) - hornRadius);
        store4 (s.drumNearest + n, load4 (s.drumE + n) - drumRadius);
        const Int4 at = (bassFirst + n + lane) & bassMask;
        // Both microphones share this bass, so it is computed once, ahead of their loop; its level
        // follows the drum's angle and not the microphone's.
        store4 (s.bass + n, readCubic4 (bassData, bassMask, splat (bassDelay), at) * lookup4 (bassGain.table, load4 (s.cq + n)));
    }

    for (int m = 0; m < 2; ++m)
    {
        // The microphones mirror each other: the first sits on the negative x side, the second on
        // the positive.
        const float side = m == 0 ? -1.0f : 1.0f;
        float* const direct = s.direct;
        float* const reflections = s.reflections;

        // Horn: two bells, then three image bells of bell 0 in the walls.
        for (int n = 0; n < count4; n += 4)
        {
            const Float4 hornD = load4 (s.hornD + n);
            store4 (s.mx + n, side * hornD * load4 (s.hornSinA + n));
            store4 (s.my + n, hornD * load4 (s.hornCosA + n));
            store4 (direct + n, splat (0.0f));
            store4 (reflections + n, splat (0.0f));
        }
        for (int b = 0; b < 2; ++b)
        {
            // The second bell points the opposite way and is quieter, so a turn does not sound
            // like two equal pulses.
            const float sign = b == 0 ? 1.0f : -1.0f;
            const float weight = b == 0 ? 1.0f : 0.7f;
            for (int n = 0; n < count4; n += 4)
            {
                const Float4 fx = sign * load4 (s.sp + n), fy = sign * load4 (s.cp + n);
                const Float4 dx = load4 (s.mx + n) - hornRadius * fx, dy = load4 (s.my + n) - hornRadius * fy;
                const Float4 o = distance4 (dx, dy);
                // The dot product of the bell's direction and the path to the microphone, divided
                // by the path's length, is 1 when the bell points straight at it and -1 when it
                // points away.
                const Float4 cosine = (fx * dx + fy * dy) / o;
                const Float4 delay = (o - load4 (s.hornNearest + n)) * spm + 4.0f;
                const Int4 at = (hornFirst + n + lane) & hornMask;
                store4 (s.taps + n, readCubic4 (hornData, hornMask, delay, at));
                store4 (s.coefficient + n, lookup4 (hornLowPassCoefficient.table, cosine));
                // Level falls with distance relative to the microphone's own: at 0.45 m, a bell
                // 0.3 m away gets 1.5, and the rear bell at 0.6 m gets 0.75 * 0.7 = 0.525, before
                // directivity.
                store4 (s.gain + n, weight * load4 (s.hornD + n) / o * lookup4 (hornGain.table, cosine));
            }
            // Each output needs the one before it, so this filter runs sample by sample. It stops
            // at count, which keeps the repeated lanes out of the state.
            float state = bellLowPass[m][b];
            for (int n = 0; n < count; ++n)
            {
                state += (s.taps[n] - state) * s.coefficient[n];
                direct[n] += s.gain[n] * state;
            }
            bellLowPass[m][b] = state;
        }
        // Each image is bell 0 mirrored in a wall: x = -0.5, x = 0.5 and y = -0.45. Mirroring
        // sends x to -1 - x, for instance, and turns the facing direction the same way, so the
        // directivity lookup stays right.
        for (int img = 0; img < 3; ++img)
        {
            const float weight = img == 2 ? 0.5f : 0.6f;
            for (int n = 0; n < count4; n += 4)
            {
                const Float4 sp = load4 (s.sp + n), cp = load4 (s.cp + n);
                Float4 ix, iy, fx, fy;
                if (img == 0)
                {
                    ix = -hornRadius * sp - 1.0f;
                    iy = hornRadius * cp;
                    fx = -sp;
                    fy = cp;
                }
                else if (img == 1)
                {
                    ix = 1.0f - hornRadius * sp;
                    iy = hornRadius * cp;
                    fx = -sp;
                    fy = cp;
                }
                else
                {
                    ix = hornRadius * sp;
                    iy = -hornRadius * cp - 0.9f;
                    fx = sp;
                    fy = -cp;
                }
                const Float4 hornD = load4 (s.hornD + n);
                const Float4 dx = load4 (s.mx + n) - ix, dy = load4 (s.my + n) - iy;
                const Float4 dist = distance4 (dx, dy);
                const Float4 cosine = (fx * dx + fy * dy) / dist;
                const Float4 delay = (dist - load4 (s.hornNearest + n)) * spm + 4.0f;
                const Float4 ratio = hornD / dist;
                // An image can come nearer than the microphone distance; the cap stops a
                // reflection from being boosted for that.
                const Float4 attenuation = _mm_min_ps (ratio, splat (1.0f));
                const Int4 at = (hornFirst + n + lane) & hornMask;
                store4 (reflections + n, load4 (reflections + n)
                                             + readCubic4 (hornData, hornMask, delay, at) * attenuation * lookup4 (hornGain.table, cosine) * weight);
            }
        }
        {
            // The three reflections are summed first, so one low-pass per microphone serves them
            // all.
            OnePole lowPass = reflectionLowPass[m];
            for (int n = 0; n < count; ++n)
                s.hornSignal[n] = direct[n] + lowPass.process (reflections[n]);
            // The drum loop below loads whole groups of four, so the lanes past the slice need a
            // defined value.
            for (int n = count; n < count4; ++n)
                s.hornSignal[n] = 0.0f;
            reflectionLowPass[m] = lowPass;
        }

        // Drum: one opening, the undelayed bass and one floor reflection.
        float* const microphone = s.microphone[m];
        for (int n = 0; n < count4; n += 4)
        {
            const Float4 sq = load4 (s.sq + n), cq = load4 (s.cq + n), drumE = load4 (s.drumE + n);
            const Float4 drumNearest = load4 (s.drumNearest + n);
            const Float4 ex = side * drumE * load4 (s.drumSinA + n), ey = drumE * load4 (s.drumCosA + n);
            const Float4 dx = ex - drumRadius * sq, dy = ey - drumRadius * cq;
            const Float4 dist = distance4 (dx, dy);
            const Float4 cosine = (sq * dx + cq * dy) / dist;
            const Float4 delay = (dist - drumNearest) * spm + 4.0f;
            // The square root makes the drum's level change with distance more gently than the
            // horn's: a ratio of 0.81 gives 0.9.
            const Float4 attenuation = sqrt4 (drumE / dist);
            // The floor image mirrors the drum at y = -0.25, so its y is -0.5 minus the real one
            // and the cosine below uses the reversed y direction.
            const Float4 rx = ex - drumRadius * sq, ry = ey - (-0.5f - drumRadius * cq);
            const Float4 u = distance4 (rx, ry);
            const Float4 floorCosine = (sq * rx - cq * ry) / u;
            const Float4 floorDelay = (u - drumNearest) * spm + 4.0f;
            const Int4 at = (drumFirst + n + lane) & drumMask;
            const Float4 drumDirect = readCubic4 (drumData, drumMask, delay, at) * attenuation * lookup4 (drumGain.table, cosine);
            const Float4 drumReflection = readCubic4 (drumData, drumMask, floorDelay, at) * lookup4 (drumGain.table, floorCosine)
                                          * 0.25f * drumE / u;
            store4 (microphone + n, 1.25f * load4 (s.drumLevel + n) * (drumDirect + load4 (s.bass + n) + drumReflection)
                                        + 1.1f * load4 (s.hornLevel + n) * load4 (s.hornSignal + n));
        }
    }

    // The room hears every sample of the slice while its amount stays up or its tail outlasts the
    // slice; it then runs the slice as one block. Otherwise it starts or stops inside the slice
    // and goes sample by sample.
    bool roomThroughout = roomTail >= count;
    if (! roomThroughout)
    {
        roomThroughout = true;
        for (int n = 0; n < count; ++n)
            roomThroughout = roomThroughout && s.roomAmount[n] > 1.0e-5f;
    }
    // The room keeps running for two seconds after its amount falls away, so its state rings out
    // instead of being frozen and heard later.
    const int roomTailStart = static_cast<int> (2.0 * sampleRate);
    if (roomThroughout)
    {
        // The microphones have finished with these three arrays, so they serve as room buffers
        // here.
        float* const input = s.taps;
        float* const roomLeft = s.coefficient;
        float* const roomRight = s.gain;
        for (int n = 0; n < count; ++n)
            input[n] = 0.5f * (s.microphone[0][n] + s.microphone[1][n]);
        room.processBlock (input, roomLeft, roomRight, count);
        for (int n = 0; n < count; ++n)
        {
            const float roomAmount = s.roomAmount[n];
            // The direct sound gives way as the room comes up: at the highest amount of 0.7 it
            // keeps 0.51 of its level.
            s.microphone[0][n] = roomAmount * roomLeft[n] + (1.0f - 0.7f * roomAmount) * s.microphone[0][n];
            s.microphone[1][n] = roomAmount * roomRight[n] + (1.0f - 0.7f * roomAmount) * s.microphone[1][n];
        }
        // Replays the countdown sample by sample, so the tail ends as it would on the other path.
        for (int n = 0; n < count; ++n)
            roomTail = s.roomAmount[n] > 1.0e-5f ? roomTailStart : roomTail - 1;
    }
    else
    {
        for (int n = 0; n < count; ++n)
        {
            const float roomAmount = s.roomAmount[n];
            // With no amount and no tail the room is skipped and the microphone signals pass
            // unchanged.
            if (roomAmount > 1.0e-5f || roomTail > 0)
            {
                const auto r = room.process (0.5f * (s.microphone[0][n] + s.microphone[1][n]));
                s.microphone[0][n] = roomAmount * r.left + (1.0f - 0.7f * roomAmount) * s.microphone[0][n];
                s.microphone[1][n] = roomAmount * r.right + (1.0f - 0.7f * roomAmount) * s.microphone[1][n];
                roomTail = roomAmount > 1.0e-5f ? roomTailStart : roomTail - 1;
            }
        }
    }

    for (int n = 0; n < count; ++n)
    {
        const float micL = s.microphone[0][n], micR = s.microphone[1][n];
        // Sine and cosine of a quarter turn give an equal-power blend: 0 is all dry, 1 all wet,
        // and 0.5 gives each side 0.707 before the wet scaling.
        const float mixAngle = s.mix[n] * 1.5707964f;
        if (mixAngle != cachedMixAngle)
        {
            cachedMixAngle = mixAngle;
            mixCos = std::cos (mixAngle);
            mixSin = std::sin (mixAngle);
        }
        const float g = s.outputGain[n];
        const float dryGain = mixCos * g, wetGain = 0.56f * mixSin * g;
        const float outL = dryGain * s.dryL[n] + wetGain * micL;
        const float outR = dryGain * s.dryR[n] + wetGain * micR;
        outLeft[n] = outL;
        if (outRight != nullptr)
            outRight[n] = outR;
        else
            outLeft[n] = 0.5f * (outL + outR);
    }
}

} // namespace krvn::dsp
