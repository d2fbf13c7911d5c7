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

    const int lineLength = std::max (64, static_cast<int> (0.012 * fs) + 16);
    hornLine.setMinimumLength (lineLength);
    drumLine.setMinimumLength (lineLength);
    bassLine.setMinimumLength (lineLength);
    room.prepare (fs);

    for (int g = 0; g < numGlides; ++g)
        glides[g].coefficient = static_cast<float> (timeCoefficient (fs, g <= drumMicAngleGlide ? 0.15 : 0.03));
    radiansPerRpmSample = static_cast<float> (2.0 * pi / (60.0 * fs));
    lastDrive = -1.0f;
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
    horn.upCoefficient = rampCoefficient (settings.hornRampTime);
    horn.downCoefficient = rampCoefficient (1.25f * settings.hornRampTime);
    drum.upCoefficient = rampCoefficient (settings.drumRampTime);
    drum.downCoefficient = rampCoefficient (0.4f * settings.drumRampTime);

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
    glides[hornMicAngleGlide].target = angle (settings.hornMicAngle);
    glides[drumMicAngleGlide].target = angle (settings.drumMicAngle);
    glides[hornLevelGlide].target = settings.hornOff ? 0.0f : std::min (1.0f - settings.balance, 1.0f);
    glides[drumLevelGlide].target = settings.drumOff ? 0.0f : std::min (1.0f + settings.balance, 1.0f);
    glides[mixGlide].target = std::clamp (settings.mix, 0.0f, 1.0f);
    glides[outputGainGlide].target = static_cast<float> (std::pow (10.0, settings.outputGainDb / 20.0));
    const float roomValue = std::clamp (settings.room, 0.0f, 1.0f);
    glides[roomGlide].target = 0.7f * roomValue;
    room.setDecay (0.22f + 0.2f * roomValue);
}

void RotorCabinet::advanceRotor (Rotor& rotor, float target) noexcept
{
    const bool rampingUp = target * rotor.speed >= 0.0f && std::abs (target) > std::abs (rotor.speed);
    rotor.speed += (target - rotor.speed) * (rampingUp ? rotor.upCoefficient : rotor.downCoefficient);
    const auto step = static_cast<double> (rotor.speed * radiansPerRpmSample);
    rotor.phase += step;

    // Turn sin and cos of the phase by the step. Steps stay far below 0.01 rad, where the series
    // below is exact to double rounding; over a sub-block the turned values stay within a few
    // units of 1e-16 of sin and cos of the phase itself.
    double s, c;
    if (std::abs (step) < 0.01)
    {
        const double a2 = step * step;
        s = step * (1.0 - a2 / 6.0 * (1.0 - a2 / 20.0 * (1.0 - a2 / 42.0)));
        c = 1.0 - a2 / 2.0 * (1.0 - a2 / 12.0 * (1.0 - a2 / 30.0 * (1.0 - a2 / 56.0)));
    }
    else
    {
        s = std::sin (step);
        c = std::cos (step);
    }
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
    const float hornTargetSpeed = settings.hornDirection * speedForMode (settings.speedMode, settings.hornSlowSpeed, settings.hornFastSpeed);
    const float drumTargetSpeed = settings.drumDirection * speedForMode (settings.speedMode, settings.drumSlowSpeed, settings.drumFastSpeed);
    const float spm = samplesPerMetre;
    const float bassDelay = drumRadius * spm + 4.0f;
    anchorRotor (horn);
    anchorRotor (drum);

    for (int n = 0; n < count; ++n)
    {
        for (auto& g : glides)
            g.current += (g.target - g.current) * g.coefficient;

        dryRing[0][dryIndex] = left[n];
        dryRing[1][dryIndex] = right[n];
        const float dryL = dryRing[0][(dryIndex - 4) & 63];
        const float dryR = dryRing[1][(dryIndex - 4) & 63];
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

        const float hornD = glides[hornMicDistanceGlide].current, hornA = glides[hornMicAngleGlide].current;
        const float drumE = glides[drumMicDistanceGlide].current, drumA = glides[drumMicAngleGlide].current;
        const float hornNearest = hornD - hornRadius, drumNearest = drumE - drumRadius;
        const auto sp = static_cast<float> (horn.sine), cp = static_cast<float> (horn.cosine);
        const auto sq = static_cast<float> (drum.sine), cq = static_cast<float> (drum.cosine);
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
        const float bass = bassLine.readCubicFromNewest (bassDelay) * bassGain.at (cq);

        float microphone[2];
        for (int m = 0; m < 2; ++m)
        {
            const float side = m == 0 ? -1.0f : 1.0f;

            // Horn: two bells, then three image bells of bell 0 in the walls.
            const float mx = side * hornD * hornSinA, my = hornD * hornCosA;
            float direct = 0.0f;
            for (int b = 0; b < 2; ++b)
            {
                const float sign = b == 0 ? 1.0f : -1.0f;
                const float fx = sign * sp, fy = sign * cp;
                const float dx = mx - hornRadius * fx, dy = my - hornRadius * fy;
                const float o = distanceOf (dx, dy);
                const float c = (fx * dx + fy * dy) / o;
                const float v = hornLine.readCubicFromNewest ((o - hornNearest) * spm + 4.0f);
                float& state = bellLowPass[m][b];
                state += (v - state) * hornLowPassCoefficient.at (c);
                direct += (b == 0 ? 1.0f : 0.7f) * hornD / o * hornGain.at (c) * state;
            }
            struct Image
            {
                float x, y, fx, fy, weight;
            };
            const Image images[3] = { { -hornRadius * sp - 1.0f, hornRadius * cp, -sp, cp, 0.6f },
                                      { 1.0f - hornRadius * sp, hornRadius * cp, -sp, cp, 0.6f },
                                      { hornRadius * sp, -hornRadius * cp - 0.9f, sp, -cp, 0.5f } };
            float reflections = 0.0f;
            for (const auto& img : images)
            {
                const float dx = mx - img.x, dy = my - img.y;
                const float dist = distanceOf (dx, dy);
                const float c = (img.fx * dx + img.fy * dy) / dist;
                reflections += hornLine.readCubicFromNewest ((dist - hornNearest) * spm + 4.0f) * std::min (hornD / dist, 1.0f)
                               * hornGain.at (c) * img.weight;
            }
            const float hornSignal = direct + reflectionLowPass[m].process (reflections);

            // Drum: one opening, the undelayed bass and one floor reflection.
            const float ex = side * drumE * drumSinA, ey = drumE * drumCosA;
            const float dx = ex - drumRadius * sq, dy = ey - drumRadius * cq;
            const float dist = distanceOf (dx, dy);
            const float c = (sq * dx + cq * dy) / dist;
            const float drumDirect = drumLine.readCubicFromNewest ((dist - drumNearest) * spm + 4.0f) * std::sqrt (drumE / dist)
                                     * drumGain.at (c);
            const float rx = ex - drumRadius * sq, ry = ey - (-0.5f - drumRadius * cq);
            const float u = distanceOf (rx, ry);
            const float rc = (sq * rx - cq * ry) / u;
            const float drumReflection = drumLine.readCubicFromNewest ((u - drumNearest) * spm + 4.0f) * drumGain.at (rc) * 0.25f
                                         * drumE / u;

            microphone[m] = 1.25f * glides[drumLevelGlide].current * (drumDirect + bass + drumReflection)
                            + 1.1f * glides[hornLevelGlide].current * hornSignal;
        }

        const float roomAmount = glides[roomGlide].current;
        if (roomAmount > 1.0e-5f || roomTail > 0)
        {
            const auto r = room.process (0.5f * (microphone[0] + microphone[1]));
            microphone[0] = roomAmount * r.left + (1.0f - 0.7f * roomAmount) * microphone[0];
            microphone[1] = roomAmount * r.right + (1.0f - 0.7f * roomAmount) * microphone[1];
            roomTail = roomAmount > 1.0e-5f ? static_cast<int> (2.0 * sampleRate) : roomTail - 1;
        }

        const float mixAngle = glides[mixGlide].current * 1.5707964f;
        if (mixAngle != cachedMixAngle)
        {
            cachedMixAngle = mixAngle;
            mixCos = std::cos (mixAngle);
            mixSin = std::sin (mixAngle);
        }
        const float g = glides[outputGainGlide].current;
        const float dryGain = mixCos * g, wetGain = 0.56f * mixSin * g;
        const float outL = dryGain * dryL + wetGain * microphone[0];
        const float outR = dryGain * dryR + wetGain * microphone[1];
        outLeft[n] = outL;
        if (outRight != nullptr)
            outRight[n] = outR;
        else
            outLeft[n] = 0.5f * (outL + outR);
    }
}

} // namespace krvn::dsp
