/*
 * Pins down how the Easy controls turn into deck values, first through computeEasyMacro alone and
 * then through a whole processor. The table test compares twelve fields of the returned macro. The
 * EasyMode tests set parameters or a program, switch modes and read back raw parameters, the macro
 * or the deck settings, so they show what a switch writes and which set of values the decks use.
 * Their tolerances follow the step to which a value is rounded.
 */
#include "plugins/wendrick/processor/EasyMacro.h"
#include "plugins/wendrick/processor/WendrickProcessor.h"

#include <gtest/gtest.h>

TEST (EasyMacro, Cases)
{
    struct Case
    {
        const char* name;
        float varispeed, movement, offset;
        EasyTrims trims;
        EasyMacro expected; // fields compared: the ten deck values and the Tape R bases
    };
    // Arguments run through the five left values, the five right ones and the two right bases; a
    // wrong order still compiles, since all are floats. Fields not set here, such as baseDepthMs,
    // keep their defaults and are not compared.
    auto macro = [] (float ld, float lr, float ldp, float lw, float lf, float rd, float rr, float rdp, float rw, float rf,
                     float rbd, float rbr) {
        EasyMacro e;
        e.leftDelayMs = ld, e.leftRateHz = lr, e.leftDepthMs = ldp, e.leftWow = lw, e.leftFlutter = lf;
        e.rightDelayMs = rd, e.rightRateHz = rr, e.rightDepthMs = rdp, e.rightWow = rw, e.rightFlutter = rf;
        e.rightBaseDelayMs = rbd, e.rightBaseRateHz = rbr;
        return e;
    };
    EasyTrims shortRight;
    // With varispeed at 5 ms the trimmed delay would be 5 - 120 = -115 ms, so the table expects 0
    // for the right delay, while the base stays at 5 because it leaves the trim out.
    shortRight.rightDelayTrim = -120.0f;
    EasyTrims wowUp;
    wowUp.wowTrim = 12.34f;
    wowUp.rightWowTrim = 200.0f;

    // At full offset the expected right delay is 1.4 times the left, 56 against 40 ms, and the
    // right rate 1.6 times, 0.32 against 0.2 Hz.
    const Case cases[] = {
        { "still tapes", 18.0f, 0.0f, 0.0f, {}, macro (18, 0.2f, 0, 0, 0, 18, 0.2f, 0, 0, 0, 18, 0.2f) },
        { "full movement limits depth to 20 ms", 20.0f, 100.0f, 0.0f, {}, macro (20, 1.5f, 20, 50, 35, 20, 1.5f, 20, 50, 35, 20, 1.5f) },
        { "full offset at 40 ms", 40.0f, 0.0f, 100.0f, {}, macro (40, 0.2f, 0, 0, 0, 56, 0.32f, 0, 0, 0, 56, 0.32f) },
        { "right delay trim never below 0", 5.0f, 0.0f, 0.0f, shortRight, macro (5, 0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 5, 0.2f) },
        { "wow rounded to 0.1 and limited to 100", 18.0f, 0.0f, 0.0f, wowUp, macro (18, 0.2f, 0, 12.3f, 0, 18, 0.2f, 0, 100, 0, 18, 0.2f) },
        { "varispeed limited to 40", 55.0f, 0.0f, 0.0f, {}, macro (40, 0.2f, 0, 0, 0, 40, 0.2f, 0, 0, 0, 40, 0.2f) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto e = computeEasyMacro (c.varispeed, c.movement, c.offset, c.trims);
        const auto& x = c.expected;
        EXPECT_NEAR (e.leftDelayMs, x.leftDelayMs, 1.0e-4f);
        EXPECT_NEAR (e.leftRateHz, x.leftRateHz, 1.0e-4f);
        EXPECT_NEAR (e.leftDepthMs, x.leftDepthMs, 1.0e-4f);
        EXPECT_NEAR (e.leftWow, x.leftWow, 1.0e-4f);
        EXPECT_NEAR (e.leftFlutter, x.leftFlutter, 1.0e-4f);
        EXPECT_NEAR (e.rightDelayMs, x.rightDelayMs, 1.0e-4f);
        EXPECT_NEAR (e.rightRateHz, x.rightRateHz, 1.0e-4f);
        EXPECT_NEAR (e.rightDepthMs, x.rightDepthMs, 1.0e-4f);
        EXPECT_NEAR (e.rightWow, x.rightWow, 1.0e-4f);
        EXPECT_NEAR (e.rightFlutter, x.rightFlutter, 1.0e-4f);
        EXPECT_NEAR (e.rightBaseDelayMs, x.rightBaseDelayMs, 1.0e-4f);
        EXPECT_NEAR (e.rightBaseRateHz, x.rightBaseRateHz, 1.0e-4f);
    }
    EXPECT_NEAR (computeEasyMacro (20.0f, 100.0f, 0.0f, {}).baseDepthMs, 20.0f, 1.0e-6f);
    EXPECT_NEAR (movementToDepth (1.0f, 20.0f), 20.0f, 1.0e-6f); // 18.5 + 1.75 limited
}

namespace
{
const char* const tapeModulationIds[] = { "l_delay", "l_rate", "l_depth", "l_wow", "l_flutter",
                                          "r_delay", "r_rate", "r_depth", "r_wow", "r_flutter" };

float valueOf (WendrickProcessor& p, const char* id)
{
    // JUCE returns a null pointer for an unknown id, so the id must exist.
    return p.parameters.getRawParameterValue (id)->load();
}

// The first two callbacks are pure virtual in JUCE and need a body; the count goes up when a
// gesture begins, so a begin and end pair counts once.
struct GestureCounter : juce::AudioProcessorListener
{
    int gestures = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
};
} // namespace

TEST (EasyMode, ProToEasyToProRestoresTheTapesWithinRoundingSteps)
{
    WendrickProcessor p;
    p.setCurrentProgram (9); // "Pro: Psychedelic Split": Tape L at 45 ms comes back as 40 ms
    std::map<juce::String, float> before;
    for (auto* id : tapeModulationIds)
        before[id] = valueOf (p, id);

    p.switchToEasyMode();
    EXPECT_LT (valueOf (p, "mode"), 0.5f);
    p.switchToProMode();
    EXPECT_GT (valueOf (p, "mode"), 0.5f);

    EXPECT_NEAR (valueOf (p, "l_delay"), 40.0f, 1.0e-3f);
    // Rounding to a step of 0.1 moves a value by at most 0.05, which 0.051 just allows. l_delay is
    // left out because Easy limits its 45 ms to 40 and the lost 5 ms cannot come back.
    for (auto* id : tapeModulationIds)
    {
        if (juce::String (id) == "l_delay")
            continue;
        // Wow and flutter step by 0.1 %, Tape R's delay by 0.01 ms, rate and depth by 0.001.
        EXPECT_NEAR (valueOf (p, id), before[id], 0.051f) << id;
    }
}

TEST (EasyMode, EasyToProToEasyKeepsTheSound)
{
    WendrickProcessor p; // "Wide ADT", Easy
    // Nonzero trims make the round trip recover them too, not just the three main controls.
    p.setParameterValue ("rate_trim", 0.1f);
    p.setParameterValue ("r_delay_trim", 3.0f);
    p.setParameterValue ("r_wow_trim", -5.0f);
    const auto before = p.getEasyMacro();
    p.switchToProMode();
    p.switchToEasyMode();
    const auto after = p.getEasyMacro();
    EXPECT_NEAR (after.leftDelayMs, before.leftDelayMs, 1.0e-3f);
    EXPECT_NEAR (after.leftRateHz, before.leftRateHz, 1.5e-3f);
    EXPECT_NEAR (after.leftDepthMs, before.leftDepthMs, 1.5e-3f);
    EXPECT_NEAR (after.leftWow, before.leftWow, 0.051f);
    EXPECT_NEAR (after.rightDelayMs, before.rightDelayMs, 0.011f);
    EXPECT_NEAR (after.rightRateHz, before.rightRateHz, 1.5e-3f);
    EXPECT_NEAR (after.rightWow, before.rightWow, 0.051f);
    EXPECT_NEAR (after.rightFlutter, before.rightFlutter, 0.051f);
}

TEST (EasyMode, SwitchIntoTheCurrentModeChangesNothing)
{
    WendrickProcessor p;
    GestureCounter counter;
    p.addListener (&counter);
    p.switchToEasyMode(); // already Easy
    p.setCurrentProgram (7);
    p.switchToProMode(); // already Pro
    EXPECT_EQ (counter.gestures, 0);
    p.switchToEasyMode();
    EXPECT_EQ (counter.gestures, 11);
    // The counter is destroyed before p, so it has to leave the listener list first.
    p.removeListener (&counter);
}

TEST (EasyMode, TapesFollowTheMacroOnlyInEasyMode)
{
    WendrickProcessor p;
    p.setParameterValue ("l_delay", 70.0f);
    p.setParameterValue ("l_drive", 50.0f);
    p.setParameterValue ("varispeed", 30.0f);
    auto easy = p.getTapeDeckSettings (p.tapeLParams);
    EXPECT_NEAR (easy.delayMs, 30.0f, 1.0e-4f);
    EXPECT_NEAR (easy.drive, 0.5f, 1.0e-6f);
    EXPECT_NEAR (p.getTapeDeckSettings (p.tapeRParams).delayMs, p.getEasyMacro().rightDelayMs, 1.0e-6f);

    // Setting the parameter directly, unlike switchToProMode, does not copy the macro into the
    // tapes, so the 70 ms stored earlier comes into use.
    p.setParameterValue ("mode", 1.0f);
    EXPECT_NEAR (p.getTapeDeckSettings (p.tapeLParams).delayMs, 70.0f, 1.0e-4f);
}
