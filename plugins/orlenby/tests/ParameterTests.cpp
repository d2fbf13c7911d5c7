/*
 * Holds the parameter layout to a fixed table and checks the conversions between values, display
 * texts and gain. Each test walks a table of cases on a fresh processor or a static function.
 * Hosts work with normalised values from 0 to 1, so plain values pass through convertTo0to1 or
 * convertFrom0to1 on their way in and out. A change to an id, range or default here would alter
 * what saved projects and automation mean.
 */
#include "plugins/orlenby/processor/OrlenbyProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Looks a parameter up by id and returns a reference owned by the processor, so the id has to be
// in the layout and the processor must outlive the result.
juce::RangedAudioParameter& parameter (OrlenbyProcessor& p, const char* id)
{
    auto* param = p.parameters.getParameter (id);
    EXPECT_NE (param, nullptr) << id;
    return *param;
}
} // namespace

TEST (OrlenbyParameters, LayoutOrderNamesRangesAndDefaults)
{
    struct Row
    {
        const char* id;
        const char* name;
        float minimum, maximum, interval, defaultValue;
        const char* label;
    };
    // The order matters as well as the content, since row i is compared with parameter i. An id
    // need not match its name: "slap" is shown as "Echo".
    const Row rows[] = {
        { "tone", "Tone", -50, 50, 1, 0, "" },         { "drive", "Drive", 0, 100, 1, 0, "" },
        { "comp", "Comp", 0, 100, 1, 0, "" },          { "chorus", "Chorus", 0, 100, 1, 0, "" },
        { "double", "Double", 0, 100, 1, 0, "" },      { "slap", "Echo", 0, 100, 1, 0, "" },
        { "space", "Space", 0, 100, 1, 0, "" },        { "comp_mix", "Comp Mix", 0, 100, 1, 100, "%" },
        { "echo_mix", "Echo Mix", 0, 100, 1, 100, "%" }, { "space_mix", "Space Mix", 0, 100, 1, 100, "%" },
        { "output", "Output", -18, 18, 0.1f, 0, "dB" },
    };

    OrlenbyProcessor processor;
    const auto& all = processor.getParameters();
    ASSERT_EQ (all.size(), 11);

    for (int i = 0; i < 11; ++i)
    {
        const Row& row = rows[i];
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (all[i]);
        ASSERT_NE (p, nullptr) << row.id;
        EXPECT_EQ (p->getParameterID(), row.id);
        EXPECT_EQ (p->getName (100), row.name);
        EXPECT_EQ (p->getVersionHint(), 1) << row.id;
        EXPECT_EQ (p->range.start, row.minimum) << row.id;
        EXPECT_EQ (p->range.end, row.maximum) << row.id;
        EXPECT_FLOAT_EQ (p->range.interval, row.interval) << row.id;
        // The default is stored normalised, so tone's 0 on -50 to 50 is held as 0.5 and has to be
        // converted back. The cast reaches getDefaultValue through the base class, where it is
        // public.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), row.defaultValue) << row.id;
        EXPECT_EQ (p->getLabel(), row.label) << row.id;
    }
}

TEST (OrlenbyParameters, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Tone carries a sign except at 0, the amounts read "off" at 0, the mixes add a percent sign
    // even at 0, and the output keeps one decimal.
    const Case cases[] = {
        { "tone", 12, "+12" },      { "tone", 0, "0" },          { "tone", -7, "-7" },
        { "drive", 0, "off" },      { "drive", 37, "37" },       { "slap", 100, "100" },
        { "comp_mix", 100, "100 %" }, { "space_mix", 0, "0 %" }, { "output", -3.5f, "-3.5 dB" },
        { "output", 0, "0.0 dB" },  { "output", 18, "18.0 dB" },
    };

    OrlenbyProcessor processor;
    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 100), c.text) << c.id << " " << c.value;
    }
}

TEST (OrlenbyParameters, TextToValue)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    // Text that starts with "off" in either letter case, or holds no number, gives 0; units after
    // a number are ignored. "inf" must not pass as a number.
    const Case cases[] = {
        { "drive", "OFF", 0 },      { "chorus", "   off", 0 },   { "space", "Offset", 0 },
        { "drive", "37", 37 },      { "comp", "12.5 units", 12.5f }, { "double", "nothing", 0 },
        { "tone", "+12", 12 },      { "tone", "-7", -7 },        { "comp_mix", "40 %", 40 },
        { "output", "-3.5 dB", -3.5f }, { "output", "inf", 0 },
    };

    OrlenbyProcessor processor;
    for (const auto& c : cases)
    {
        auto& p = parameter (processor, c.id);
        // The expected value is snapped as well: "12.5 units" lies between two whole steps, and
        // both sides end on 13.
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValueForText (c.text)), p.getNormalisableRange().snapToLegalValue (c.value))
            << c.id << " '" << c.text << "'";
    }
}

TEST (OrlenbyParameters, OutputGainFromDecibels)
{
    struct Case
    {
        float dB, gain;
    };
    // Values close to 0 dB give exactly 1, where the formula alone would give about 1.0057 for
    // 0.049 dB. From -100 dB down the gain is 0, and in between it is 10^(dB / 20), so 6 dB gives
    // 1.995.
    const Case cases[] = { { 0.0f, 1.0f }, { 0.049f, 1.0f }, { -0.049f, 1.0f }, { 6.0f, 1.9952623f },
                           { -18.0f, 0.12589254f }, { -100.0f, 0.0f }, { -120.0f, 0.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (OrlenbyProcessor::outputGainFromDb (c.dB), c.gain) << c.dB;
}
