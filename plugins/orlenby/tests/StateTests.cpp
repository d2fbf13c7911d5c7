/*
 * Checks what a saved processor state restores, and what loading leaves alone when the data is
 * damaged or incomplete. The helpers unpack a processor's binary state into XML and pack XML back
 * into the binary form that setStateInformation takes. Between the two steps a test can edit
 * single attributes, then load the result into a second processor and compare it with the first.
 */
#include "plugins/orlenby/processor/OrlenbyProcessor.h"
#include "plugins/orlenby/tests/ProcessorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock chunkOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// A state as the processor writes it, with its attributes edited.
std::unique_ptr<juce::XmlElement> storedState (OrlenbyProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void load (OrlenbyProcessor& p, const juce::XmlElement& xml)
{
    const auto block = chunkOf (xml);
    p.setStateInformation (block.getData(), (int) block.getSize());
}
} // namespace

TEST (OrlenbyState, RoundTripKeepsValuesProgramNameAndReference)
{
    OrlenbyProcessor source;
    source.setCurrentProgram (24);
    setPlain (source, "drive", 33);
    // Set after the program is chosen, because choosing one could overwrite values set earlier.
    setPlain (source, "output", -7.5f);

    auto xml = storedState (source);
    // Stops the test here on a null result, since the lines below dereference xml.
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Orlenby");
    EXPECT_EQ (xml->getStringAttribute ("program"), "24");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Keys Dreamy");
    // The stored reference is the preset's own sound, not the edited one. It has to survive the
    // trip, or the target could not tell that drive was changed and isSoundModified would be false
    // at the end.
    EXPECT_EQ (xml->getStringAttribute ("presetSound"), "20 0 30 50 30 55 90 100 100 100");

    OrlenbyProcessor target;
    load (target, *xml);
    EXPECT_EQ (target.getCurrentSound(), source.getCurrentSound());
    EXPECT_FLOAT_EQ (plain (target, "output"), -7.5f);
    EXPECT_EQ (target.getLoadedProgram(), 24);
    EXPECT_EQ (target.getPresetName(), "Keys Dreamy");
    EXPECT_TRUE (target.isSoundModified());
}

TEST (OrlenbyState, ForeignOrCorruptChunksLeaveEverythingAsItWas)
{
    OrlenbyProcessor processor;
    processor.setCurrentProgram (7);
    setPlain (processor, "output", 2.0f);
    juce::MemoryBlock before;
    processor.getStateInformation (before);

    juce::XmlElement foreign ("WendrickState");
    foreign.setAttribute ("program", 3);
    const juce::MemoryBlock foreignChunk = chunkOf (foreign);

    // The first half keeps JUCE's block header but cuts the XML text short, so the header is
    // accepted and the parse fails.
    juce::MemoryBlock truncated (before.getData(), before.getSize() / 2);
    // JUCE's block form starts with a four-byte marker and a four-byte length; skipping these 8
    // bytes leaves the XML text without them.
    juce::MemoryBlock noHeader (static_cast<const char*> (before.getData()) + 8, before.getSize() - 8);
    const char text[] = "<Orlenby program=\"2\"/>"; // plain text, not the block form
    juce::MemoryBlock plainText (text, sizeof (text));

    // The same processor takes the bad chunks one after another, so a change made by one of them
    // would still show in the final comparison.
    for (const juce::MemoryBlock* chunk : std::initializer_list<const juce::MemoryBlock*> { &foreignChunk, &truncated, &noHeader, &plainText })
        processor.setStateInformation (chunk->getData(), (int) chunk->getSize());
    processor.setStateInformation (nullptr, 0);

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_EQ (after, before);
    EXPECT_EQ (processor.getLoadedProgram(), 7);
}

TEST (OrlenbyState, ReferenceFromTenSevenOrAnyOtherCountOfNumbers)
{
    struct Case
    {
        const char* name;
        const char* tokens;
        SoundValues expected;
        bool modified;
    };
    // Ten numbers are taken as they stand, and seven are filled up with 100 for the last three.
    // Nine fit neither form, so the reference becomes the sound just restored, with tone 5 and
    // comp 60, and nothing counts as modified. In the last case the text and the two overflowing
    // numbers become 0 without spoiling their neighbours.
    const Case cases[] = {
        { "ten", "1 2 3 4 5 6 7 8 9 10", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, true },
        { "seven, before the mixes", "1 2 3 4 5 6 7", { 1, 2, 3, 4, 5, 6, 7, 100, 100, 100 }, true },
        { "nine: the restored sound", "1 2 3 4 5 6 7 8 9", { 5, 0, 60, 0, 0, 0, 0, 100, 100, 100 }, false },
        { "not numbers count as 0", "x 2 1e999 4 5 6 -1e999", { 0, 2, 0, 4, 5, 6, 0, 100, 100, 100 }, true },
    };

    for (const auto& c : cases)
    {
        OrlenbyProcessor source;
        setPlain (source, "tone", 5);
        setPlain (source, "comp", 60);
        auto xml = storedState (source);
        xml->setAttribute ("presetSound", c.tokens);

        OrlenbyProcessor target;
        load (target, *xml);
        EXPECT_EQ (target.getPresetSound(), c.expected) << c.name;
        EXPECT_EQ (target.isSoundModified(), c.modified) << c.name;
    }
}

TEST (OrlenbyState, MissingPropertiesFallBack)
{
    OrlenbyProcessor source;
    source.loadPresetFile ({}); // no-op: no file
    auto xml = storedState (source);
    xml->setAttribute ("program", -1);
    xml->removeAttribute ("presetName");

    OrlenbyProcessor target;
    // Starts away from the expected results, so -1 and "Clean" must come from the load.
    target.setCurrentProgram (4);
    load (target, *xml);
    EXPECT_EQ (target.getLoadedProgram(), -1);
    EXPECT_EQ (target.getPresetName(), "Clean");

    // Above the range, the number is brought down to 25, the highest program. The same XML is
    // edited step by step, so the path-like name set here is still present in the two loads that
    // follow.
    xml->setAttribute ("program", 99);
    xml->setAttribute ("presetName", "../../../etc/passwd");
    load (target, *xml);
    EXPECT_EQ (target.getLoadedProgram(), 25);

    xml->setAttribute ("program", -1);
    load (target, *xml);
    EXPECT_EQ (target.getLoadedUserPresetFile(), juce::File()); // a stored name never leads out of the folder

    xml->removeAttribute ("program");
    load (target, *xml);
    EXPECT_EQ (target.getLoadedProgram(), 0);
}

TEST (OrlenbyState, MissingOrNonFiniteStoredValuesKeepTheParameter)
{
    OrlenbyProcessor source;
    setPlain (source, "space", 70);
    setPlain (source, "drive", 20);
    setPlain (source, "slap", 50);
    auto xml = storedState (source);
    for (auto* child : xml->getChildIterator())
        if (child->getStringAttribute ("id") == "space")
            child->setAttribute ("value", "1e999");
    xml->removeChildElement (xml->getChildByAttribute ("id", "slap"), true);

    OrlenbyProcessor target;
    // These differ from the stored 70 and 50, so a kept value can be told from a loaded one. Drive
    // is left alone to show that one unusable entry does not stop the others from loading.
    setPlain (target, "space", 12);
    setPlain (target, "slap", 9);
    load (target, *xml);
    EXPECT_FLOAT_EQ (plain (target, "space"), 12.0f);
    EXPECT_FLOAT_EQ (plain (target, "slap"), 9.0f);
    EXPECT_FLOAT_EQ (plain (target, "drive"), 20.0f);
}
