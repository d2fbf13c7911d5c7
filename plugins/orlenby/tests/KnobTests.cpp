/*
 * Checks the editor's knobs from text to pixels: how values and mix suffixes are worded, which
 * component a point hits, what the mix rings reset to and move, and what is painted. The text
 * tests call the formatting functions directly. The others use a fixture whose editor is opened
 * first, then set parameters and read back components, parameters or snapshots. Expected positions
 * are fixed pixel figures, so a change of layout has to be carried over here.
 */
#include "plugins/orlenby/tests/EditorTestSupport.h"

#include "shared/decks/Palette.h"

namespace
{
using orlenby::ui::formatKnobValue;
using orlenbytest::EditorFixture;
using orlenbytest::pixelIs;

// The knob text uses the typographic minus sign, U+2212, so an ASCII hyphen in the expected
// strings would not match.
const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);

TEST (OrlenbyKnobText, ValueAndUnitFollowTheStage)
{
    struct Case
    {
        const char* id;
        double value;
        juce::String text, unit;
    };

    // The number is rounded but the unit is chosen from the unrounded value: slap at 50.0 and 50.4
    // both read 50, yet the first is Slap and the second Echo. Likewise 79.9 reads 80 and is still
    // Hall, while 80.0 is Plate. A value that rounds to zero gets no sign.
    const Case cases[] = {
        { "tone", 0.4, "0", "" },
        { "tone", -3.4, minus + "3", "Focus" },
        { "tone", 12.6, "+13", "Loud" },
        { "output", 0.04, "0.0 dB", "" },
        { "output", -0.06, minus + "0.1 dB", "" },
        { "output", 3.46, "+3.5 dB", "" },
        { "output", -12.0, minus + "12.0 dB", "" },
        { "slap", 50.0, "50", "Slap" },
        { "slap", 50.4, "50", "Echo" },
        { "slap", 0.3, "off", "" },
        { "space", 25.6, "26", "Room" },
        { "space", 52.9, "53", "Chamber" },
        { "space", 79.9, "80", "Hall" },
        { "space", 80.0, "80", "Plate" },
        { "drive", 0.4, "off", "" },
        { "comp", 64.5, "65", "" },
    };

    for (const auto& c : cases)
    {
        const auto text = formatKnobValue (c.id, c.value);
        EXPECT_EQ (text.value, c.text) << c.id << " " << c.value;
        EXPECT_EQ (text.unit, c.unit) << c.id << " " << c.value;
    }
}

TEST (OrlenbyKnobText, MixSuffixOnlyBelowFull)
{
    // The two escaped bytes are the UTF-8 form of a middle dot. The limit follows the rounded
    // number: 99.4 shows as 99, while 99.5 would round to 100 and so gives no suffix.
    EXPECT_EQ (orlenby::ui::mixSuffix (99.4), juce::String::fromUTF8 (" \xc2\xb7 99 %"));
    EXPECT_EQ (orlenby::ui::mixSuffix (35.0), juce::String::fromUTF8 (" \xc2\xb7 35 %"));
    EXPECT_TRUE (orlenby::ui::mixSuffix (99.5).isEmpty());
    EXPECT_TRUE (orlenby::ui::mixSuffix (100.0).isEmpty());
}

using OrlenbyKnobTest = EditorFixture;

TEST_F (OrlenbyKnobTest, RingTakesTheBandAroundTheKnob)
{
    auto& editor = open();
    auto& comp = knob ("comp");
    auto& tone = knob ("tone");

    struct Case
    {
        juce::Point<int> point;
        juce::Component* expected;
        const char* what;
    };

    // COMP sits at (373, 189) with D 82, M 8: knob inside 41.82, ring out to 51.
    const Case cases[] = {
        { { 373, 189 }, &comp.slider, "centre" },
        { { 373 + 40, 189 }, &comp.slider, "40 px right" },
        { { 373, 189 - 40 }, &comp.slider, "40 px up" },
        { { 373 + 43, 189 }, comp.ring.get(), "43 px right" },
        { { 373 - 30, 189 + 30 }, comp.ring.get(), "42.4 px down-left" },
        { { 373 + 50, 189 }, comp.ring.get(), "50 px right" },
        // TONE has no ring: every corner of its square is the knob.
        { { 104, 148 }, &tone.slider, "TONE top left" },
        { { 185, 229 }, &tone.slider, "TONE bottom right" },
        { { 104, 229 }, &tone.slider, "TONE bottom left" },
    };

    // The distances bracket the edge at 41.82: 40 is knob and 43 is ring. The diagonal point, 30
    // px each way, is 42.4 px out and must be ring, which shows that the edge is a circle and not
    // a square.
    for (const auto& c : cases)
        EXPECT_EQ (editor.surface.getComponentAt (c.point), c.expected) << c.what;

    // At 52 px the point is just past the ring's outer edge of 51. What lies there is left open;
    // it only must not be the knob or its ring.
    for (auto p : { juce::Point<int> (373 + 52, 189), juce::Point<int> (373, 189 - 52) })
    {
        auto* hit = editor.surface.getComponentAt (p);
        EXPECT_NE (hit, &comp.slider);
        EXPECT_NE (hit, comp.ring.get());
    }
}

TEST_F (OrlenbyKnobTest, RingsSitOnTheThreeMixesAndResetToFull)
{
    open();

    for (const auto* id : { "tone", "drive", "chorus", "double" })
        EXPECT_EQ (knob (id).ring, nullptr) << id;

    for (const auto* id : { "comp", "slap", "space" })
    {
        // An assertion, because the following lines dereference the ring.
        ASSERT_NE (knob (id).ring, nullptr) << id;
        EXPECT_EQ (knob (id).ring->getTooltip(), "Mix: drag the ring (double-click = 100 %)");
        EXPECT_TRUE (knob (id).ring->isDoubleClickReturnEnabled());
        EXPECT_DOUBLE_EQ (knob (id).ring->getDoubleClickReturnValue(), 100.0);
    }

    EXPECT_DOUBLE_EQ (knob ("tone").slider.getDoubleClickReturnValue(), 0.0);
    EXPECT_DOUBLE_EQ (knob ("output").slider.getDoubleClickReturnValue(), 0.0);

    // The ring moves its own parameter.
    knob ("slap").ring->setValue (40.0, juce::sendNotificationSync);
    // The slap knob's ring belongs to echo_mix, not to a name built from the knob's id. The
    // synchronous notification lets the parameter be read right away, and the knob's own value
    // must stay at 0.
    EXPECT_FLOAT_EQ (plain ("echo_mix"), 40.0f);
    EXPECT_FLOAT_EQ (plain ("slap"), 0.0f);
}

TEST_F (OrlenbyKnobTest, OliveMixSuffixIsDrawnOnlyWhileTheRingIsDown)
{
    open();
    auto& comp = knob ("comp");
    // The value line: below the knob and its ring, 20 px high.
    const juce::Rectangle<int> valueLine (0, 82 + 16 + 18, 140, 20);

    setPlain ("comp", 35.0f);
    setPlain ("comp_mix", 100.0f);
    // Olive is the suffix's colour, so counting pixels near it in the value line detects the
    // suffix without reading text.
    const auto full = orlenbytest::countNear (tolvane::testing::snapshotOf (comp), valueLine, palette::olive, 24);

    setPlain ("comp_mix", 60.0f);
    const auto down = orlenbytest::countNear (tolvane::testing::snapshotOf (comp), valueLine, palette::olive, 24);

    EXPECT_EQ (full, 0);
    // A minimum instead of an exact count leaves room for differences in how glyphs are smoothed.
    EXPECT_GT (down, 15);
}

TEST_F (OrlenbyKnobTest, ValueArcStartsAtTwelveForToneAndAtTheStartOtherwise)
{
    open();
    const auto track = juce::Colour (0xffd3c8b0);
    const auto accent = juce::Colour (0xffb5652a);
    // Knob slider centre in the knob's box (70, 8 + 18 + 41); the arc lies at 0.43 x 82.
    const juce::Point<int> upperRight (95, 42), upperLeft (45, 42);

    // A positive tone fills clockwise from twelve, so only the right-hand point takes the accent
    // colour. At 0 below, the arc has no length and both points show the track.
    setPlain ("tone", 50.0f);
    auto image = tolvane::testing::snapshotOf (knob ("tone"));
    EXPECT_TRUE (pixelIs (image, upperRight.x, upperRight.y, accent, 30));
    EXPECT_TRUE (pixelIs (image, upperLeft.x, upperLeft.y, track, 30));

    setPlain ("tone", 0.0f);
    image = tolvane::testing::snapshotOf (knob ("tone"));
    EXPECT_TRUE (pixelIs (image, upperRight.x, upperRight.y, track, 30));
    EXPECT_TRUE (pixelIs (image, upperLeft.x, upperLeft.y, track, 30));

    // Drive fills from the start of the track, so at 50 the arc has passed the upper left but not
    // yet reached the upper right, the reverse of tone.
    setPlain ("drive", 50.0f);
    image = tolvane::testing::snapshotOf (knob ("drive"));
    EXPECT_TRUE (pixelIs (image, upperLeft.x, upperLeft.y, accent, 30));
    EXPECT_TRUE (pixelIs (image, upperRight.x, upperRight.y, track, 30));
}
} // namespace
