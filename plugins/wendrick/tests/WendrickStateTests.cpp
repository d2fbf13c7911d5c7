/*
 * Drives program selection and saved state through the calls a host makes, then reads back values,
 * program index and preset name. State travels as XML inside JUCE's binary wrapper: stateXml saves
 * and unpacks it, a test may edit the element, chunkOf packs it again and applyChunk restores it,
 * often into a second processor. The cases settle what is restored, what is kept when an entry is
 * missing or unreadable, and which blocks are ignored as a whole.
 */
#include "plugins/wendrick/processor/WendrickPresets.h"
#include "plugins/wendrick/processor/WendrickProcessor.h"
#include "plugins/wendrick/tests/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The wrapper puts eight bytes before the text, a four-byte marker and a four-byte length. The
// broken chunks further down are built on that layout.
juce::MemoryBlock chunkOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Gives null when the block does not decode to XML; the tests that edit the result dereference it
// directly.
std::unique_ptr<juce::XmlElement> stateXml (WendrickProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void applyChunk (WendrickProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

TEST (WendrickPrograms, ListAndNames)
{
    WendrickProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 14);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getPresetName(), "Wide ADT");
    EXPECT_EQ (p.getProgramName (0), "Wide ADT");
    EXPECT_EQ (p.getProgramName (13), "Pro: Init (Signal clean, tapes off)");
    // Index 13 is the last of the 14 programs, so 14 and -1 are the nearest indices outside the
    // list, and both give an empty name.
    EXPECT_EQ (p.getProgramName (14), "");
    EXPECT_EQ (p.getProgramName (-1), "");
    EXPECT_NEAR (valueOf (p, "l_highcut"), 15000.0f, 1.0e-3f);
}

TEST (WendrickPrograms, ChoosingAProgramResetsEverythingItDoesNotName)
{
    WendrickProcessor p;
    // Moves three values away from where program 3 puts them, so the checks below can tell a reset
    // from a value that was never touched.
    p.setParameterValue ("l_delay", 77.0f);
    p.setParameterValue ("mode", 1.0f);
    p.setParameterValue ("output", -3.0f);
    p.setCurrentProgram (3); // "Stereo Phasing"
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (p.getPresetName(), "Stereo Phasing");
    EXPECT_NEAR (valueOf (p, "l_delay"), 18.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (p, "r_delay"), 23.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (p, "l_pan"), -100.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (p, "r_pan"), 100.0f, 1.0e-4f);
    EXPECT_EQ (valueOf (p, "mode"), 0.0f);
    EXPECT_EQ (valueOf (p, "output"), 0.0f);
    EXPECT_EQ (valueOf (p, "r_invert"), 1.0f);
    EXPECT_NEAR (valueOf (p, "varispeed"), 1.2f, 1.0e-4f);

    // An index outside the list is ignored here, not clamped: program 3 and its values stay.
    // Restoring a state treats such an index differently, see ProgramAndNameProperties.
    p.setCurrentProgram (-1);
    p.setCurrentProgram (14);
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (valueOf (p, "r_invert"), 1.0f);
}

TEST (WendrickState, RoundTripRestoresValuesProgramAndName)
{
    WendrickProcessor a;
    a.setCurrentProgram (5);
    // Edited after the program was chosen, so the saved values differ from those of program 5 and
    // a restore that merely reloaded the program would be caught.
    a.setParameterValue ("l_delay", 33.33f);
    a.setParameterValue ("r_shape", 1.0f);
    juce::MemoryBlock block;
    a.getStateInformation (block);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "WendrickState");
    // The fallback -9 is no index in use, so a missing attribute cannot pass for a real one.
    EXPECT_EQ (xml->getIntAttribute ("program", -9), 5);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Random Wobble");
    EXPECT_EQ (xml->getNumChildElements(), 44);

    WendrickProcessor b;
    applyChunk (b, block);
    EXPECT_EQ (b.getCurrentProgram(), 5);
    EXPECT_EQ (b.getPresetName(), "Random Wobble");
    for (auto* parameter : a.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        // Exact comparison: a float must survive being written as text and read again without
        // losing a bit.
        EXPECT_EQ (valueOf (b, id), valueOf (a, id)) << id;
    }
    // The stored values win over the program's own.
    EXPECT_NEAR (valueOf (b, "l_delay"), 33.33f, 1.0e-4f);
}

TEST (WendrickState, ProgramAndNameProperties)
{
    struct Case
    {
        const char* name;
        const char* program; // nullptr: property missing
        const char* presetName;
        int expectedProgram;
        const char* expectedName;
    };
    // A restored index is held within -1 to 13, so 99 becomes 13 and -5 becomes -1. A missing
    // index counts as 0. A missing name is taken from the program, which for -1 leaves it empty.
    const Case cases[] = {
        { "program above the list", "99", "x", 13, "x" },
        { "program below -1", "-5", nullptr, -1, "" },
        { "missing program and name", nullptr, nullptr, 0, "Wide ADT" },
        { "name missing, program 4", "4", nullptr, 4, "Driven Slap Pair" },
        { "user preset", "-1", "My Tape", -1, "My Tape" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WendrickProcessor source;
        auto xml = stateXml (source);
        // Both attributes go first, so that a nullptr in the case really means an absent property.
        xml->removeAttribute ("program");
        xml->removeAttribute ("presetName");
        if (c.program != nullptr)
            xml->setAttribute ("program", c.program);
        if (c.presetName != nullptr)
            xml->setAttribute ("presetName", c.presetName);
        WendrickProcessor p;
        // Starts on a program that no case expects, so a result left over from before the restore
        // cannot pass.
        p.setCurrentProgram (9);
        applyChunk (p, chunkOf (*xml));
        EXPECT_EQ (p.getCurrentProgram(), c.expectedProgram);
        EXPECT_EQ (p.getPresetName(), juce::String (c.expectedName));
    }
}

TEST (WendrickState, ForeignOrBrokenChunksLeaveTheStateAlone)
{
    WendrickProcessor source;
    source.setParameterValue ("l_delay", 99.0f);
    auto xml = stateXml (source);

    // A deep copy, so renaming its root leaves xml valid for the good chunk below.
    auto halvesk = std::make_unique<juce::XmlElement> (*xml);
    halvesk->setTagName ("HalveskState");
    const auto good = chunkOf (*xml);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
    };
    std::vector<Case> cases;
    cases.push_back ({ "another product's root", chunkOf (*halvesk) });
    cases.push_back ({ "garbage", juce::MemoryBlock ("not a state at all", 18) });
    // Eight bytes are the marker and the length with no text behind them.
    cases.push_back ({ "header only", juce::MemoryBlock (good.getData(), 8) });
    // The size is given because the zero bytes would otherwise end the string. Four marker bytes,
    // the little-endian length 5 and the five characters of "<a<b>" make 13, so the header is
    // valid and only the XML parsing fails.
    juce::MemoryBlock badXml ("VC2!\x05\x00\x00\x00<a<b>", 13);
    cases.push_back ({ "text that is no XML", badXml });
    auto zeroLength = good;
    // Bytes 4 to 7 hold the text length. The marker and the text stay, so only the length is
    // wrong.
    zeroLength[4] = 0, zeroLength[5] = 0, zeroLength[6] = 0, zeroLength[7] = 0;
    cases.push_back ({ "zero length", zeroLength });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WendrickProcessor p;
        p.setCurrentProgram (7);
        applyChunk (p, c.block);
        EXPECT_EQ (p.getCurrentProgram(), 7);
        EXPECT_EQ (p.getPresetName(), "Pro: Classic Pair");
        // The source state carried 99, so 18 shows that nothing of a rejected block got through.
        EXPECT_NEAR (valueOf (p, "l_delay"), 18.0f, 1.0e-4f);
    }
}

TEST (WendrickState, RootNameLetterCaseIsIgnoredAndNonFiniteValuesAreNotRead)
{
    WendrickProcessor source;
    source.setParameterValue ("l_delay", 44.0f);
    source.setParameterValue ("r_delay", 55.0f);
    auto xml = stateXml (source);
    xml->setTagName ("wendrickSTATE");
    // Spoils one value only, to show that an unreadable entry does not stop the others from being
    // restored.
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "r_delay")
            child->setAttribute ("value", "nan");

    WendrickProcessor p;
    applyChunk (p, chunkOf (*xml));
    EXPECT_NEAR (valueOf (p, "l_delay"), 44.0f, 1.0e-4f);
    EXPECT_NEAR (valueOf (p, "r_delay"), 23.0f, 1.0e-4f);
    EXPECT_EQ (stateXml (p)->getTagName(), "WendrickState");
}

TEST (WendrickState, ParametersAStateDoesNotNameKeepTheirValues)
{
    WendrickProcessor p; // "Wide ADT": L Drive 20 %, varispeed 18
    // One entry and no program or name: a restore must change l_level alone and must not load a
    // program's values over the rest.
    juce::XmlElement root ("WendrickState");
    auto* level = root.createNewChildElement ("PARAM");
    level->setAttribute ("id", "l_level");
    level->setAttribute ("value", -7.0);

    applyChunk (p, chunkOf (root));
    EXPECT_FLOAT_EQ (valueOf (p, "l_level"), -7.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "l_drive"), 20.0f) << "not in the state: kept, not reset to its default";
    EXPECT_FLOAT_EQ (valueOf (p, "varispeed"), 18.0f);
}

TEST (WendrickState, ASwitchComesBackExactlyWhateverRawValueTheHostLeft)
{
    WendrickProcessor p;
    auto* mute = p.parameters.getParameter ("l_mute");
    mute->setValueNotifyingHost (0.0f);
    const auto saved = stateXml (p);

    // setValueNotifyingHost takes the raw 0 to 1 value. 0.268 already reads as off, so a restore
    // that compared only on and off would see no change and leave 0.268 standing; the test wants
    // exactly 0. Below, 0.73 does the same for on.
    mute->setValueNotifyingHost (0.268f); // still "off"
    applyChunk (p, chunkOf (*saved));
    EXPECT_EQ (mute->getValue(), 0.0f);

    mute->setValueNotifyingHost (1.0f);
    const auto on = stateXml (p);
    mute->setValueNotifyingHost (0.73f);
    applyChunk (p, chunkOf (*on));
    EXPECT_EQ (mute->getValue(), 1.0f);
}
