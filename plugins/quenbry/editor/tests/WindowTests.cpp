#include "plugins/quenbry/editor/Tips.h"
#include "plugins/quenbry/editor/tests/EditorTestSupport.h"
#include "plugins/quenbry/tests/QuenbryTestSignals.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/Folders.h"
#include "shared/platform/ManualExport.h"

#include <gtest/gtest.h>

using namespace qnby;
using namespace qnby::testing;

namespace
{
const juce::String dot = juce::String::fromUTF8 (" \xc2\xb7 ");

struct WindowTest : EditorFixture
{
    CaughtMenus caught;
    std::unique_ptr<QuenbryEditor> editor;

    WindowTest() { tips::forgetTipsSettingForTesting(); }
    ~WindowTest() override
    {
        editor.reset();
        tolvane::platform::setFileOpenerForTesting ({});
    }

    QuenbryEditor& open()
    {
        editor.reset (static_cast<QuenbryEditor*> (processor.createEditor()));
        return *editor;
    }

    std::vector<juce::Component*> alwaysShown()
    {
        auto& e = *editor;
        return { &e.spiral, &e.hoodButton, &e.tipsChip, &e.levelRings, &e.limitChip, &e.pauseOnStopChip, &e.settingsButton };
    }
};

qnby::dsp::ReplyPlan planOf (int positions)
{
    qnby::dsp::ReplyPlan plan;
    plan.count = positions;
    plan.cutCount = positions;
    for (int i = 0; i < positions; ++i)
    {
        plan.snippets[(size_t) i].index = i;
        plan.snippets[(size_t) i].start = i * 4800;
        plan.snippets[(size_t) i].end = (i + 1) * 4800;
    }
    return plan;
}
} // namespace

TEST_F (WindowTest, TheHoodDecidesTheSizeAndWhatShows)
{
    auto& e = open();
    EXPECT_EQ (e.getBounds().getWidth(), 1200);
    EXPECT_EQ (e.getHeight(), 640);
    ASSERT_EQ (e.getHoodComponents().size(), 23u);
    for (auto* c : e.getHoodComponents())
        EXPECT_TRUE (c->isVisible());
    EXPECT_TRUE (e.patienceSlider.isVisible());
    EXPECT_FALSE (e.faceCheekSlider.isVisible());
    EXPECT_FALSE (e.faceMixSlider.isVisible());
    EXPECT_EQ (e.hoodButton.getIcon(), "close");
    EXPECT_EQ (e.getNumChildComponents(), 35); // the 34 parts and the tips window

    processor.hoodOpen = false;
    auto& closed = open();
    EXPECT_EQ (closed.getWidth(), 520);
    EXPECT_EQ (closed.getHeight(), 640);
    std::vector<juce::Component*> shown;
    for (auto* c : closed.getChildren())
        if (c->isVisible() && dynamic_cast<juce::TooltipWindow*> (c) == nullptr)
            shown.push_back (c);
    auto expected = alwaysShown();
    expected.push_back (&closed.faceCheekSlider);
    expected.push_back (&closed.faceMixSlider);
    std::sort (shown.begin(), shown.end());
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (shown, expected);
    EXPECT_EQ (closed.hoodButton.getIcon(), "open");
    EXPECT_EQ (closed.hoodButton.getProperties()["qnbyTip"].toString(), "open");

    closed.hoodButton.mouseUp (mouseAt (closed.hoodButton, { 16.0f, 16.0f }));
    EXPECT_TRUE (processor.hoodOpen.load());
    EXPECT_EQ (closed.getWidth(), 1200);
}

TEST_F (WindowTest, ChildrenSitWhereTheLayoutPutsThem)
{
    auto& e = open();
    struct Case
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        { &e.spiral, { 0, 90, 520, 480 } },         { &e.getRow (0), { 552, 120, 616, 50 } },
        { &e.getRow (4), { 552, 320, 616, 50 } },   { &e.presetBar, { 872, 598, 296, 28 } },
        { &e.levelRings, { 0, 70, 520, 520 } },     { &e.haloChip, { 641, 536, 42, 20 } },
        { &e.limitChip, { 457, 612, 49, 20 } },     { &e.pauseOnStopChip, { 344, 612, 105, 20 } },
        { &e.helpButton, { 1134, 30, 32, 32 } },    { &e.seedSlider, { 852, 33, 150, 26 } },
        { &e.voicesSwitch, { 1078, 95, 90, 21 } },  { &e.scaleSwitch, { 1032, 533, 136, 44 } },
        { &e.faceMixSlider, { 315, 565, 142, 48 } }, { &e.tipsChip, { 14, 33, 46, 26 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.child->getBounds(), c.bounds) << c.child->getProperties()["qnbyTip"].toString();
}

TEST_F (WindowTest, SyncFromTheHostSwapsThePatienceSlidersWithinATick)
{
    auto& e = open();
    setPlain ("sync", 1.0f);
    pump (80);
    EXPECT_FALSE (e.patienceSlider.isVisible());
    EXPECT_TRUE (e.patienceNoteSlider.isVisible());

    e.setHoodOpen (false);
    pump (80);
    EXPECT_FALSE (e.patienceSlider.isVisible());
    EXPECT_FALSE (e.patienceNoteSlider.isVisible());
}

TEST_F (WindowTest, TheLookIsClampedStoredAndKeptForTheNextWindow)
{
    auto& e = open();
    e.setLook (7);
    EXPECT_EQ (processor.lookIndex.load(), 2);
    e.setLook (-1);
    EXPECT_EQ (processor.lookIndex.load(), 0);

    e.setLook (2);
    e.setHoodOpen (false);
    auto& again = open();
    EXPECT_EQ ((int) again.getProperties()["qnbyLook"], 2);
    EXPECT_EQ (again.getWidth(), 520);

    const auto image = snapshotOf (again);
    EXPECT_TRUE (near (pixelAt (image, 10, 300), juce::Colour (0xFF070B16)));
}

TEST_F (WindowTest, TheFaceAndThePanelAreDrawnInTheirColours)
{
    auto& e = open();
    theme::currentLook = 1; // the window's own look wins over whatever drew last
    const auto image = snapshotOf (e);
    writeSnapshotForReview (e, "window-ink");

    EXPECT_TRUE (near (pixelAt (image, 8, 300), juce::Colour (0xFFEFE9DE)));  // face
    EXPECT_TRUE (near (pixelAt (image, 1185, 300), juce::Colour (0xFFF4EFE6))); // panel
    EXPECT_TRUE (near (pixelAt (image, 520, 300), juce::Colour (0xFFD8CFC0)));  // the line between
    // The dashed rule: 4 on, 4 off from x 552, half a pixel below y 466.
    const auto rule = juce::Colour (0xFFC9BFAE), panel = juce::Colour (0xFFF4EFE6);
    EXPECT_TRUE (near (pixelAt (image, 553, 466), rule, 3));
    EXPECT_TRUE (near (pixelAt (image, 557, 466), panel, 3));
    EXPECT_TRUE (near (pixelAt (image, 561, 466), rule, 3));
    EXPECT_TRUE (near (pixelAt (image, 553, 468), panel, 3));
}

TEST_F (WindowTest, OnePressOnAControlIsOneUndoStep)
{
    auto& e = open();
    putOnDesktop (e);
    const PeerMouse mouse { e };

    // MEMORY at 30 s: its thumb sits at x 865 + 7 + 0.4 * 128, on the track's line y 479 + 35.
    mouse.click ({ 923, 514 });
    EXPECT_TRUE (processor.undoHistory().empty());
    EXPECT_EQ (plain ("memory"), 30.0f);

    mouse.press ({ 923, 514 });
    mouse.drag ({ 960, 514 });
    mouse.drag ({ 990, 514 });
    mouse.release ({ 990, 514 });
    EXPECT_EQ (processor.undoHistory().size(), 1u);
    EXPECT_GT (plain ("memory"), 40.0f);

    mouse.click ({ 768, 46 }); // undo
    EXPECT_EQ (plain ("memory"), 30.0f);
    EXPECT_TRUE (processor.undoHistory().empty());
    EXPECT_EQ (processor.redoHistory().size(), 1u);

    // Presses on undo, redo and the tips chip are no steps of their own.
    for (const auto point : { juce::Point<int> (768, 46), juce::Point<int> (806, 46), juce::Point<int> (37, 46) })
    {
        mouse.press (point);
        setPlain ("fog", plain ("fog") + 0.1f);
        mouse.release ({ 1, 1 });
        EXPECT_TRUE (processor.undoHistory().empty());
    }

    // A preset stepped to inside a press is still one step.
    const auto before = processor.getCurrentPresetName();
    mouse.click ({ 872 + 204, 612 });
    EXPECT_NE (processor.getCurrentPresetName(), before);
    EXPECT_EQ (processor.undoHistory().size(), 1u);

    // The panel outside the transcript is no control.
    mouse.click ({ 700, 380 });
    EXPECT_EQ (processor.undoHistory().size(), 1u);
    EXPECT_EQ (processor.replayRequest.load(), 0);
    EXPECT_TRUE (caught.menus.empty());
}

TEST_F (WindowTest, ARightPressOpensTheMenuOfWhatIsUnderIt)
{
    auto& e = open();
    putOnDesktop (e);
    const PeerMouse mouse { e };
    const auto firstLine = [this] { return linesOf (caught.menus.back().menu)[0].text; };

    mouse.press ({ 260, 300 }, true); // the spiral's own menu, and no step
    setPlain ("fog", 0.9f);
    mouse.release ({ 260, 300 });
    ASSERT_EQ (caught.menus.size(), 1u);
    EXPECT_EQ (firstLine(), "Look");
    EXPECT_TRUE (processor.undoHistory().empty());

    mouse.press ({ 923, 514 }, true); // a slider: its learn menu, inside a step
    setPlain ("fog", 0.2f);
    mouse.release ({ 923, 514 });
    ASSERT_EQ (caught.menus.size(), 2u);
    EXPECT_EQ (firstLine(), "MEMORY");
    EXPECT_EQ (processor.undoHistory().size(), 1u);

    for (const auto point : { juce::Point<int> (552 + 194, 120 + 14), juce::Point<int> (886, 612), juce::Point<int> (700, 450),
                              juce::Point<int> (60, 620) })
    {
        const auto menusBefore = caught.menus.size();
        mouse.click (point, true); // a row's "M", "<", the panel, the face: the settings menu
        ASSERT_EQ (caught.menus.size(), menusBefore + 1) << point.toString();
        EXPECT_EQ (firstLine(), "Look") << point.toString();
    }
}

TEST_F (WindowTest, TheStatusLineTellsWhatIsGoingOn)
{
    auto& e = open();
    const auto memory = "memory 0.0 / 30 s";
    EXPECT_EQ (e.updateStatusText(), memory + dot + "play, pause, then tap the spiral");

    setPlain ("sync", 1.0f);
    EXPECT_EQ (e.updateStatusText(), memory + dot + "sync (stopped: free)" + dot + "play, pause, then tap the spiral");
    processor.hostBpm = 127.5;
    EXPECT_TRUE (e.updateStatusText().contains (dot + "sync 127.5 bpm" + dot));
    processor.hostBpm = 0.0;
    setPlain ("sync", 0.0f);

    struct State
    {
        const char* text;
        std::function<void()> set, clear;
    };
    const std::vector<State> states {
        { "paused (transport stopped)", [this] { processor.transportPaused = true; }, [this] { processor.transportPaused = false; } },
        { "frozen", [this] { processor.frozen = true; }, [this] { processor.frozen = false; } },
        { "answering", [this] { processor.voicePlaying[1] = true; }, [this] { processor.voicePlaying[1] = false; } },
        { "answer in 1.5 s", [this] { processor.replyCountdown = 72000; }, [this] { processor.replyCountdown = -1; } },
        { "listening", [this] { processor.detector.currentPhraseStart = 10; }, [this] { processor.detector.currentPhraseStart = -1; } },
    };
    // Each state shows while it holds and hides every state after it.
    for (size_t i = 0; i < states.size(); ++i)
    {
        for (size_t j = i; j < states.size(); ++j)
            states[j].set();
        EXPECT_EQ (e.updateStatusText(), memory + dot + states[i].text + dot + "play, pause, then tap the spiral") << states[i].text;
        for (size_t j = i; j < states.size(); ++j)
            states[j].clear();
    }

    processor.transportPaused = true;
    processor.startMidiLearn ("patience");
    EXPECT_EQ (e.updateStatusText(), memory + dot + "MIDI learn: move a controller for patience");
    processor.learningFreezeNote = true;
    EXPECT_EQ (e.updateStatusText(), memory + dot + "MIDI learn: play a note for FREEZE");
    processor.startMidiLearn ({});
    processor.transportPaused = false;
}

TEST_F (WindowTest, TheStatusLineCountsTheLastPhrase)
{
    auto& e = open();
    processor.memory.prepare (48000.0);
    processor.detector.prepare (48000.0);

    const auto phraseText = [] (const qnby::dsp::Phrase& phrase)
    { return juce::String ((double) (phrase.end - phrase.start) / 48000.0, 1) + " s"; };

    const auto one = recordPhrase (processor.memory, processor.detector, 1);
    ASSERT_EQ (one.onsetCount, 1);
    EXPECT_TRUE (e.updateStatusText().endsWith (dot + "phrase 1" + dot + "1 snippet" + dot + phraseText (one)));

    recordPhrase (processor.memory, processor.detector, 2);
    const auto four = recordPhrase (processor.memory, processor.detector, 4);
    ASSERT_EQ (four.onsetCount, 4);
    EXPECT_TRUE (e.updateStatusText().contains (dot + "phrase 3" + dot + "4 snippets" + dot));

    processor.memory.validCount = (std::int64_t) (14.2 * 48000.0) + 10;
    setPlain ("sync", 1.0f);
    processor.hostBpm = 120.0;
    processor.replyCountdown = 72000;
    EXPECT_EQ (e.updateStatusText(), "memory 14.2 / 30 s" + dot + "sync 120 bpm" + dot + "answer in 1.5 s" + dot + "phrase 3" + dot
                                         + "4 snippets" + dot + phraseText (four));
    processor.replyCountdown = -1;
}

TEST_F (WindowTest, TheTranscriptShowsTheLastRepliesAndReplaysAClickedOne)
{
    auto& e = open();
    EXPECT_EQ (e.replyIndexAt ({ 600, 420 }), 0);

    logReply (processor, 1, planOf (3));
    auto shuffled = planOf (4);
    shuffled.shuffled = true;
    std::swap (shuffled.snippets[0], shuffled.snippets[2]);
    logReply (processor, 2, shuffled);

    const auto image = snapshotOf (e);
    writeSnapshotForReview (e, "window-transcript");
    // Each chip is filled with its colour at 0.18 of the row's opacity: 1 for reply 2 at baseline
    // 408, 0.6 for reply 1 at 430.
    const auto panel = juce::Colour (0xFFF4EFE6), ink = juce::Colour (0xFF2B2622), shuffle = juce::Colour (0xFFC08A2B);
    EXPECT_TRUE (near (pixelAt (image, 632, 403), panel.interpolatedWith (shuffle, 0.18f), 4));
    EXPECT_TRUE (near (pixelAt (image, 632, 425), panel.interpolatedWith (ink, 0.18f * 0.6f), 4));
    EXPECT_TRUE (near (pixelAt (image, 632, 447), panel, 2)); // no third reply

    EXPECT_EQ (e.replyIndexAt ({ 600, 420 }), 1);
    EXPECT_EQ (e.replyIndexAt ({ 600, 400 }), 2);
    EXPECT_EQ (e.replyIndexAt ({ 600, 440 }), 0);
    EXPECT_EQ (e.replyIndexAt ({ 551, 420 }), 0);

    putOnDesktop (e);
    const PeerMouse mouse { e };
    mouse.send ({ 600, 420 }, {});
    EXPECT_TRUE (e.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::PointingHandCursor)); // a row that replays
    mouse.send ({ 600, 445 }, {});
    EXPECT_TRUE (e.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::NormalCursor));
    mouse.click ({ 600, 420 });
    EXPECT_EQ (processor.replayRequest.exchange (0), 1);
    mouse.click ({ 600, 440 });
    EXPECT_EQ (processor.replayRequest.load(), 0);

    logReply (processor, 9, planOf (2)); // slot 1 now holds reply 9
    EXPECT_EQ (e.replyIndexAt ({ 600, 420 }), 0);
}

TEST_F (WindowTest, TheEditorNamesItsOwnAreasForTheTips)
{
    auto& e = open();
    EXPECT_EQ (e.getTipKeyAt (e, { 600, 80 }), "status");
    EXPECT_EQ (e.getTipKeyAt (e, { 600, 400 }), "transcript");
    EXPECT_EQ (e.getTipKeyAt (e, { 600, 200 }), "");
    EXPECT_EQ (e.getTipKeyAt (e.spiral, { 600, 80 }), "");
    e.setHoodOpen (false);
    EXPECT_EQ (e.getTipKeyAt (e, { 600, 80 }), "");
}

TEST_F (WindowTest, TheSettingsMenuActsOnTheStateItOpenedWith)
{
    auto& e = open();
    setPlain ("freeze", 1.0f);
    e.showSettingsMenu (&e.settingsButton);
    ASSERT_EQ (caught.menus.size(), 1u);
    EXPECT_EQ (caught.menus[0].options.getTargetComponent(), &e.settingsButton);

    const auto lines = linesOf (caught.menus[0].menu);
    juce::StringArray texts;
    for (const auto& line : lines)
        texts.add (line.separator ? juce::String ("---") : juce::String (line.id) + " " + line.text);
    EXPECT_EQ (texts.joinIntoString ("|"), "0 Look|1 Close the hood|5 Show tips|---|2 Unfreeze|3 Forget|---|4 Manual");
    const auto looks = linesOf (caught.menus[0].menu, true);
    EXPECT_TRUE (looks[1].ticked && looks[1].text == "Ink");

    setPlain ("freeze", 0.0f);
    setPlain ("freeze", 1.0f);
    caught.menus[0].done (2);
    EXPECT_EQ (plain ("freeze"), 0.0f);

    e.showSettingsMenu (nullptr);
    caught.menus.back().done (3);
    EXPECT_TRUE (processor.forgetRequest.load());
    caught.menus.back().done (11);
    EXPECT_EQ (processor.lookIndex.load(), 1);
    caught.menus.back().done (5);
    EXPECT_FALSE (tips::areTipsEnabled());
    caught.menus.back().done (1);
    EXPECT_FALSE (processor.hoodOpen.load());
    tips::setTipsEnabled (true);

    e.showSettingsMenu (nullptr);
    editor.reset();
    caught.menus.back().done (12);
    EXPECT_EQ (processor.lookIndex.load(), 1);
}

TEST_F (WindowTest, TheManualIsWrittenAnewAndOpenedOrElseOffered)
{
    auto& e = open();
    std::vector<juce::File> opened;
    tolvane::platform::setFileOpenerForTesting ([&opened] (const juce::File& f) { opened.push_back (f); return true; });

    int size = 0;
    const auto* data = theme::getNamedResource ("QuenbryManual_pdf", size);
    e.exportManual();
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0].getFileName(), "Quenbry Manual.pdf");
    EXPECT_TRUE (tolvane::platform::fileHolds (opened[0], data, (size_t) size));

    opened[0].replaceWithText ("%PDF-1.4 stale copy of the same length? no");
    e.exportManual();
    ASSERT_EQ (opened.size(), 2u);
    EXPECT_TRUE (tolvane::platform::fileHolds (opened[1], data, (size_t) size));

    CaughtChooser chooser;
    tolvane::platform::setFileOpenerForTesting ([] (const juce::File&) { return false; });
    e.exportManual();
    const auto described = tolvane::platform::describeChooser (e.getManualChooser());
    ASSERT_TRUE (described.has_value());
    EXPECT_EQ (described->title, "Save the manual");
    EXPECT_EQ (described->pattern, "*.pdf");
    EXPECT_EQ (described->start, tolvane::platform::documentsFolder().getChildFile ("Quenbry Manual.pdf"));
    EXPECT_EQ (chooser.flags, tolvane::platform::manualChooserFlags);

    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("chosen/Manual.pdf");
    ASSERT_TRUE (chosen.getParentDirectory().createDirectory()); // a dialog only offers folders that exist
    ASSERT_TRUE (chooser.completion != nullptr);
    chooser.completion (chosen);
    EXPECT_TRUE (tolvane::platform::fileHolds (chosen, data, (size_t) size));
}
