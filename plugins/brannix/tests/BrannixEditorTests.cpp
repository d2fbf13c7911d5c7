/*
 * Tests the editor and its eye view without any audio running. Time moves when a test calls
 * advance or holds a timed press, so fades, glides and hold progress can be worked out in frames.
 * Patches arrive through the processor, by roll or by state load, and the eye picks them up on its
 * next advance. Results are read from the view's getters, or from pixels of a snapshot where the
 * drawing itself matters. The look is an atomic on the processor, so tests set it directly and
 * then advance one frame.
 */
#include "plugins/brannix/editor/BrannixEditor.h"
#include "plugins/brannix/processor/BrannixProcessor.h"
#include "plugins/brannix/processor/PatchXml.h"
#include "plugins/brannix/tests/BrannixTestSupport.h"
#include "plugins/brannix/tests/TestPatches.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/TimedPress.h"
#include "shared/testing/StubOpener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using brannix::testing::BrannixFixture;
using brannix::testing::patchOf;
using tolvane::testing::pressFor;

namespace
{
// A single click at the component's centre, with no drag. The press position equals the current
// one, and the component is both the event's target and its origin.
juce::MouseEvent mouseEvent (juce::Component& component, juce::ModifierKeys mods)
{
    const juce::Point<float> centre ((float) component.getWidth() / 2.0f, (float) component.getHeight() / 2.0f);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1,
                             false);
}

} // namespace

using BrannixEditorTest = BrannixFixture;

// The eye is centred across the window: 50 + 420 + 50 = 520. Its radius is 209, one pixel less
// than half of its 420 px side.
TEST_F (BrannixEditorTest, FixedWindowWithTheEyeInTheMiddle)
{
    BrannixEditor editor (*processor);
    EXPECT_EQ (editor.getWidth(), 520);
    EXPECT_EQ (editor.getHeight(), 640);
    EXPECT_FALSE (editor.isResizable());
    EXPECT_EQ (editor.getEye().getBounds(), juce::Rectangle<int> (50, 104, 420, 420));
    EXPECT_FLOAT_EQ (editor.getEye().getRadius(), 209.0f);
    EXPECT_EQ (&editor.getLookAndFeel(), &editor.getMenuLook());
    EXPECT_EQ (&editor.getEye().getLookAndFeel(), &editor.getMenuLook()) << "the menus inherit the editor's look";
    EXPECT_FALSE (editor.getWantsKeyboardFocus());
    EXPECT_TRUE (processor->hasEditor());
}

TEST_F (BrannixEditorTest, LooksClampShareOneSetAndRecolourTheMenus)
{
    struct Case
    {
        int look;
        const char* title;
        juce::uint32 background;
    };
    // Looks outside 0..2 are clamped: -1 must show look 0 and 5 must show look 2.
    const Case cases[] = { { -1, "Brannix", 0xffefe9de }, { 0, "Brannix", 0xffefe9de }, { 1, "BRANNIX", 0xff16151b },
                           { 2, "BRANNIX", 0xff070b16 }, { 5, "BRANNIX", 0xff070b16 } };

    // A weak pointer watches the shared set without keeping it alive, so the counts below see just
    // the real holders.
    std::weak_ptr<brnx::theme::Themes> shared;
    {
        auto other = makePrepared();
        // This second window stays on look 2 while the first one runs through the cases, so a look
        // leaking between processors would show in its title when the other turns to look 0.
        other->look = 2;
        BrannixEditor second (*other);
        for (const auto& c : cases)
        {
            processor->look = c.look;
            BrannixEditor editor (*processor);
            EXPECT_EQ (editor.currentLook().title, c.title) << c.look;
            EXPECT_EQ (editor.currentLook().background.getARGB(), c.background) << c.look;
            EXPECT_EQ (second.currentLook().title, "BRANNIX") << "each window shows its own processor's look";

            const auto image = editor.createComponentSnapshot ({ 0, 0, 520, 40 });
            EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), c.background) << c.look;
            // The shared pointer returned here is a temporary that dies with the statement, so it
            // adds nothing to the use count read after the loop.
            shared = brnx::theme::getThemes();
        }
        // The editors made in the loop are gone by now, each destroyed at the end of its pass.
        EXPECT_EQ (shared.use_count(), 2) << "the second editor and its eye hold the one set";

        processor->look = 0;
        BrannixEditor editor (*processor);
        auto& menus = editor.getMenuLook();
        EXPECT_EQ (menus.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xfff4efe6u);
        processor->look = 1;
        // Setting the atomic does not recolour anything by itself. The eye compares looks when it
        // advances, and the menu colours follow from that.
        editor.getEye().advance (0.016f); // the next frame notices the new look
        EXPECT_EQ (menus.findColour (juce::PopupMenu::backgroundColourId).getARGB(), 0xff1b1a21u);
        EXPECT_EQ (menus.findColour (juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xffe9e4d8u);
        EXPECT_EQ (menus.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xff1b1a21u);
        EXPECT_FLOAT_EQ (menus.getPopupMenuFont().getHeight(), 14.0f);

        juce::TextButton button;
        // Button text does not simply scale with the button: 20 px of height gives 10 px text, but
        // 40 px gives 14 px rather than 20.
        EXPECT_FLOAT_EQ (menus.getTextButtonFont (button, 20).getHeight(), 10.0f);
        EXPECT_FLOAT_EQ (menus.getTextButtonFont (button, 40).getHeight(), 14.0f);
    }
    EXPECT_TRUE (shared.expired()) << "the set goes with its last holder";
}

TEST_F (BrannixEditorTest, TapRollsAndHoldMutates)
{
    BrannixEye eye (*processor);
    eye.setBounds (0, 0, 420, 420);
    eye.advance (0.016f);

    const int rollId = processor->getPatch().rollId;
    // A press becomes a hold at 0.28 s, so 0.27 s is just short enough to count as a tap.
    pressFor (eye, 0.27);
    EXPECT_EQ (processor->getPatch().rollId, rollId + 1) << "a tap rolls";

    eye.advance (0.016f);
    // Mutations are counted through changeCount, since they leave rollId alone. The count is taken
    // after the tap so that its roll is not included.
    const int changes = processor->changeCount.load();
    pressFor (eye, 0.5);
    EXPECT_EQ (processor->getPatch().rollId, rollId + 1) << "a hold does not roll";
    const int mutations = processor->changeCount.load() - changes;
    EXPECT_GE (mutations, 1);
    EXPECT_LE (mutations, 2);
    // Half a second of pressing leaves 0.5 - 0.28 = 0.22 s of holding. The full arc takes 2.2 s,
    // so progress is about 0.1.
    EXPECT_GT (eye.getHoldProgress(), 0.09f);

    eye.mouseDown (mouseEvent (eye, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (eye.isMenuOpen());
    eye.mouseUp (mouseEvent (eye, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (processor->getPatch().rollId, rollId + 1) << "a release while the menu is open does nothing";
    juce::PopupMenu::dismissAllActiveMenus();
    // Result 0 is what a JUCE menu reports when it closes without a choice. It is passed in by
    // hand, so the check does not depend on the menu's own callback having been delivered.
    eye.handleMenuResult (0);
    EXPECT_FALSE (eye.isMenuOpen());
}

// The hit area is a disc around (210, 210) and not the square bounds. The point (5, 5) is about
// 290 px from the centre, well outside it.
TEST_F (BrannixEditorTest, DiscHitsAndScenes)
{
    BrannixEye eye (*processor);
    eye.setBounds (0, 0, 420, 420);
    EXPECT_TRUE (eye.hitTest (210 + 210, 210)) << "on the rim";
    EXPECT_FALSE (eye.hitTest (210 + 212, 210)) << "2 px outside";
    EXPECT_FALSE (eye.hitTest (5, 5)) << "a corner";

    struct Case
    {
        const char* name;
        brannix::BrannixPatch patch;
        int segments;
        float spin;
        float fade;
        int harsh;
    };
    // Seed and heat are set separately from the types because both steer the spin: the seed's
    // parity gives its sign and heat its speed.
    auto withSeed = [] (brannix::BrannixPatch p, int seed, float heat)
    {
        p.seed = seed;
        p.heat = heat;
        return p;
    };
    // The two three-slot tremolo rows show the spin rule: an odd seed without heat gives 0.25,
    // while an even seed with heat 0.5 gives -0.25 * 1.5 = -0.375. With two modulators, the later
    // slot wins, so types 4 then 3 give 0.14 and not 0.25. Delay and reverb lower the fade from
    // 0.035, which leaves longer trails.
    const Case cases[] = {
        { "one slot", withSeed (patchOf ({ 2 }), 1, 0.0f), 6, 0.06f, 0.035f, 0 },
        { "six slots, even seed", withSeed (patchOf ({ 0, 1, 2, 8, 11, 13 }), 4, 0.0f), 12, -0.06f, 0.035f, 4 },
        { "tremolo k0 1, odd seed", withSeed (patchOf ({ 4, 2, 11 }, 1.0f), 7, 0.0f), 6, 0.25f, 0.035f, 0 },
        { "tremolo k0 1, even seed, heat", withSeed (patchOf ({ 4, 2, 11 }, 1.0f), 8, 0.5f), 6, -0.375f, 0.035f, 0 },
        { "last modulator decides", withSeed (patchOf ({ 4, 3 }, 1.0f), 1, 0.0f), 6, 0.14f, 0.035f, 0 },
        { "delay", withSeed (patchOf ({ 5, 2, 0 }), 1, 0.0f), 6, 0.06f, 0.026f, 1 },
        { "reverb k0 1", withSeed (patchOf ({ 2, 6 }, 1.0f), 1, 0.0f), 6, 0.06f, 0.012f, 0 },
    };
    for (const auto& c : cases)
    {
        const auto scene = BrannixEye::buildScene (c.patch);
        EXPECT_EQ (scene.segments, c.segments) << c.name;
        EXPECT_NEAR (scene.spin, c.spin, 1e-6f) << c.name;
        EXPECT_NEAR (scene.fade, c.fade, 1e-6f) << c.name;
        EXPECT_EQ (scene.harshCount, c.harsh) << c.name;
        // Each slot contributes two shards, so one slot gives 2 and six slots give 12.
        EXPECT_EQ (scene.shards.size(), (size_t) c.patch.numSlots * 2) << c.name;
        EXPECT_GE (scene.complexity, 0.28f) << c.name;
        EXPECT_LE (scene.complexity, 0.95f) << c.name;
    }

    // The two shards of a slot are sized differently, so the first is checked for its reach and
    // the second for its size and facet.
    const auto one = BrannixEye::buildScene (patchOf ({ 9 }, 1.0f));
    EXPECT_FLOAT_EQ (one.shards[0].reach, 0.95f);
    EXPECT_FLOAT_EQ (one.shards[1].size, 0.23f);
    EXPECT_FLOAT_EQ (one.shards[1].facet, 0.75f);
}

TEST_F (BrannixEditorTest, RollsFlashStateLoadsDoNotAndLooksClearRipples)
{
    processor->look = 2;
    BrannixEye eye (*processor);
    eye.setBounds (0, 0, 420, 420);
    int lookChanges = 0;
    eye.onLookChanged = [&] { ++lookChanges; };
    eye.advance (0.016f);
    // The first frame reports the look even though nothing changed it since construction, so the
    // owner gets its colours set once at the start.
    EXPECT_EQ (lookChanges, 1);
    EXPECT_EQ (eye.getFlash(), 0.0f) << "the first frame adopts the patch quietly";
    EXPECT_TRUE (eye.getMirrorImage().isValid());
    // Twice the radius: 2 * 209 = 418.
    EXPECT_EQ (eye.getMirrorImage().getWidth(), 418);
    EXPECT_EQ (eye.getMirrorImage().getHeight(), 468);

    processor->rollNow();
    eye.advance (0.016f);
    EXPECT_GT (eye.getFlash(), 0.9f);
    EXPECT_EQ (eye.getRipples().size(), 1u);

    // Two seconds of frames let the roll's flash die away. Otherwise the small flash expected
    // after the state load could not be told from what the roll left behind.
    for (int i = 0; i < 100; ++i)
        eye.advance (0.02f);
    const auto patch = processor->getPatch();
    // The processor's own state is loaded back, so the slots stay the same and the shard count can
    // be compared with the patch copied just before.
    load (*processor, stateOf (*processor));
    eye.advance (0.016f);
    EXPECT_LT (eye.getFlash(), 0.01f) << "a state load changes the picture without a flash";
    EXPECT_EQ (eye.getScene().shards.size(), (size_t) patch.numSlots * 2);

    processor->rollNow();
    eye.advance (0.016f);
    // Makes sure there is a ripple to clear. Without one, the empty check after the look change
    // would pass for nothing.
    ASSERT_FALSE (eye.getRipples().empty());
    // Menu result 2 picks look 1; the processor was on look 2, so this is a real change.
    eye.handleMenuResult (2);
    EXPECT_EQ (processor->look.load(), 1);
    eye.advance (0.016f);
    EXPECT_EQ (lookChanges, 2);
    EXPECT_TRUE (eye.getRipples().empty());

    BrannixEye tiny (*processor);
    tiny.setBounds (0, 0, 0, 0);
    tiny.advance (0.016f);
    EXPECT_FALSE (tiny.getMirrorImage().isValid()) << "a zero-sized view makes no image";
}

TEST_F (BrannixEditorTest, HoldArcAndLevelRingAreDrawn)
{
    processor->look = 2;
    BrannixEye eye (*processor);
    eye.setBounds (0, 0, 420, 420);
    eye.advance (0.016f);
    // The button stays down while frames are advanced by hand, so the hold grows by exactly the
    // time given to advance.
    eye.mouseDown (mouseEvent (eye, juce::ModifierKeys::leftButtonModifier));
    for (int i = 0; i < 138; ++i)
        eye.advance (0.01f); // 0.28 s, then 1.1 s more: half of the arc
    EXPECT_NEAR (eye.getHoldProgress(), 0.5f, 0.01f);

    const auto image = eye.createComponentSnapshot (eye.getLocalBounds());
    const float arcRadius = eye.getRadius() - 12.0f;
    const auto arc = juce::Colour (0xff7fe0ff);
    // Compares colour channels with a tolerance of 40, for smoothed edges and blending, and
    // ignores alpha. The channels are bytes promoted to int before the subtraction, so a negative
    // difference does not wrap.
    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) < 40 && std::abs (a.getGreen() - b.getGreen()) < 40
            && std::abs (a.getBlue() - b.getBlue()) < 40;
    };
    // Half of the arc is filled, which covers the right side and leaves the left side free. The
    // sampled points lie 209 - 12 = 197 px from the centre, at x = 407 and x = 13.
    EXPECT_TRUE (near (image.getPixelAt (210 + (int) arcRadius, 210), arc)) << "right side";
    EXPECT_FALSE (near (image.getPixelAt (210 - (int) arcRadius, 210), arc)) << "left side";

    // Silence: every tick of the level ring unlit.
    const auto unlit = juce::Colour (0x598ca0be);
    // The tick ring lies 8 px inside the radius, so the top tick is sampled at y = 210 - 201 = 9.
    const auto top = image.getPixelAt (210, 210 - (int) (eye.getRadius() - 8.0f));
    EXPECT_GT (top.getBlue(), top.getRed()) << "the top tick is there";
    // Fails just when the pixel is near the lit colour and not near the unlit one. With some hues
    // both are close to the pixel, and such a match must not count as lit.
    EXPECT_FALSE (near (top, juce::Colour::fromHSV (eye.getScene().hue / 360.0f, 0.9f, 0.65f, 1.0f)) && ! near (top, unlit));
    eye.mouseUp (mouseEvent (eye, juce::ModifierKeys::leftButtonModifier));
}

TEST_F (BrannixEditorTest, ManualIsWrittenAgainOnEveryExport)
{
    const auto manual = BrannixEye::manualData();
    ASSERT_GT (manual.getSize(), 1000u);
    EXPECT_TRUE (juce::String ((const char*) manual.getData(), 4) == "%PDF");

    int opened = 0;
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File& file)
    {
        ++opened;
        juce::MemoryBlock written;
        EXPECT_TRUE (file.loadFileAsData (written));
        EXPECT_EQ (written, manual);
        EXPECT_EQ (file.getFileName(), "Brannix Manual.pdf");
        return true;
    });

    BrannixEye eye (*processor);
    eye.handleMenuResult (10);
    // Spoils the exported file between the two exports. Were an existing file kept, the second
    // call of the opener would read "stale" instead of the manual.
    eye.manualExportFile().replaceWithText ("stale");
    eye.handleMenuResult (10);
    EXPECT_EQ (opened, 2);
    tolvane::platform::setFileOpenerForTesting ({});
}

TEST_F (BrannixEditorTest, HouseFacesAndTheRingOnePixelInside)
{
    // Holding the pointer keeps the set alive, as no editor or eye exists yet in this test.
    const auto themes = brnx::theme::getThemes();
    struct Case
    {
        int look;
        const char* family;
    };
    for (const auto& c : { Case { 0, "Fraunces" }, Case { 1, "Josefin Sans" }, Case { 2, "IBM Plex Mono" } })
    {
        // Only the start of the name is compared, because a typeface name may go on after the
        // family. Title faces differ in all three looks; the menu face is shared by looks 0 and 2.
        EXPECT_TRUE (themes->get (c.look).titleFont.getTypefacePtr()->getName().startsWith (c.family)) << c.look;
        EXPECT_TRUE (themes->get (c.look).menuFont.getTypefacePtr()->getName().startsWith (c.look == 1 ? "Josefin Sans" : "IBM Plex Mono"))
            << c.look;
    }

    // Glass: the gold ring covers the two pixels just inside the disc's edge (R = 209 around 210).
    processor->look = 1;
    BrannixEye eye (*processor);
    eye.setBounds (0, 0, 420, 420);
    eye.advance (0.016f);
    const auto image = eye.createComponentSnapshot (eye.getLocalBounds());
    // The gold is about three quarters opaque over the dark ground, which gives red near 154 and
    // blue near 84.
    const auto ring = juce::Colour (0xff0e0d12).overlaidWith (juce::Colour (0xbfc9a86a));
    // Right, top and left. Each of these pixels covers the distance from 208 to 209 px from the
    // centre, the outermost pixel of the disc.
    for (const auto& p : { juce::Point<int> (418, 210), juce::Point<int> (210, 1), juce::Point<int> (1, 210) })
    {
        const auto pixel = image.getPixelAt (p.x, p.y);
        EXPECT_NEAR (pixel.getRed(), ring.getRed(), 30) << p.toString();
        EXPECT_NEAR (pixel.getBlue(), ring.getBlue(), 30) << p.toString();
    }
    EXPECT_EQ (image.getPixelAt (420, 210).getAlpha(), 0) << "nothing outside the disc";
}

TEST_F (BrannixEditorTest, TheManualThroughTheSystemOpenerNeverHoldsTheWindow)
{
    BrannixEye eye (*processor);
    // The helper takes just the action to run; result 10 is the menu's manual entry.
    tolvane::testing::expectManualReturnsAtOnceAndFallsBackToTheDialog ([&eye] { eye.handleMenuResult (10); });
}

// Ink lays its paper over the picture every frame; whatever was drawn before, the paper comes back.
// A loud rolled patch paints the whole disc, then a quiet patch whose figures stay within a fifth of
// the radius plays silence: after its figures have settled and the slowest fade Ink has had its time,
// the disc from 0.4 to 0.94 of the radius is paper again.
TEST_F (BrannixEditorTest, InkReturnsToPaperAfterALoudPatchAndSilence)
{
    processor->look = 0;
    BrannixEye eye (*processor);
    eye.setBounds (0, 0, 420, 420);
    constexpr float frame = 1.0f / 60.0f;

    processor->rollNow();
    // No audio block runs here to publish a level, so the test writes the one the eye reads.
    processor->outputLevel = 1.0f;
    for (int i = 0; i < 120; ++i)
        eye.advance (frame);

    // Every knob at 0: first figures reach 0.15 of the radius, second ones 0.10, both small. No
    // distorting, echoing or reverberating type.
    auto quiet = patchOf ({ 2, 9, 11 }, 0.0f);
    // Sets all four values of each slot, so that no figure is larger than the sizes given above,
    // whichever value drives it.
    for (int s = 0; s < quiet.numSlots; ++s)
        std::fill (quiet.slots[s].values, quiet.slots[s].values + 4, 0.0f);
    // The saved state serves as the wrapper: everything around the patch stays as the processor
    // wrote it and just the "Patch" element is swapped.
    const auto saved = stateOf (*processor);
    auto state = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (state, nullptr);
    state->removeChildElement (state->getChildByName ("Patch"), true);
    // The parent element takes ownership of the child, hence the release.
    state->addChildElement (brannix::writePatch (quiet).createXml().release());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    load (*processor, block);
    processor->outputLevel = 0.0f;

    // The slowest veil Ink lays: 0.012 of the way to paper, and 0.12 every twelfth frame.
    int fadeFrames = 0;
    // Counts the frames until a channel that is off by the full 255 is within 3 of paper. Twelve
    // frames keep 0.988^11 * 0.88, about 0.77 of the difference, so it takes 205 frames, roughly
    // 3.4 s at 60 frames a second.
    for (double left = 255.0; left > 3.0;)
        left *= 1.0 - (++fadeFrames % 12 == 0 ? 0.12 : 0.012);
    for (int i = 0; i < 120 + fadeFrames; ++i) // two seconds for the figures to glide in, then the fade
        eye.advance (frame);

    const auto image = eye.createComponentSnapshot (eye.getLocalBounds());
    // Checks the ring from about 84 to 196 px. The inner part is left out because the quiet
    // figures still move there, and the limit of 3 is the one the frame count was worked out for.
    EXPECT_LE (tolvane::testing::furthestChannelInRing (image, { 210.0f, 210.0f }, 0.4f * 209.0f, 0.94f * 209.0f,
                                                        juce::Colour (0xffefe9de)),
               3);
}
