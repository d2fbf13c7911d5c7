#include "plugins/korvalen/engine/RotorCabinet.h"

#include "plugins/korvalen/engine/FilterDesign.h"

#include <algorithm>
#include <cmath>

namespace krvn::dsp
{
namespace
{
constexpr double pi = 3.141592653589793;
constexpr float hornRadius = 0.15f;
constexpr float drumRadius = 0.23f;

float distanceOf (float dx, float dy) noexcept { return std::sqrt (dx * dx + dy * dy); }
} // namespace

float RotorCabinet::Directivity::at (float cosine) const noexcept
{
    const float x = (std::clamp (cosine, -1.0f, 1.0f) + 1.0f) * 0.5f * 256.0f;
    const int i = std::min (static_cast<int> (x), 255);
    const float f = x - static_cast<float> (i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

float RotorCabinet::speedForMode (int mode, float slow, float fast) noexcept
{
    return mode == 1 ? 0.0f : (mode == 2 ? fast : slow);
}

void RotorCabinet::prepare (double fs)
{
    sampleRate = fs;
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

    for (int g = 0; g < numGlides; ++g)
        glides[g].coefficient = static_cast<float> (timeCoefficient (fs, g <= drumMicAngleGlide ? 0.15 : 0.03));
    radiansPerRpmSample = static_cast<float> (2.0 * pi / (60.0 * fs));
    lastDrive = -1.0f;
    for (auto* memo : { &hornUpMemo, &hornDownMemo, &drumUpMemo, &drumDownMemo })
        memo->forget();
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
    roomTail = 0;

    horn.phase = 0.3 * pi;
    drum.phase = 0.7 * pi;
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
    const float hornUp = settings.hornRampTime, hornDown = 1.25f * settings.hornRampTime;
    const float drumUp = settings.drumRampTime, drumDown = 0.4f * settings.drumRampTime;
    horn.upCoefficient = hornUpMemo (hornUp, [&] { return rampCoefficient (hornUp); });
    horn.downCoefficient = hornDownMemo (hornDown, [&] { return rampCoefficient (hornDown); });
    drum.upCoefficient = drumUpMemo (drumUp, [&] { return rampCoefficient (drumUp); });
    drum.downCoefficient = drumDownMemo (drumDown, [&] { return rampCoefficient (drumDown); });

    if (settings.drive != lastDrive)
    {
        const auto curve = TubePreamp::computeCurve (settings.drive);
        glides[preampInputGainGlide].target = curve.inputGain;
        glides[preampOutputGainGlide].target = curve.outputGain;
        glides[preampMakeUpGlide].target = curve.makeUp;
        lastDrive = settings.drive;
    }
    const auto angle = [] (float value) {
        return static_cast<float> (std::pow (static_cast<double> (std::clamp (value, 0.0f, 1.0f)), 0.737) * 80.0 * pi / 180.0);
    };
    glides[hornMicDistanceGlide].target = 0.01f * settings.hornMicDistance + 0.3f;
    glides[drumMicDistanceGlide].target = 0.01f * settings.drumMicDistance + 0.3f;
    glides[hornMicAngleGlide].target = hornAngleMemo (settings.hornMicAngle, [&] { return angle (settings.hornMicAngle); });
    glides[drumMicAngleGlide].target = drumAngleMemo (settings.drumMicAngle, [&] { return angle (settings.drumMicAngle); });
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
    const double sine = rotor.sine * c + rotor.cosine * s;
    rotor.cosine = rotor.cosine * c - rotor.sine * s;
    rotor.sine = sine;

    if (rotor.phase >= 2.0 * pi)
        rotor.phase -= 2.0 * pi;
    else if (rotor.phase < 0.0)
        rotor.phase += 2.0 * pi;
}

void RotorCabinet::anchorRotor (Rotor& rotor) noexcept
{
    rotor.sine = std::sin (rotor.phase);
    rotor.cosine = std::cos (rotor.phase);
}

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
    const float bassDelay = drumRadius * spm + 4.0f;
    anchorRotor (horn);
    anchorRotor (drum);
    room.anchorModulation();

    Slice s;
    const int hornFirst = hornLine.getWriteIndex(), drumFirst = drumLine.getWriteIndex(), bassFirst = bassLine.getWriteIndex();

    // The signal path and everything that moves per sample, in order. The lines take the whole
    // slice first; the microphones then read each sample's view of them by its write position.
    for (int n = 0; n < count; ++n)
    {
        for (auto& g : glides)
            g.current += (g.target - g.current) * g.coefficient;

        dryRing[0][dryIndex] = left[n];
        dryRing[1][dryIndex] = right[n];
        s.dryL[n] = dryRing[0][(dryIndex - 4) & 63];
        s.dryR[n] = dryRing[1][(dryIndex - 4) & 63];
        dryIndex = (dryIndex + 1) & 63;

        float x = 0.5f * (left[n] + right[n]);
        x = emphasisBoost.process (x);
        x = preamp.process (x, glides[preampInputGainGlide].current, glides[preampOutputGainGlide].current)
            * glides[preampMakeUpGlide].current;
        x = dcTracker.highPass (x);
        x = emphasisCut.process (x);
        for (auto& bq : voicing)
            x = bq.process (x);
        x *= 0.708f;

        float h = crossover[3].process (crossover[2].process (x));
        float d = crossover[1].process (crossover[0].process (x));
        for (auto& bq : hornChain)
            h = bq.process (h);
        const float hornSquare = h * h;
        hornLine.write (h + 0.15f * (hornSquare - hornPower.process (hornSquare)));
        for (auto& bq : drumChain)
            d = bq.process (d);
        drumLine.write (bassCrossover[3].process (bassCrossover[2].process (d)));
        bassLine.write (bassCrossover[1].process (bassCrossover[0].process (d)));

        advanceRotor (horn, hornTargetSpeed);
        advanceRotor (drum, drumTargetSpeed);

        const float hornA = glides[hornMicAngleGlide].current, drumA = glides[drumMicAngleGlide].current;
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
        s.sp[n] = static_cast<float> (horn.sine);
        s.cp[n] = static_cast<float> (horn.cosine);
        s.sq[n] = static_cast<float> (drum.sine);
        s.cq[n] = static_cast<float> (drum.cosine);
        s.hornLevel[n] = glides[hornLevelGlide].current;
        s.drumLevel[n] = glides[drumLevelGlide].current;
        s.roomAmount[n] = glides[roomGlide].current;
        s.mix[n] = glides[mixGlide].current;
        s.outputGain[n] = glides[outputGainGlide].current;
    }

    // Where each line's write index stood just after sample n was written.
    const int hornMask = hornLine.getMask(), drumMask = drumLine.getMask(), bassMask = bassLine.getMask();
    const auto hornAfter = [=] (int n) noexcept { return (hornFirst + n + 1) & hornMask; };
    const auto drumAfter = [=] (int n) noexcept { return (drumFirst + n + 1) & drumMask; };
    const auto bassAfter = [=] (int n) noexcept { return (bassFirst + n + 1) & bassMask; };

    for (int n = 0; n < count; ++n)
    {
        s.hornNearest[n] = s.hornD[n] - hornRadius;
        s.drumNearest[n] = s.drumE[n] - drumRadius;
        s.bass[n] = bassLine.readCubicFromNewestAt (bassDelay, bassAfter (n)) * bassGain.at (s.cq[n]);
    }

    for (int m = 0; m < 2; ++m)
    {
        const float side = m == 0 ? -1.0f : 1.0f;
        float* const direct = s.direct;
        float* const reflections = s.reflections;

        // Horn: two bells, then three image bells of bell 0 in the walls.
        for (int n = 0; n < count; ++n)
        {
            s.mx[n] = side * s.hornD[n] * s.hornSinA[n];
            s.my[n] = s.hornD[n] * s.hornCosA[n];
            direct[n] = 0.0f;
            reflections[n] = 0.0f;
        }
        for (int b = 0; b < 2; ++b)
        {
            const float sign = b == 0 ? 1.0f : -1.0f;
            const float weight = b == 0 ? 1.0f : 0.7f;
            for (int n = 0; n < count; ++n)
            {
                const float fx = sign * s.sp[n], fy = sign * s.cp[n];
                const float dx = s.mx[n] - hornRadius * fx, dy = s.my[n] - hornRadius * fy;
                const float o = distanceOf (dx, dy);
                s.distance[n] = o;
                s.cosine[n] = (fx * dx + fy * dy) / o;
                s.delay[n] = (o - s.hornNearest[n]) * spm + 4.0f;
            }
            float& state = bellLowPass[m][b];
            for (int n = 0; n < count; ++n)
            {
                const float v = hornLine.readCubicFromNewestAt (s.delay[n], hornAfter (n));
                const float c = s.cosine[n];
                state += (v - state) * hornLowPassCoefficient.at (c);
                direct[n] += weight * s.hornD[n] / s.distance[n] * hornGain.at (c) * state;
            }
        }
        for (int img = 0; img < 3; ++img)
        {
            for (int n = 0; n < count; ++n)
            {
                const float sp = s.sp[n], cp = s.cp[n];
                float ix, iy, fx, fy;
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
                const float dx = s.mx[n] - ix, dy = s.my[n] - iy;
                const float dist = distanceOf (dx, dy);
                s.distance[n] = dist;
                s.cosine[n] = (fx * dx + fy * dy) / dist;
                s.delay[n] = (dist - s.hornNearest[n]) * spm + 4.0f;
                s.attenuation[n] = std::min (s.hornD[n] / dist, 1.0f);
            }
            const float weight = img == 2 ? 0.5f : 0.6f;
            for (int n = 0; n < count; ++n)
                reflections[n] += hornLine.readCubicFromNewestAt (s.delay[n], hornAfter (n)) * s.attenuation[n]
                                  * hornGain.at (s.cosine[n]) * weight;
        }
        for (int n = 0; n < count; ++n)
            s.hornSignal[n] = direct[n] + reflectionLowPass[m].process (reflections[n]);

        // Drum: one opening, the undelayed bass and one floor reflection.
        for (int n = 0; n < count; ++n)
        {
            const float sq = s.sq[n], cq = s.cq[n], drumE = s.drumE[n];
            const float ex = side * drumE * s.drumSinA[n], ey = drumE * s.drumCosA[n];
            const float dx = ex - drumRadius * sq, dy = ey - drumRadius * cq;
            const float dist = distanceOf (dx, dy);
            s.distance[n] = dist;
            s.cosine[n] = (sq * dx + cq * dy) / dist;
            s.delay[n] = (dist - s.drumNearest[n]) * spm + 4.0f;
            s.attenuation[n] = std::sqrt (drumE / dist);
            const float rx = ex - drumRadius * sq, ry = ey - (-0.5f - drumRadius * cq);
            const float u = distanceOf (rx, ry);
            s.floorDistance[n] = u;
            s.floorCosine[n] = (sq * rx - cq * ry) / u;
            s.floorDelay[n] = (u - s.drumNearest[n]) * spm + 4.0f;
        }
        float* const microphone = s.microphone[m];
        for (int n = 0; n < count; ++n)
        {
            const int at = drumAfter (n);
            const float drumDirect = drumLine.readCubicFromNewestAt (s.delay[n], at) * s.attenuation[n] * drumGain.at (s.cosine[n]);
            const float drumReflection = drumLine.readCubicFromNewestAt (s.floorDelay[n], at) * drumGain.at (s.floorCosine[n])
                                         * 0.25f * s.drumE[n] / s.floorDistance[n];
            microphone[n] = 1.25f * s.drumLevel[n] * (drumDirect + s.bass[n] + drumReflection)
                            + 1.1f * s.hornLevel[n] * s.hornSignal[n];
        }
    }

    for (int n = 0; n < count; ++n)
    {
        float micL = s.microphone[0][n], micR = s.microphone[1][n];
        const float roomAmount = s.roomAmount[n];
        if (roomAmount > 1.0e-5f || roomTail > 0)
        {
            const auto r = room.process (0.5f * (micL + micR));
            micL = roomAmount * r.left + (1.0f - 0.7f * roomAmount) * micL;
            micR = roomAmount * r.right + (1.0f - 0.7f * roomAmount) * micR;
            roomTail = roomAmount > 1.0e-5f ? static_cast<int> (2.0 * sampleRate) : roomTail - 1;
        }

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
