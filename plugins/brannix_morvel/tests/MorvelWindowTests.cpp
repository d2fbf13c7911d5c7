/*
 * Checks through a separate host tool that the built plugin opens its window as a saved state
 * says. Each case takes the plugin's own state, changes two view attributes, writes it as XML text
 * or as a binary chunk, and has the host load it and take a snapshot. The window size then comes
 * from the host's JSON output and the colours from the picture it saved.
 */
#include "shared/testing/Plughost.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

using tolvane::testing::bundlePath;
using tolvane::testing::parseJson;
using tolvane::testing::Plughost;
using tolvane::testing::scratchFolder;

namespace
{
const juce::String product = "Brannix Morvel";

// The module's own state with the view attributes changed.
juce::String stateXml (const juce::String& look, const juce::String& hood)
{
    const auto result = Plughost::run ({ "state", bundlePath (product), "xml" });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    auto xml = juce::parseXML (result.out);
    // An empty string tells the caller that the output was no XML; the test asserts on it.
    if (xml == nullptr)
        return {};
    xml->setAttribute ("look", look);
    xml->setAttribute ("hood", hood);
    return xml->toString();
}
} // namespace

TEST (BrannixMorvelWindow, OpensInTheStoredLookWithTheStoredHood)
{
    struct Case
    {
        const char* look;
        const char* hood;
        bool asChunk;
        int width;
        juce::uint32 background;
    };
    const Case cases[] = { { "1", "1", false, 1200, 0xff16151b }, { "2", "0", true, 520, 0xff070b16 },
                           { "0", "0", false, 520, 0xffefe9de } };
    const auto folder = scratchFolder ("morvel-window");
    for (const auto& c : cases)
    {
        const auto text = stateXml (c.look, c.hood);
        ASSERT_TRUE (text.isNotEmpty());
        // Look, hood and format go into the name, as in state-20.bin, so no case reads another's
        // file.
        const auto stateFile = folder.getChildFile (juce::String ("state-") + c.look + c.hood + (c.asChunk ? ".bin" : ".xml"));
        if (c.asChunk)
        {
            juce::MemoryBlock chunk;
            // The same XML in JUCE's binary wrapping, so both ways of storing a state are covered.
            juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), chunk);
            ASSERT_TRUE (stateFile.replaceWithData (chunk.getData(), chunk.getSize()));
        }
        else
        {
            ASSERT_TRUE (stateFile.replaceWithText (text));
        }

        const auto picture = folder.getChildFile (juce::String ("window-") + c.look + c.hood + ".png");
        const auto result = Plughost::run ({ "snapshot", bundlePath (product), picture.getFullPathName(), "--state",
                                             stateFile.getFullPathName(), "--wait", "2000" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto root = parseJson (result.out);
        EXPECT_EQ ((int) root["width"], c.width) << c.look << c.hood;
        EXPECT_EQ ((int) root["height"], 640);

        const auto image = juce::ImageFileFormat::loadFrom (picture);
        ASSERT_TRUE (image.isValid());
        // One point near the top left corner and one at x 260, half of the 520 width, must both
        // show plain background.
        EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), c.background) << "look " << c.look;
        EXPECT_EQ (image.getPixelAt (260, 600).getARGB(), c.background) << "look " << c.look;
    }

    const auto missing = Plughost::run ({ "snapshot", bundlePath (product), folder.getChildFile ("x.png").getFullPathName(),
                                          "--state", folder.getChildFile ("no such state").getFullPathName() });
    EXPECT_NE (missing.exitCode, 0) << "a state that cannot be read is said, not skipped";
}
