/*
 * Checks the round mirror view: presses that roll or mutate the rack, its menu, the shards that
 * stand for the slots, the drawn image and the export of the manual. Most tests act on the
 * processor or send mouse events straight to the view, then step time with advance(), because the
 * view takes over rack, look and level frame by frame. Results are read from the view's getters,
 * the processor's counters or pixels. The manual tests replace the file opener and the file
 * chooser, so that no real program or dialog is needed.
 */
#include "plugins/brannix_morvel/editor/MorvelEye.h"
#include "plugins/brannix_morvel/processor/MorvelProcessor.h"
#include "plugins/brannix_morvel/tests/MorvelEditorTestSupport.h"
#include "plugins/brannix_morvel/tests/MorvelTestSupport.h"
#include "shared/platform/DefaultApplication.h"
#include "shared/platform/Folders.h"
#include "shared/platform/ManualExport.h"
#include "shared/testing/GuiTestSupport.h"
#include "shared/testing/TimedPress.h"

#include "BinaryData.h"
#include "shared/testing/StubOpener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

using morvel::testing::MorvelFixture;
using tolvane::testing::mouseAt;
using tolvane::testing::pressFor;

namespace
{
// Holds a view of 420 x 420 on a fresh processor. The centre is (210, 210) and the radius 209,
// numbers the tests below rely on. One frame has already run in SetUp, so the view has taken over
// the rack and look the processor started with.
class MorvelEyeTest : public MorvelFixture
{
protected:
    void SetUp() override
    {
        MorvelFixture::SetUp();
        eye = std::make_unique<MorvelEye> (*processor);
        eye->setBounds (0, 0, 420, 420);
        eye->advance (0.016f);
    }

    void TearDown() override
    {
        // Menus are closed while the view they belong to still exists.
        juce::PopupMenu::dismissAllActiveMenus();
        eye.reset();
    }

    // The default step is 16 ms, so 40 frames are 0.64 s of the view's time, however long the test
    // really takes.
    void frames (int count, float dt = 0.016f)
    {
        for (int i = 0; i < count; ++i)
            eye->advance (dt);
    }

    void setSlotCount (int count) { morvel::testing::setSlotCount (*processor, count); }

    // Null once the shard is gone. The pointer leads into the view's own list, which frames
    // change, so tests look the shard up again after stepping instead of keeping the pointer.
    const MorvelEye::Shard* shardOf (int serial) const
    {
        for (const auto& s : eye->getShards())
            if (s.serial == serial)
                return &s;
        return nullptr;
    }

    std::unique_ptr<MorvelEye> eye;
};

// The ring colour is partly transparent, so it is first laid over the colour beneath it. Each
// channel may then be off by less than 30.
bool ringColoured (juce::Colour pixel, juce::Colour ring, juce::Colour under)
{
    const auto expected = under.overlaidWith (ring);
    return std::abs (pixel.getRed() - expected.getRed()) < 30 && std::abs (pixel.getGreen() - expected.getGreen()) < 30
        && std::abs (pixel.getBlue() - expected.getBlue()) < 30;
}
} // namespace

TEST_F (MorvelEyeTest, TapRollsHoldMutatesWithOneUndoStep)
{
    const int replaces = processor->publishedReplaceCount.load();
    // 0.28 s is where a tap becomes a hold: 0.27 stays just below it and 0.3 just above.
    pressFor (*eye, 0.27);
    EXPECT_EQ (processor->publishedReplaceCount.load(), replaces + 1) << "a tap rolls";
    EXPECT_LT (eye->getFlash(), 0.01f);
    eye->advance (0.016f);
    EXPECT_GT (eye->getFlash(), 0.9f) << "the roll flashes on the next frame";

    // Puts 60 x 0.016 = 0.96 s of view time between the roll and the hold that follows.
    frames (60);
    const int undo = processor->getUndoCount();
    const int changes = processor->changeCount.load();
    pressFor (*eye, 0.3);
    EXPECT_EQ (processor->publishedReplaceCount.load(), replaces + 1) << "0.3 s is a hold";
    EXPECT_EQ (processor->changeCount.load() - changes, 1) << "one mutation";
    EXPECT_EQ (processor->getUndoCount(), undo + 1);

    frames (10);
    const int before = processor->changeCount.load();
    pressFor (*eye, 2.0);
    const int steps = processor->changeCount.load() - before;
    // Steps at 0.28 s and then every 0.16 s (on 10 ms frames, every 0.17 s) up to 2 s.
    EXPECT_GE (steps, 10);
    // The first step at 0.28 s leaves 1.72 s, room for ten more at 0.17 s apart. The eleventh
    // falls at about 1.98 s, so close to the release that ten are accepted too.
    EXPECT_LE (steps, 11);
    // Two more than at the start: one step for the 0.3 s hold and one for this long hold, however
    // many mutations it made.
    EXPECT_EQ (processor->getUndoCount(), undo + 2) << "a whole hold is one undo step";
    EXPECT_GT (eye->getMutateGlow(), 0.5f);
    EXPECT_EQ (processor->publishedReplaceCount.load(), replaces + 1);
}

TEST_F (MorvelEyeTest, RightClickAndMenuNeverRoll)
{
    const int replaces = processor->publishedReplaceCount.load();
    const juce::Point<float> centre (210.0f, 210.0f);
    // The menu opens on the press, not on the release.
    eye->mouseDown (mouseAt (*eye, centre, 1, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (eye->isMenuOpen());
    eye->mouseUp (mouseAt (*eye, centre, 1, juce::ModifierKeys::rightButtonModifier));
    // A left release without a left press before it must not count as a tap.
    eye->mouseUp (mouseAt (*eye, centre, 1, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (processor->publishedReplaceCount.load(), replaces);

    // A press, then the menu: the release that follows belongs to nobody.
    eye->handleMenuResult (0);
    // This press would roll on its release. Opening the menu drops it, so isPressed() turns false
    // and the release below finds nothing to finish.
    eye->mouseDown (mouseAt (*eye, centre, 1, juce::ModifierKeys::leftButtonModifier));
    eye->showMenu();
    EXPECT_FALSE (eye->isPressed());
    eye->mouseUp (mouseAt (*eye, centre, 1, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (processor->publishedReplaceCount.load(), replaces);
    juce::PopupMenu::dismissAllActiveMenus();

    // With a radius of 209, the area that takes clicks reaches slightly past the painted disc: 210
    // px from the centre still hits, 212 px misses.
    EXPECT_TRUE (eye->hitTest (210 + 210, 210)) << "radius + 1";
    EXPECT_FALSE (eye->hitTest (210 + 212, 210)) << "radius + 3";
}

TEST_F (MorvelEyeTest, MenuItemsAndLookChange)
{
    processor->look = 2;
    processor->hoodOpen = true;
    auto items = morvel::testing::linesOf (eye->buildMenu());
    // One heading, three looks, the hood and the manual; linesOf() leaves separators out.
    ASSERT_EQ (items.size(), 6u);
    EXPECT_TRUE (items[0].header);
    EXPECT_EQ (items[0].text, "Look");
    const char* names[] = { "Ink", "Glass", "Signal" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (items[(size_t) i + 1].id, i + 1);
        EXPECT_EQ (items[(size_t) i + 1].text, names[i]);
        EXPECT_EQ (items[(size_t) i + 1].ticked, i == 2);
    }
    EXPECT_EQ (items[4].id, 5);
    EXPECT_EQ (items[4].text, "Close the hood");
    EXPECT_EQ (items[5].id, 10);
    EXPECT_EQ (items[5].text, "Manual");
    processor->hoodOpen = false;
    // The hood item is worded when the menu is built, so a menu built after the flag changes reads
    // the other way.
    EXPECT_EQ (morvel::testing::linesOf (eye->buildMenu())[4].text, "Open the hood");

    int toggles = 0, lookChanges = 0;
    eye->onHoodToggle = [&] { ++toggles; };
    eye->handleMenuResult (5);
    EXPECT_EQ (toggles, 1);

    eye->onLookChanged = [&] { ++lookChanges; };
    // The view compares the processor's look with the one it shows at each frame. The change made
    // at the top of this test is therefore noticed only now, after the callback has been set.
    frames (1);
    EXPECT_EQ (lookChanges, 1) << "look 2 was set after the first frame";
    // Level jumps start ripples in Signal.
    processor->outputLevel = 1.0f;
    frames (5);
    ASSERT_FALSE (eye->getRipples().empty());

    // The choice reaches the processor, and so the saved state, at once. The view follows at its
    // next frame, which is why the callback count is still 1 until then.
    eye->handleMenuResult (2);
    EXPECT_EQ (processor->look.load(), 1);
    EXPECT_TRUE (juce::AudioProcessor::getXmlFromBinary (stateOf (*processor).getData(), (int) stateOf (*processor).getSize())
                     ->getStringAttribute ("look") == "1");
    EXPECT_EQ (lookChanges, 1);
    frames (1);
    EXPECT_EQ (lookChanges, 2);
    EXPECT_EQ (eye->getShownLook(), 1);
    // Ripples belong to the look that was left and must not linger in the new one.
    EXPECT_TRUE (eye->getRipples().empty());
}

TEST_F (MorvelEyeTest, ShardsFollowTheRack)
{
    setSlotCount (3);
    frames (40);
    // Two segments for each slot: 3 slots give 6, and 6 give 12.
    EXPECT_EQ (eye->getSegments(), 6);
    EXPECT_EQ (eye->getShards().size(), 3u);

    setSlotCount (6);
    frames (1);
    EXPECT_EQ (eye->getSegments(), 12);
    const int added = processor->getRack().slots[5].serial;
    ASSERT_NE (shardOf (added), nullptr);
    // A single 16 ms frame of a 0.35 s fade has passed, roughly 0.05 of the way.
    EXPECT_LT (shardOf (added)->presence, 0.1f) << "an added slot fades in";
    // With the frame above, 23 x 0.016 = 0.368 s, just past the end of the fade.
    frames (22); // 0.35 s
    EXPECT_FLOAT_EQ (shardOf (added)->presence, 1.0f);

    // Noted before the removal, since the rack no longer knows the serial afterwards.
    const int removed = processor->getRack().slots[0].serial;
    processor->removeSlot (0);
    frames (1);
    ASSERT_NE (shardOf (removed), nullptr) << "a removed slot fades out";
    EXPECT_FALSE (shardOf (removed)->alive);
    // 26 frames since the removal make 0.416 s, past the 0.4 s fade, so the shard must have left
    // the list.
    frames (25); // 0.4 s
    EXPECT_EQ (shardOf (removed), nullptr);

    processor->rollNow();
    frames (1);
    const auto rack = processor->getRack();
    ASSERT_EQ (eye->getShards().size(), (size_t) rack.numSlots) << "a roll replaces every shard at once";
    // After a roll the shards stand in rack order at full presence, without the fade that a single
    // added slot gets.
    for (int i = 0; i < rack.numSlots; ++i)
    {
        EXPECT_EQ (eye->getShards()[(size_t) i].serial, rack.slots[i].serial);
        EXPECT_FLOAT_EQ (eye->getShards()[(size_t) i].presence, 1.0f);
    }

    // A locked slot's figure stands still.
    processor->toggleSlotLock (1);
    processor->outputLevel = 0.5f;
    frames (2);
    // Copies, not pointers: the 30 frames below change the shards in place, and the old phases are
    // needed for the comparison.
    const auto locked = *shardOf (rack.slots[1].serial);
    const auto moving = *shardOf (rack.slots[2].serial);
    frames (30);
    EXPECT_EQ (shardOf (rack.slots[1].serial)->phaseA, locked.phaseA);
    EXPECT_EQ (shardOf (rack.slots[1].serial)->phaseB, locked.phaseB);
    EXPECT_EQ (shardOf (rack.slots[1].serial)->spinPhase, locked.spinPhase);
    EXPECT_NE (shardOf (rack.slots[2].serial)->spinPhase, moving.spinPhase);

    // Muted, or left out by another's solo: a shadow of 30 %.
    processor->toggleSlotMute (0);
    // Presence glides to its new value, so the check waits 0.64 s.
    frames (40);
    EXPECT_NEAR (shardOf (rack.slots[0].serial)->presence, 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ (shardOf (rack.slots[2].serial)->presence, 1.0f);
    // Slot 0 is now both muted and soloed. The solo wins for the slot itself, and the others drop
    // to a shadow though none of them is muted.
    processor->toggleSlotSolo (0);
    frames (40);
    EXPECT_FLOAT_EQ (shardOf (rack.slots[0].serial)->presence, 1.0f) << "a solo is heard even when muted";
    EXPECT_NEAR (shardOf (rack.slots[2].serial)->presence, 0.3f, 1e-5f);

    // The glow is set by the call itself, with no frame in between, and on this one shard alone.
    eye->touchShard (rack.slots[2].serial);
    EXPECT_FLOAT_EQ (shardOf (rack.slots[2].serial)->touchGlow, 1.0f);
    EXPECT_FLOAT_EQ (shardOf (rack.slots[1].serial)->touchGlow, 0.0f);
}

TEST_F (MorvelEyeTest, ShardTargetsAndGlassCorners)
{
    setSlotCount (4);
    processor->unlockAll();
    // Four different values, so that a target fed by the wrong knob shows up in the numbers below.
    const float values[4] = { 0.2f, 0.4f, 0.6f, 0.8f };
    for (int k = 0; k < 4; ++k)
        processor->setSlotValue (2, k, values[k]);
    frames (1);
    const auto rack = processor->getRack();
    const auto* shard = shardOf (rack.slots[2].serial);
    ASSERT_NE (shard, nullptr);
    // Slot 2 of 4 owns the band from 12 % + 2 x 21 % of the radius, 21 % wide.
    EXPECT_NEAR (shard->targetA.reach, 0.54f + 0.21f * 0.2f, 1e-5f);
    // The first knob places figure A within the band and the third places figure B: 0.54 + 0.21 x
    // 0.2 = 0.582 and 0.54 + 0.21 x 0.6 = 0.666.
    EXPECT_NEAR (shard->targetB.reach, 0.54f + 0.21f * 0.6f, 1e-5f);
    EXPECT_NEAR (shard->targetA.angle, 0.4f, 1e-6f);
    EXPECT_NEAR (shard->targetB.angle, 0.8f, 1e-6f);
    // Both drifts fit (2v - 1) x 0.8, with v the second and fourth knob: 0.4 gives -0.16 and 0.8
    // gives 0.48. A knob in the middle would mean no drift.
    EXPECT_NEAR (shard->targetA.drift, -0.16f, 1e-5f);
    EXPECT_NEAR (shard->targetB.drift, 0.48f, 1e-5f);
    EXPECT_NEAR (shard->targetA.facet, 0.8f, 1e-6f);
    EXPECT_NEAR (shard->targetB.facet, 0.3f, 1e-6f);
    EXPECT_GT (shard->pulse, 0.3f) << "a changed knob follows fast";

    struct Case
    {
        float facet;
        int corners;
    };
    // Each quarter of the range adds a corner, from 3 up to 6. The very top, 1.0, wraps round to 3
    // again.
    for (const auto& c : { Case { 0.1f, 3 }, Case { 0.3f, 4 }, Case { 0.6f, 5 }, Case { 0.8f, 6 }, Case { 1.0f, 3 } })
        EXPECT_EQ (MorvelEye::glassCorners (c.facet), c.corners) << c.facet;
}

TEST_F (MorvelEyeTest, NothingBeforeTheFirstFrameAndTheRingInsideTheDisc)
{
    processor->look = 1;
    // A view of its own, because the fixture's view has already had its first frame.
    MorvelEye fresh (*processor);
    fresh.setBounds (0, 0, 420, 420);
    const auto before = tolvane::testing::snapshotOf (fresh);
    EXPECT_EQ (before.getPixelAt (210, 210).getAlpha(), 0) << "nothing is painted before the first frame";
    EXPECT_FALSE (fresh.getMirrorImage().isValid());

    fresh.advance (0.016f);
    // The image is as wide as the disc: 2 x 209 = 418.
    EXPECT_EQ (fresh.getMirrorImage().getWidth(), 418);
    EXPECT_EQ (fresh.getMirrorImage().getHeight(), 468);
    const auto image = tolvane::testing::snapshotOf (fresh);
    const auto glassFill = juce::Colour (0xff0e0d12), glassRing = juce::Colour (0xbfc9a86a);
    // R = 209: the ring runs from R - 2 to R around the centre, 2 pixels wide.
    EXPECT_TRUE (ringColoured (image.getPixelAt (210 + 208, 210), glassRing, glassFill)) << "ring at R - 0.5";
    // A pixel is named by its top left corner, so the outermost one on the right is at +208 while
    // the one at the top is at -209. Both cover the last pixel inside the radius.
    EXPECT_TRUE (ringColoured (image.getPixelAt (210, 210 - 209), glassRing, glassFill)) << "ring at the top";
    EXPECT_EQ (image.getPixelAt (210 + 210, 210).getAlpha(), 0) << "nothing outside the disc";
    EXPECT_EQ (image.getPixelAt (3, 3).getAlpha(), 0);

    // Half of 2 px less the 1 px margin leaves a radius of 0, and an image of no size must not be
    // attempted.
    MorvelEye tiny (*processor);
    tiny.setBounds (0, 0, 2, 2);
    tiny.advance (0.016f);
    EXPECT_FLOAT_EQ (tiny.getRadius(), 0.0f);
    EXPECT_FALSE (tiny.getMirrorImage().isValid()) << "radius 0 makes no image";
}

TEST_F (MorvelEyeTest, ManualIsRewrittenOpenedOrOfferedInAChooser)
{
    int size = 0;
    const auto* pdf = BinaryData::getNamedResource ("BrannixMorvelManual_pdf", size);
    ASSERT_NE (pdf, nullptr);
    ASSERT_GT (size, 1000);
    EXPECT_EQ (juce::String (pdf, 4), "%PDF");

    int opened = 0;
    bool openerWorks = true;
    // Counts the calls and checks the file at the moment it would be opened. openerWorks is
    // captured by reference, so the test can make the opener fail later on.
    tolvane::platform::setFileOpenerForTesting ([&] (const juce::File& file)
    {
        ++opened;
        EXPECT_EQ (file.getFileName(), "Brannix Morvel Manual.pdf");
        EXPECT_TRUE (tolvane::platform::fileHolds (file, pdf, (size_t) size));
        return openerWorks;
    });
    std::function<void (const juce::File&)> chooserEnd;
    std::optional<tolvane::platform::ChooserDescription> described;
    // Shows no dialog: it keeps a description and the closing callback, which the test calls below
    // as if the user had chosen a file.
    tolvane::platform::setChooserLauncherForTesting ([&] (juce::FileChooser& chooser, int, std::function<void (const juce::File&)> end)
    {
        described = tolvane::platform::describeChooser (&chooser);
        chooserEnd = std::move (end);
    });

    const auto copy = eye->getManualExport().privateCopy();
    eye->handleMenuResult (10);
    EXPECT_EQ (opened, 1);
    // Spoils the copy on disk, so the next export passes only if it compares or rewrites the
    // contents instead of trusting that the file exists.
    ASSERT_TRUE (copy.replaceWithText ("stale"));
    eye->exportManual();
    EXPECT_EQ (opened, 2);
    EXPECT_TRUE (tolvane::platform::fileHolds (copy, pdf, (size_t) size)) << "written again over a stale copy";
    EXPECT_FALSE (described.has_value());

    openerWorks = false;
    eye->exportManual();
    // The chooser comes up through the message loop after the opener has failed, so the loop has
    // to run first.
    tolvane::testing::pump (50);
    ASSERT_TRUE (described.has_value()) << "a failing opener leads to the chooser";
    EXPECT_EQ (described->title, "Save the Brannix Morvel manual");
    EXPECT_EQ (described->pattern, "*.pdf");
    EXPECT_EQ (described->start, tolvane::platform::documentsFolder().getChildFile ("Brannix Morvel Manual.pdf"));
    const auto chosen = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("chosen manual.pdf");
    ASSERT_TRUE (chooserEnd != nullptr);
    chooserEnd (chosen);
    EXPECT_TRUE (tolvane::platform::fileHolds (chosen, pdf, (size_t) size));
    EXPECT_EQ (opened, 3) << "the chosen file is only written";

    // The replacements refer to this test's local variables, so they are taken out before those
    // go.
    tolvane::platform::setFileOpenerForTesting ({});
    tolvane::platform::setChooserLauncherForTesting ({});
}

TEST_F (MorvelEyeTest, ARollVeilsTheOldInkPattern)
{
    processor->look = 0;
    processor->outputLevel = 0.5f;
    // 120 x 0.016 = 1.92 s of drawing, to build up a pattern worth veiling.
    frames (120);
    const auto& image = eye->getMirrorImage();
    ASSERT_TRUE (image.isValid());
    const auto paper = juce::Colour (0xffefe9de);
    // Sum of the three channel differences from the paper colour: 0 is bare paper, and above 60
    // counts as coloured.
    auto distance = [&paper] (juce::Colour c)
    {
        return std::abs (c.getRed() - paper.getRed()) + std::abs (c.getGreen() - paper.getGreen())
             + std::abs (c.getBlue() - paper.getBlue());
    };

    // The old pattern's coloured pixels. The new rack is random and may happen to draw on any one
    // of them, so the veil is judged over all of them together.
    std::vector<juce::Point<int>> pattern;
    double before = 0.0;
    // Every third pixel both ways, about one in nine, is enough for an average.
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3)
            if (const int d = distance (image.getPixelAt (x, y)); d > 60)
            {
                pattern.push_back ({ x, y });
                before += d;
            }
    // Makes the average mean something and keeps the division below away from zero.
    ASSERT_GT (pattern.size(), 20u);
    before /= (double) pattern.size();

    processor->rollNow();
    // Just one frame, so what is measured is the veil laid by the roll and not the slow fade of
    // many frames.
    frames (1);
    double after = 0.0;
    for (auto p : pattern)
        after += distance (eye->getMirrorImage().getPixelAt (p.x, p.y));
    after /= (double) pattern.size();
    // Unveiled, the old pattern would stay whole (about its own level); veiled it keeps a trace,
    // about a quarter to two fifths with the new rack's own colour on top.
    EXPECT_LT (after, before * 0.6) << "the old pattern stays only as a trace";
}

TEST_F (MorvelEyeTest, TheManualThroughTheSystemOpenerNeverHoldsTheWindow)
{
    // The shared helper does the checking; the test only tells it how the manual is asked for
    // here, through menu item 10.
    tolvane::testing::expectManualReturnsAtOnceAndFallsBackToTheDialog ([this] { eye->handleMenuResult (10); });
}

// Ink lays its paper over the picture every frame; whatever was drawn before, the paper comes back.
// A loud rolled rack paints the whole disc; then three slots with every knob at 0 play silence, whose
// figures stay inside two thirds of the radius. Once they have settled and the slowest fade Ink has
// had its time, the disc from 0.72 to 0.94 of the radius is paper again.
TEST_F (MorvelEyeTest, InkReturnsToPaperAfterALoudRackAndSilence)
{
    processor->look = 0;
    constexpr float frame = 1.0f / 60.0f;
    processor->rollNow();
    processor->outputLevel = 1.0f;
    frames (120, frame);

    // No distorting, echoing or reverberating type, so neither specks nor a slower veil.
    morvel::testing::setSlotCount (*processor, 3);
    const int calm[] = { 2, 9, 11, 3, 4, 7, 12 };
    for (int slot = 0; slot < 3; ++slot)
    {
        // Tries the calm types in turn until the rack accepts one for this slot, since
        // setSlotType() may refuse a type. The slot's type is read again on each pass, so a slot
        // that is already calm stays as it is.
        for (const int type : calm)
            if (std::find (std::begin (calm), std::end (calm), processor->getRack().slots[slot].type) == std::end (calm))
                processor->setSlotType (slot, type);
        ASSERT_NE (std::find (std::begin (calm), std::end (calm), processor->getRack().slots[slot].type), std::end (calm));
        for (int knob = 0; knob < 4; ++knob)
            processor->setSlotValue (slot, knob, 0.0f);
    }
    processor->outputLevel = 0.0f;

    // The slowest veil Ink lays: 0.012 of the way to paper, and 0.12 every twelfth frame.
    int fadeFrames = 0;
    // Counts the frames until the largest possible difference, 255, has shrunk to 3, the tolerance
    // of the check below. Twelve frames keep about 0.77 of what was there, which comes to about
    // 205 frames or 3.4 s.
    for (double left = 255.0; left > 3.0;)
        left *= 1.0 - (++fadeFrames % 12 == 0 ? 0.12 : 0.012);
    frames (120 + fadeFrames, frame); // two seconds for the figures to glide in, then the fade

    const auto image = eye->createComponentSnapshot (eye->getLocalBounds());
    // The ring runs from about 150 to 196 px from the centre: outside the two thirds the silent
    // figures may use, and short of the rim at 209.
    EXPECT_LE (tolvane::testing::furthestChannelInRing (image, { 210.0f, 210.0f }, 0.72f * 209.0f, 0.94f * 209.0f,
                                                        juce::Colour (0xffefe9de)),
               3);
}
