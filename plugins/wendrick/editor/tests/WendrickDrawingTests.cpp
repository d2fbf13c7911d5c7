/*
 * Renders the real Wendrick window to an image and compares its pixels with colours written down
 * apart from the drawing code, so a wrong colour or position shows up as a failed pixel. The
 * processor is put into the wanted state first and the editor built on it afterwards, because that
 * state decides which page opens. One test draws nothing: it follows a menu choice through a
 * rebuild of the menu.
 */
#include "plugins/wendrick/editor/WendrickEditor.h"
#include "plugins/wendrick/editor/tests/EditorTestSupport.h"
#include "plugins/wendrick/editor/tests/TapeEditorChecks.h"
#include "shared/decks/SettingsFile.h"

#include <gtest/gtest.h>

using tolvane::testing::colourDistance;
using tolvane::testing::snapshotOf;

namespace
{
using namespace tapeeditortest::colours;

// The stored settings go before a test opens its window, as a stored scale would move the pixels
// the coordinates below refer to.
struct WendrickDrawing : ::testing::Test
{
    WendrickDrawing()
    {
        editortest::ensureGui();
        getSettingsFile ("Wendrick").deleteFile();
    }

    WendrickProcessor processor;
};
} // namespace

TEST_F (WendrickDrawing, TheWindowDrawsItsHeaderPanelsAndKnobArcs)
{
    processor.setCurrentProgram (7); // the first Pro program: the pro page
    // 0 dB is 24/36 = 2/3 of the way along the range, so the arc checked last must stop 192
    // degrees into its sweep, at 216 + 192 = 408, that is 48 degrees.
    processor.setParameterValue ("output", 0.0f);
    WendrickEditor editor (processor);
    const auto image = snapshotOf (editor);
    ASSERT_EQ (image.getBounds(), juce::Rectangle<int> (0, 0, 1040, 532));

    tapeeditortest::expectColours (image, {
                                              { "header band", 300, 5, headerBand },
                                              { "tape L header", 200, 80, copper },
                                              { "tape R header", 840, 80, teal },
                                              { "signal header", 520, 80, olive },
                                          });

    EXPECT_GT (colourDistance (image.getPixelAt (1030, 64), image.getPixelAt (1030, 68)), 12) << "the rule runs the whole width";

    tapeeditortest::expectTitleInk (image, 201);

    // The output knob at 0 dB of -24..+12; its 96 x 76 dial at (472, 358) in the window.
    tapeeditortest::expectArcEnd (image, { 472.0f, 358.0f, 96.0f, 76.0f }, 2.0f / 3.0f, olive);
}

TEST_F (WendrickDrawing, APresetChosenFromTheMenuIsActedOnAsChosen)
{
    // The window starts on the first program, whose varispeed is 18. The 33 set next is therefore
    // an edit that loading the program again would wipe out.
    WendrickEditor editor (processor);
    processor.setParameterValue ("varispeed", 33.0f);

    // "Save preset..." picked, then the menu rebuilt before the message loop runs: the edits stay.
    editor.presetBox.handlePopupResult (WendrickEditor::savePresetId);
    editor.rebuildPresetMenu();
    editortest::pump (50);
    EXPECT_TRUE (editor.presetDialog.isSaveMode());
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("varispeed")->load(), 33.0f);
}

TEST_F (WendrickDrawing, EveryValueUnderAKnobIsInkOnTheCardOnBothPages)
{
    // Program 0 is an Easy one, so the window opens on the page the first list of knobs belongs
    // to.
    processor.setCurrentProgram (0);
    WendrickEditor editor (processor);
    auto& easy = editor.easyPage;
    auto& pro = editor.proPage;
    tapeeditortest::expectValueBoxesInInkOnBothPages (processor, editor,
                                                      { { "tape L drive", easy.tapeL.knobs[0] },
                                                        { "tape R pan", easy.tapeR.knobs[2] },
                                                        { "delay", &easy.delayKnob },
                                                        { "offset", &easy.offsetKnob },
                                                        { "output", &easy.outputKnob } },
                                                      { { "tape L delay", pro.tapeL.modulationKnobs[0] },
                                                        { "tape L osc rate", pro.tapeL.modulationKnobs[1] },
                                                        { "tape R high cut", pro.tapeR.toneKnobs[2] },
                                                        { "signal drive", &pro.signalDriveKnob },
                                                        { "output", &pro.outputKnob } });
}
