/*
 * Checks how parameter values become text and how typed values become legal ones. The first test
 * calls the formatters directly; the other two go through a processor's parameters, which use
 * normalised values from 0 to 1, so plain values are converted on the way in or out.
 */
#include "plugins/wendrick/processor/ValueTexts.h"
#include "plugins/wendrick/processor/WendrickProcessor.h"

#include <gtest/gtest.h>

TEST (WendrickValueTexts, Table)
{
    struct Case
    {
        const char* name;
        juce::String (*toText) (float);
        float value;
        const char* text;
    };
    // The close pairs mark the switching points. The number of decimals is chosen before rounding:
    // 9.996 is below 10 and keeps two, giving "10.00 ms", while 10 itself gives "10.0 ms". Pan is
    // rounded first, so 0.4 becomes the centre and -0.6 becomes L1.
    const Case cases[] = {
        { "percent", percentToText, 40.0f, "40 %" },
        { "percent rounds", percentToText, 39.6f, "40 %" },
        { "level -60", decibelsToText, -60.0f, "-inf" },
        { "level -59.9", decibelsToText, -59.9f, "-inf" },
        { "level -59.8", decibelsToText, -59.8f, "-59.8 dB" },
        { "level -12", decibelsToText, -12.0f, "-12.0 dB" },
        { "level 0", decibelsToText, 0.0f, "0.0 dB" },
        { "delay 3.5", millisecondsToText, 3.5f, "3.50 ms" },
        { "delay 9.996 keeps two decimals", millisecondsToText, 9.996f, "10.00 ms" },
        { "delay 10", millisecondsToText, 10.0f, "10.0 ms" },
        { "delay 18", millisecondsToText, 18.0f, "18.0 ms" },
        { "rate 0.8", rateToText, 0.8f, "0.80 Hz" },
        { "rate 0.999 keeps two decimals", rateToText, 0.999f, "1.00 Hz" },
        { "rate 1", rateToText, 1.0f, "1.0 Hz" },
        { "rate 1.5", rateToText, 1.5f, "1.5 Hz" },
        { "frequency 100", frequencyToText, 100.0f, "100 Hz" },
        { "frequency 600", frequencyToText, 600.0f, "600 Hz" },
        { "frequency 2000", frequencyToText, 2000.0f, "2.00 kHz" },
        { "frequency 20000", frequencyToText, 20000.0f, "20.0 kHz" },
        { "pan 0.4", panToText, 0.4f, "C" },
        { "pan -0.6", panToText, -0.6f, "L1" },
        { "pan -100", panToText, -100.0f, "L100" },
        { "pan 35", panToText, 35.0f, "R35" },
        { "pan 100", panToText, 100.0f, "R100" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.toText (c.value), juce::String (c.text)) << c.name;
}

TEST (WendrickParameters, HostSeesFortyFourInOrderWithNamesAndTexts)
{
    WendrickProcessor processor;
    const auto& params = processor.getParameters();
    // Stops the test on a wrong count, because the checks below index up to 43.
    ASSERT_EQ (params.size(), 44);

    const auto nameAt = [&params] (int i) { return params[i]->getName (100); };
    EXPECT_EQ (nameAt (0), "L Delay");
    EXPECT_EQ (nameAt (12), "L Osc Shape");
    EXPECT_EQ (nameAt (13), "Signal Drive");
    EXPECT_EQ (nameAt (17), "R Delay");
    EXPECT_EQ (nameAt (30), "Mode");
    EXPECT_EQ (nameAt (43), "Output");

    // Texts go through each parameter's own attributes.
    auto* level = processor.parameters.getParameter ("l_level");
    // getText expects a normalised value, hence the conversion of -60 dB first.
    EXPECT_EQ (level->getText (level->convertTo0to1 (-60.0f), 0), "-inf");
    auto* output = processor.parameters.getParameter ("output");
    // Normalised 0 is the bottom of the range, which makes -24 dB the lowest output level.
    EXPECT_EQ (output->getText (0.0f, 0), "-24.0 dB");
    EXPECT_EQ (output->getLabel(), "dB");
    auto* pan = processor.parameters.getParameter ("r_pan");
    EXPECT_EQ (pan->getText (pan->getDefaultValue(), 0), "R100");
    // getValueForText returns a normalised value, so it is converted back before comparing it with
    // -50.
    EXPECT_FLOAT_EQ (pan->convertFrom0to1 (pan->getValueForText ("-50")), -50.0f);
}

TEST (WendrickParameters, RangesSkewsAndSnapping)
{
    WendrickProcessor processor;
    struct Case
    {
        const char* id;
        float skew;
        float typed, snapped;
    };
    // A skew below 1 gives the low end more of the control's travel, and one above 1, as for
    // s_level, gives more to the top. The delay trim has skew 1 and no visible step: 3.3333 stays
    // as typed, while 18.004 ms snaps to 18.
    const Case cases[] = {
        { "l_delay", 0.38685f, 18.004f, 18.0f },       { "r_rate", 0.43068f, 0.8004f, 0.8f },
        { "l_depth", 0.36537f, 1.0004f, 1.0f },        { "r_lowcut", 0.34990f, 60.4f, 60.0f },
        { "l_highcut", 0.63093f, 12004.0f, 12000.0f }, { "s_level", 2.17660f, -3.04f, -3.0f },
        { "varispeed", 0.57572f, 18.004f, 18.0f },     { "r_delay_trim", 1.0f, 3.3333f, 3.3333f },
    };
    for (const auto& c : cases)
    {
        auto* parameter = processor.parameters.getParameter (c.id);
        // An unknown id gives null, and the lines below dereference the pointer.
        ASSERT_NE (parameter, nullptr) << c.id;
        const auto& range = parameter->getNormalisableRange();
        EXPECT_NEAR (range.skew, c.skew, 1.0e-4f) << c.id;
        EXPECT_NEAR (range.snapToLegalValue (c.typed), c.snapped, 1.0e-4f) << c.id;
    }
}
