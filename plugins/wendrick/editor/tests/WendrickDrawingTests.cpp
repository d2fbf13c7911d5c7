#include "plugins/wendrick/editor/WendrickEditor.h"
#include "plugins/wendrick/editor/tests/EditorTestSupport.h"
#include "shared/decks/SettingsFile.h"

#include <gtest/gtest.h>

#include <cmath>

using tolvane::testing::colourDistance;
using tolvane::testing::inkBounds;
using tolvane::testing::snapshotOf;

namespace
{
const juce::Colour copper { 0xffb5652a };
const juce::Colour teal { 0xff2f6e6a };
const juce::Colour olive { 0xff8a7a3a };
const juce::Colour paper { 0xfff3ecdb };

struct Drawing : ::testing::Test
{
    Drawing()
    {
        editortest::ensureGui();
        getSettingsFile ("Wendrick").deleteFile();
    }

    WendrickProcessor processor;
};
} // namespace

TEST_F (Drawing, TheWindowDrawsItsHeaderPanelsAndKnobArcs)
{
    processor.setCurrentProgram (7); // the first Pro program: the pro page
    processor.setParameterValue ("output", 0.0f);
    WendrickEditor editor (processor);
    const auto image = snapshotOf (editor);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1040, 532));

    struct Point
    {
        const char* name;
        int x, y;
        juce::Colour colour;
    };
    const Point points[] = {
        { "header band", 300, 5, juce::Colour (0xff26231f) },
        { "tape L header", 200, 80, copper },
        { "tape R header", 840, 80, teal },
        { "signal header", 520, 80, olive },
    };
    for (const auto& p : points)
        EXPECT_LT (colourDistance (image.getPixelAt (p.x, p.y), p.colour), 12) << p.name;

    EXPECT_GT (colourDistance (image.getPixelAt (1030, 64), image.getPixelAt (1030, 68)), 12) << "the rule runs the whole width";

    const auto title = inkBounds (image, { 0, 0, 450, 40 }, paper, 40);
    // 26 px bold capitals stand 19 px tall on the line that ends the 30 px title row at y 40 (less the descent).
    EXPECT_NEAR (title.getX(), 22, 2);
    EXPECT_NEAR (title.getBottom(), 35, 1);
    EXPECT_NEAR (title.getHeight(), 19, 1);
    EXPECT_NEAR (title.getRight(), 201, 5) << "WENDRICK, spaced out by a fifth of its height";

    // The output knob at 0 dB of -24..+12: two thirds of its 288 degree sweep from 216 degrees, on a radius of
    // 0.9 x 36 px around the centre of its 96 x 76 dial at (472, 358) in the window.
    const auto arcPoint = [] (float degrees)
    {
        const auto a = juce::degreesToRadians (degrees);
        return juce::Point<int> ((int) std::floor (472.0f + 48.0f + 32.4f * std::sin (a)),
                                 (int) std::floor (358.0f + 38.0f - 32.4f * std::cos (a)));
    };
    const auto end = 216.0f + 288.0f * 2.0f / 3.0f;
    const auto before = arcPoint (end - 4.0f);
    const auto after = arcPoint (end + 20.0f);
    EXPECT_LT (colourDistance (image.getPixelAt (before.x, before.y), olive), 60);
    EXPECT_GT (colourDistance (image.getPixelAt (after.x, after.y), olive), 90);
}

TEST_F (Drawing, APresetChosenFromTheMenuIsActedOnAsChosen)
{
    WendrickEditor editor (processor);
    processor.setParameterValue ("varispeed", 33.0f);

    // "Save preset..." picked, then the menu rebuilt before the message loop runs: the edits stay.
    editor.presetBox.handlePopupResult (WendrickEditor::savePresetId);
    editor.rebuildPresetMenu();
    editortest::pump (50);
    EXPECT_TRUE (editor.presetDialog.isSaveMode());
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("varispeed")->load(), 33.0f);
}
