/*
 * Checks the Halvesk editor by way of its own child components: window sizes, layout, fonts,
 * preset menu, knobs, shape selectors, the two pages, the reels and the manual. A typical test
 * opens the editor on the fixture's processor, then sets a parameter, calls a component's handler
 * directly or steps the timer by hand. The result is read from the processor, from a component or
 * from the menu turned into text. Several checks kept in tapeeditortest are handed a function that
 * makes an editor instead of an open one.
 */
#include "plugins/halvesk/editor/ManualChooser.h"
#include "plugins/halvesk/editor/tests/HalveskEditorTestSupport.h"
#include "plugins/wendrick/editor/tests/TapeEditorChecks.h"
#include "shared/decks/SettingsMenu.h"
#include "shared/platform/Folders.h"
#include "shared/testing/StubOpener.h"

#include <BinaryData.h>


using HalveskWindow = halvesktest::EditorFixture;
using tolvane::testing::mouseAt;

TEST_F (HalveskWindow, TheProcessorOpensThisEditor)
{
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    EXPECT_NE (dynamic_cast<HalveskEditor*> (created.get()), nullptr);
}

TEST_F (HalveskWindow, WindowSizeFollowsTheStoredScale)
{
    // The expected size is 940 x 532 times the stored scale, held between 0.75 and 2. So 3 gives
    // 1880 x 1064, the same as 2.0, and 0.1 gives 705 x 399, the same as 0.75. Nothing stored, or
    // a value that is no number, gives the design size.
    tapeeditortest::expectWindowSizes ("Halvesk", { 940, 532 }, [this] { return std::make_unique<HalveskEditor> (processor); },
                                       {
                                           { "none", {}, 940, 532 },
                                           { "75 %", 0.75, 705, 399 },
                                           { "125 %", 1.25, 1175, 665 },
                                           { "200 %", 2.0, 1880, 1064 },
                                           { "3", 3.0, 1880, 1064 },
                                           { "0.1", 0.1, 705, 399 },
                                           { "nan", "nan", 940, 532 },
                                           { "abc", "abc", 940, 532 },
                                       });
}

TEST_F (HalveskWindow, ChosenSizeIsStoredTickedAndUsedByTheNextEditor)
{
    // 1150 is the menu id of the 1.5 scale, and 1.5 times 940 x 532 is 1410 x 798.
    tapeeditortest::expectChosenSizeIsKept ("Halvesk", [this] { return std::make_unique<HalveskEditor> (processor); }, 1150, 1.5f, { 1410, 798 });
    EXPECT_FALSE (getSettingsFile ("Wendrick").exists()) << "each product has its own settings";

    int ticked = 0;
    // The menu is built from the scale of a newly opened editor, so the right tick also shows that
    // the stored size reached that editor.
    const auto menu = settingsMenu::make (open().getUiScale());
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().isTicked)
            ticked = it.getItem().itemID;
    EXPECT_EQ (ticked, 1150);
}

TEST_F (HalveskWindow, BoundsAtTheDesignSize)
{
    auto& e = open();
    auto& easy = e.easyPage;
    auto& pro = e.proPage;

    // Both pages begin 64 below the top and fill the rest, 532 - 64 = 468. The bounds of what lies
    // on a page count from that page's corner, not from the window's. Deck B mirrors deck A: 940 -
    // 14 - 380 = 546 on the pro page and 940 - 14 - 270 = 656 on the easy page.
    tapeeditortest::expectBounds ({
        { "previous", &e.previousButton, { 556, 17, 30, 30 } },
        { "preset box", &e.presetBox, { 590, 17, 220, 30 } },
        { "next", &e.nextButton, { 814, 17, 30, 30 } },
        { "random", &e.randomButton, { 852, 17, 30, 30 } },
        { "settings", &e.settingsButton, { 890, 17, 30, 30 } },
        { "mode switch", &e.modeSwitch, { 400, 17, 140, 30 } },
        { "easy page", &easy, { 0, 64, 940, 468 } },
        { "pro page", &pro, { 0, 64, 940, 468 } },
        { "dialog", &e.presetDialog, { 0, 0, 940, 532 } },
        { "pro deck A", &pro.deckA, { 14, 14, 380, 440 } },
        { "pro deck B", &pro.deckB, { 546, 14, 380, 440 } },
        { "pro spread", &pro.spreadKnob, { 422, 144, 96, 110 } },
        { "pro output", &pro.outputKnob, { 422, 268, 96, 110 } },
        { "easy deck A", &easy.deckA, { 14, 14, 270, 440 } },
        { "easy deck B", &easy.deckB, { 656, 14, 270, 440 } },
        { "delay", &easy.delayKnob, { 326, 56, 128, 174 } },
        { "motion", &easy.motionKnob, { 470, 56, 160, 206 } },
        { "offset", &easy.offsetDisplay, { 310, 270, 320, 62 } },
        { "shape", &easy.shapeSelector, { 314, 340, 98, 106 } },
        { "easy output", &easy.outputKnob, { 416, 338, 106, 110 } },
        { "easy spread", &easy.spreadKnob, { 522, 338, 108, 110 } },
    });

    EXPECT_FALSE (e.presetLabel.isVisible()) << "no caption before the preset bar";
    EXPECT_EQ (e.presetLabel.getParentComponent(), nullptr);

    // The buttons are reached through the tooltip base class they share, so one loop can check
    // them all.
    const std::pair<juce::SettableTooltipClient*, const char*> tips[] = {
        { &e.previousButton, "Previous preset" },
        { &e.nextButton, "Next preset" },
        { &e.randomButton, "Random: set everything to new, random values" },
        { &e.settingsButton, "Window size and manual" },
    };
    for (const auto& [client, tip] : tips)
        EXPECT_EQ (client->getTooltip(), tip);

    for (auto* knob : { &easy.delayKnob, &easy.outputKnob, &easy.spreadKnob })
        EXPECT_TRUE (knob->slider.getTooltip().isEmpty());
}

TEST_F (HalveskWindow, FacesFollowTheFontsStyle)
{
    // Faces are looked up through the open editor's look-and-feel, as every text of the window is.
    auto& e = open();
    auto& lookAndFeel = e.getEditorLookAndFeel();
    const auto sans = juce::Font::getDefaultSansSerifFontName();

    struct Case
    {
        juce::Font font;
        const char* family;
        const char* style;
    };
    // In these cases a style with bold in its name, in either spelling and with or without italic,
    // gets the Bold face. The others, Medium and Italic among them, get Regular.
    const Case cases[] = {
        { juce::Font (sans, "Bold", 14.0f), "Lato", "Bold" },
        { juce::Font (sans, "SemiBold", 14.0f), "Lato", "Bold" },
        { juce::Font (sans, "Semibold", 14.0f), "Lato", "Bold" },
        { juce::Font (sans, "Bold Italic", 14.0f), "Lato", "Bold" },
        { juce::Font (sans, 14.0f, juce::Font::bold), "Lato", "Bold" },
        { juce::Font (sans, "Regular", 14.0f), "Lato", "Regular" },
        { juce::Font (sans, "Medium", 14.0f), "Lato", "Regular" },
        { juce::Font (sans, "Light", 14.0f), "Lato", "Regular" },
        { juce::Font (sans, "Italic", 14.0f), "Lato", "Regular" },
        { uiFont (14.0f, true), "Lato", "Bold" },
        { uiFont (14.0f, false), "Lato", "Regular" },
    };

    for (const auto& c : cases)
    {
        const auto face = lookAndFeel.getTypefaceForFont (c.font);
        // A missing face has to end the test here, because the next lines read from it.
        ASSERT_NE (face, nullptr) << c.font.getTypefaceStyle();
        EXPECT_EQ (face->getName(), c.family) << c.font.getTypefaceStyle();
        EXPECT_EQ (face->getStyle(), c.style) << c.font.getTypefaceStyle();
    }

    // A family asked for by its own name must not be swapped for Lato, unlike the default sans
    // serif name above.
    const auto other = lookAndFeel.getTypefaceForFont (juce::Font ("DejaVu Sans", "Bold", 14.0f));
    ASSERT_NE (other, nullptr);
    EXPECT_NE (other->getName(), "Lato");
}

TEST_F (HalveskWindow, EditorsShareOneUiFontsWhichGoesWithTheLast)
{
    // The fonts object the editors share is also installed as JUCE's default look-and-feel, so a
    // cast of the default tells whether it is in place.
    const auto isUiFonts = [] { return dynamic_cast<UiFonts*> (&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; };
    // A fonts object left behind by an earlier test would make the checks below meaningless, so
    // the test stops if there is one.
    ASSERT_FALSE (isUiFonts());

    auto& first = open();
    HalveskProcessor other;
    auto second = std::make_unique<HalveskEditor> (other);
    EXPECT_EQ (first.getEditorLookAndFeel().getFonts(), second->getEditorLookAndFeel().getFonts());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), first.getEditorLookAndFeel().getFonts().get());
    // A weak pointer does not keep the fonts alive, so it can show the moment the last editor lets
    // go of them.
    const std::weak_ptr<UiFonts> shared = first.getEditorLookAndFeel().getFonts();

    // The editor that was opened first is also closed first, which shows that the fonts do not
    // belong to the editor that brought them in. The reference named first must not be used after
    // this.
    editor.reset();
    EXPECT_TRUE (isUiFonts()) << "the second editor still holds the faces";
    second.reset();
    EXPECT_TRUE (shared.expired());
    EXPECT_FALSE (isUiFonts());

    // With the old fonts gone, a new editor has to create and install them again rather than rely
    // on the expired object.
    auto& third = open();
    EXPECT_TRUE (isUiFonts());
    EXPECT_EQ (third.getEditorLookAndFeel().getTypefaceForFont (uiFont (12.0f, true))->getStyle(), "Bold");
}

TEST_F (HalveskWindow, TheManualChooserAsksWhereToSaveTheHalveskManual)
{
    const auto start = tolvane::platform::documentsFolder().getChildFile ("Halvesk-v1.1.0-Manual.pdf");
    // The chooser is built and described but never launched here, so no dialog is needed to check
    // its title, start and pattern.
    const auto chooser = makeManualChooser (start);
    const auto description = tolvane::platform::describeChooser (chooser.get());
    ASSERT_TRUE (description.has_value());
    EXPECT_EQ (description->title, "Save the Halvesk manual");
    EXPECT_EQ (description->start, start);
    EXPECT_EQ (description->pattern, "*.pdf");
}

TEST_F (HalveskWindow, PresetMenuListsEasyProAndMyPresets)
{
    auto& e = open();
    const auto text = menuText();
    // Item ids are the program number plus one: Classic ADT is program 0 and item 1, Random Wobble
    // is program 5 and item 6. The numbering runs on across the Pro heading, where Classic Double
    // is item 7, and the "Pro: " in front of the stored names is left out.
    EXPECT_TRUE (text.startsWith ("# Easy\nClassic ADT =1\n")) << text;
    EXPECT_TRUE (text.contains ("Random Wobble =6\n# Pro\nClassic Double =7\n")) << text;
    EXPECT_FALSE (text.contains ("Pro: ")) << text;
    // With no user presets a disabled item, 999, fills their section, so the heading never stands
    // over nothing. Delete is off as well, since a factory preset is loaded.
    EXPECT_TRUE (text.contains ("Init (A clean, B off) =14\n# My Presets\n(none yet) =999 (off)\n---\n")) << text;
    EXPECT_TRUE (text.endsWith ("Delete preset =3002 (off)\nShow preset folder =3003")) << text;

    // Saving also makes the new preset the loaded one: the box shows its name, and item 3002
    // becomes enabled and names the preset it would delete.
    e.savePresetNamed ("Lead Vox");
    const auto files = getUserPresetFiles (HalveskProcessor::product());
    // The count has to hold before files[0] is read.
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "Lead Vox.hlvpreset");
    EXPECT_EQ (files[0].getParentDirectory().getFullPathName(),
               juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config/Tolvane/Halvesk/Presets").getFullPathName());
    EXPECT_EQ (shown(), "Lead Vox");
    EXPECT_TRUE (menuText().contains ("Delete \"Lead Vox\" =3002\n")) << menuText();
}

TEST_F (HalveskWindow, MotionKnobDoubleClickOnMovementResetsItAndTheHiddenTrimsOnly)
{
    auto& knob = open().easyPage.motionKnob;
    // All five values start away from their defaults, so a value that was reset can be told from
    // one that never moved.
    const std::pair<const char*, float> edited[] = {
        { "movement", 80.0f }, { "wow_trim", 30.0f }, { "flutter_trim", -20.0f }, { "depth_trim", 0.4f }, { "rate_trim", -0.3f },
    };
    for (const auto& [id, value] : edited)
        processor.setParameterValue (id, value);

    const auto area = knob.getKnobArea();
    // The point lies straight above the centre, nine tenths of the way to the top edge: in an area
    // 100 high that is 0.9 * 50 = 45 up.
    const auto onMovement = area.getCentre().translated (0.0f, -0.9f * area.getHeight() / 2.0f);
    // If the knob's zones are ever laid out differently, this stops the test before it
    // double-clicks the wrong one.
    ASSERT_EQ (knob.getZoneAt (onMovement), TripleKnob::movement);
    knob.mouseDoubleClick (mouseAt (knob, onMovement, 2));

    // 40 is movement's default, and the wow and flutter trims default to 0.
    EXPECT_FLOAT_EQ (plain ("movement"), 40.0f);
    EXPECT_FLOAT_EQ (plain ("wow_trim"), 0.0f);
    EXPECT_FLOAT_EQ (plain ("flutter_trim"), 0.0f);
    // These two trims must keep their edited values. They are compared with a tolerance because
    // they are stored as 0 to 1 and converted back: 0.4 in the range -1 to 1 is held as 0.7.
    EXPECT_NEAR (plain ("depth_trim"), 0.4f, 1.0e-4f);
    EXPECT_NEAR (plain ("rate_trim"), -0.3f, 1.0e-4f);
}

TEST_F (HalveskWindow, MotionLegendShowsOneDeck)
{
    struct Case
    {
        float depthMs, rateHz;
        const char* depth;
        const char* rate;
    };
    // The texts also fix the rounding: 3.25 ms keeps two decimals, 12.4 ms has one, 0.7 Hz is
    // filled up to 0.70 and 1.234 Hz is cut to 1.23.
    const Case cases[] = { { 3.25f, 0.7f, "3.25 ms", "0.70 Hz" }, { 12.4f, 1.234f, "12.4 ms", "1.23 Hz" } };

    for (const auto& c : cases)
    {
        TripleKnob::MotionValues motion;
        motion.leftDepthMs = c.depthMs;
        motion.leftRateHz = c.rateHz;
        motion.rightDepthMs = 19.0f; // never shown for one deck
        motion.rightRateHz = 2.9f;
        EXPECT_EQ (TripleKnob::depthLegendText (motion, true), c.depth);
        EXPECT_EQ (TripleKnob::rateLegendText (motion, true), c.rate);
    }
}

TEST_F (HalveskWindow, ShapeClicksSetOnlyTheirDecksShape)
{
    auto& e = open();

    struct Case
    {
        const char* name;
        ShapeSelector* selector;
        const char* parameter;
    };
    // The selector on the easy page sets deck B's shape, so two of the three cases share a
    // parameter.
    const Case cases[] = {
        { "easy", &e.easyPage.shapeSelector, "b_shape" },
        { "pro deck A", &e.proPage.deckA.shapeSelector, "a_shape" },
        { "pro deck B", &e.proPage.deckB.shapeSelector, "b_shape" },
    };

    for (const auto& c : cases)
    {
        // Both shapes go back to 0 in each round, otherwise the click of the round before would
        // still show in b_shape.
        processor.setParameterValue ("a_shape", 0.0f);
        processor.setParameterValue ("b_shape", 0.0f);
        // The whole saved state is compared, not just the shape, so a change to another stored
        // parameter would be noticed too.
        juce::MemoryBlock before;
        processor.getStateInformation (before);

        auto& selector = *c.selector;
        const auto selected = selector.getCell (0).getCentre();
        selector.mouseDown (mouseAt (selector, selected));
        juce::MemoryBlock afterSame;
        processor.getStateInformation (afterSame);
        EXPECT_EQ (before, afterSame) << c.name << ": the selected shape again sets nothing";

        // Cell numbers match parameter values, so a click in cell 1 must give 1.0.
        const auto triangle = selector.getCell (1).getCentre();
        selector.mouseDown (mouseAt (selector, triangle));
        EXPECT_FLOAT_EQ (plain (c.parameter), 1.0f) << c.name;
        // Each case names the parameter it should change, and the one that must stay at 0 is the
        // other deck's.
        const auto otherDeck = juce::String (c.parameter) == "a_shape" ? "b_shape" : "a_shape";
        EXPECT_FLOAT_EQ (plain (otherDeck), 0.0f) << c.name;
    }
}

TEST_F (HalveskWindow, PageAndSwitchFollowTheHostsModeWithinOneTick)
{
    auto& e = open();
    ASSERT_EQ (e.getShownPage(), 0);
    EXPECT_TRUE (e.easyPage.isVisible());
    EXPECT_FALSE (e.proPage.isVisible());

    // The choice has two entries, Easy and Pro, so the host's 0 to 1 value of 1.0 selects Pro and
    // 0.0 selects Easy.
    processor.parameters.getParameter ("mode")->setValueNotifyingHost (1.0f);
    // The tick is called by hand, so a single one has to bring both the page and the switch into
    // line with the parameter.
    e.timerCallback();
    EXPECT_EQ (e.getShownPage(), 1);
    EXPECT_TRUE (e.proPage.isVisible());
    EXPECT_FALSE (e.easyPage.isVisible());
    EXPECT_FALSE (e.modeSwitch.easy);

    processor.parameters.getParameter ("mode")->setValueNotifyingHost (0.0f);
    e.timerCallback();
    EXPECT_EQ (e.getShownPage(), 0);
    EXPECT_TRUE (e.modeSwitch.easy);

    // The switch reports false for Pro. Here no tick follows, so the page must change within the
    // call, and the parameter with it.
    e.modeSwitch.onChange (false);
    EXPECT_EQ (e.getShownPage(), 1);
    EXPECT_GE (processor.modeValue->load(), 0.5f);
}

TEST_F (HalveskWindow, AMutedDeckBsReelEasesToAStopWhileDeckAsTurns)
{
    auto& e = open();
    // No audio is processed in this test, so it writes the values that the editor reads on its
    // ticks.
    processor.runningA = true;
    processor.runningB = false;
    processor.delayMsB = 18.0f;

    const auto startA = e.easyPage.deckA.reel.getRotation();
    // The reel slows down over several ticks instead of stopping at once, and 60 of them are
    // enough to bring its level below 0.01.
    for (int i = 0; i < 60; ++i)
        e.timerCallback();

    EXPECT_LT (e.easyPage.deckB.reel.getLevel(), 0.01f);
    EXPECT_NEAR (e.easyPage.deckA.reel.getLevel(), 1.0f, 1.0e-6f);
    EXPECT_NE (e.easyPage.deckA.reel.getRotation(), startA);

    const auto stoppedAt = e.easyPage.deckB.reel.getRotation();
    e.timerCallback();
    // The tolerance leaves room for the small turn that a level just above zero may still cause.
    EXPECT_NEAR (e.easyPage.deckB.reel.getRotation(), stoppedAt, 0.01f);
    // Deck B's delay is still 18 ms, but a muted deck has no offset to show, so the text takes its
    // place.
    EXPECT_EQ (e.easyPage.offsetDisplay.getValueText(), "B muted");
}

TEST_F (HalveskWindow, ManualIsWrittenOnceToAPrivateFolderAndOpenedFromThere)
{
    int size = 0;
    const auto* pdf = BinaryData::getNamedResource ("HalveskManual_pdf", size);
    ASSERT_NE (pdf, nullptr);
    ASSERT_GT (size, 1000);
    // Only the first four bytes are read, the mark that a PDF file begins with.
    EXPECT_EQ (juce::String (static_cast<const char*> (pdf), 4), "%PDF");

    const auto target = HalveskEditor::getManualExportFile();
    EXPECT_EQ (target.getFileName(), "Halvesk-v1.1.0-Manual.pdf");
    tapeeditortest::expectManualWrittenOnceAndOpened ([this] { return std::make_unique<HalveskEditor> (processor); }, target, pdf, size);
}

TEST_F (HalveskWindow, AViewerThatFailsLeavesTheChooserOpenAtTheDocumentsFolder)
{
    // Returning false stands for a viewer that could not be started.
    tolvane::platform::setFileOpenerForTesting ([] (const juce::File&) { return false; });
    juce::FileChooser* launched = nullptr;
    // The launcher notes the chooser and never answers it, so it stays open and can be described
    // below.
    tolvane::platform::setChooserLauncherForTesting ([&] (juce::FileChooser& chooser, int, std::function<void (const juce::File&)>)
                                                     { launched = &chooser; });

    auto& e = open();
    e.saveManual();
    tolvane::testing::pump (50);
    EXPECT_TRUE (e.isManualChooserOpen());
    // Both asserts guard what follows: the pointer is described next, and the description is read
    // after that.
    ASSERT_NE (launched, nullptr);
    const auto description = tolvane::platform::describeChooser (launched);
    ASSERT_TRUE (description.has_value());
    EXPECT_EQ (description->title, "Save the Halvesk manual");
    EXPECT_EQ (description->start, tolvane::platform::documentsFolder().getChildFile ("Halvesk-v1.1.0-Manual.pdf"));
    EXPECT_EQ (description->pattern, "*.pdf");
}

TEST_F (HalveskWindow, ABuildWithoutTheManualSaysSo)
{
    tapeeditortest::expectMissingManualIsReported ([this] { return std::make_unique<HalveskEditor> (processor); });
}

TEST_F (HalveskWindow, TheManualThroughTheSystemOpenerNeverHoldsTheWindow)
{
    auto& editor = open();
    // The local name editor hides the fixture's pointer of the same name. The lambda holds a
    // reference to the window, so the window has to stay open until the check returns.
    tolvane::testing::expectManualReturnsAtOnceAndFallsBackToTheDialog ([&editor] { editor.settingsMenuItemChosen (HalveskEditor::manualMenuId); });
}
