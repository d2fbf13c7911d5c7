/*
 * Checks how a processor's patch and look survive being saved and loaded. The tests build state
 * blocks either from a live processor or from XML text, push them through the processor or
 * straight through the patch reader, and compare what comes out field by field. Between them they
 * pin the written text, the defaults and limits applied while reading, and which parts of a bad
 * state are ignored. Roll ids are treated apart from the sound, because a load hands out a new
 * one.
 */
#include "plugins/brannix/tests/BrannixTestSupport.h"

#include "plugins/brannix/processor/PatchXml.h"
#include "shared/effects/EffectSpec.h"
#include "shared/testing/StateRounds.h"

using brannix::testing::BrannixFixture;

using BrannixStateTest = BrannixFixture;

namespace
{
// Compares what makes up the sound and leaves out rollId and applyImmediately, which a load sets
// for itself. Values are compared exactly, so a float must survive the trip through text without
// rounding.
void expectSameSound (const brannix::BrannixPatch& a, const brannix::BrannixPatch& b)
{
    // Stops this helper before the slot loop when the counts differ; the calling test still
    // carries on, since a fatal assertion returns only from the function it stands in.
    ASSERT_EQ (a.numSlots, b.numSlots);
    for (int i = 0; i < a.numSlots; ++i)
    {
        EXPECT_EQ (a.slots[i].type, b.slots[i].type) << i;
        EXPECT_EQ (a.slots[i].variant, b.slots[i].variant) << i;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ (a.slots[i].values[k], b.slots[i].values[k]) << i << "/" << k;
    }
    EXPECT_EQ (a.hue, b.hue);
    EXPECT_EQ (a.spread, b.spread);
    EXPECT_EQ (a.heat, b.heat);
    EXPECT_EQ (a.orderId, b.orderId);
    EXPECT_EQ (a.seed, b.seed);
}
} // namespace

// The target is rolled first so that it holds a different patch and its own roll counter, and the
// load has something to replace. The restored patch then gets id 3 and the roll after it id 4,
// which shows that the counter runs on from the target's own history.
TEST_F (BrannixStateTest, RoundTripKeepsTheSoundAndGivesANewRollId)
{
    processor->rollNow();
    processor->rollNow();
    processor->mutate (0.34f);
    processor->look = 2;
    const auto original = processor->getPatch();

    auto other = makePrepared();
    other->rollNow();
    // Read after the roll, so the single step expected below belongs to the load alone.
    const int before = other->changeCount.load();
    load (*other, stateOf (*processor));

    const auto restored = other->getPatch();
    expectSameSound (original, restored);
    EXPECT_EQ (other->look.load(), 2);
    EXPECT_EQ (restored.rollId, 3) << "the next roll counter value, not the stored one";
    EXPECT_TRUE (restored.applyImmediately);
    EXPECT_EQ (other->changeCount.load(), before + 1);
    EXPECT_EQ (stateOf (*other), stateOf (*processor)) << "what was loaded is what is written back";

    other->rollNow();
    // The two calls to stateOf make two temporaries, and both live until the end of the full
    // expression, so the data pointer stays valid while the XML is read. Nothing changes the
    // processor between them, so the size from one fits the data of the other.
    const auto written = juce::AudioProcessor::getXmlFromBinary (stateOf (*other).getData(), (int) stateOf (*other).getSize());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getChildByName ("Patch")->getIntAttribute ("rollId"), 4) << "a roll writes its own id";
}

// Pins the exact text, including attribute order, since saved sessions depend on these names. The
// floats chosen are sums of powers of two, such as 88.25 and 0.125, so they print in full with no
// rounding digits.
TEST_F (BrannixStateTest, WrittenForm)
{
    brannix::BrannixPatch patch;
    patch.numSlots = 2;
    patch.slots[0] = { 5, 3, { 0.25f, 0.5f, 0.75f, 1.0f } };
    patch.slots[1] = { 14, 1, { 0.0f, 0.125f, 0.5f, 0.5f } };
    patch.hue = 123.5f;
    patch.spread = 88.25f;
    patch.heat = 0.5f;
    patch.rollId = 9;
    patch.orderId = 2;
    patch.seed = -77;

    const auto xml = brannix::writePatch (patch).createXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Patch numSlots=\"2\" hue=\"123.5\" spread=\"88.25\" heat=\"0.5\" rollId=\"9\" orderId=\"2\" seed=\"-77\">"
               "<Slot type=\"5\" variant=\"3\" u0=\"0.25\" u1=\"0.5\" u2=\"0.75\" u3=\"1.0\"/>"
               "<Slot type=\"14\" variant=\"1\" u0=\"0.0\" u1=\"0.125\" u2=\"0.5\" u3=\"0.5\"/></Patch>");

    const auto block = stateOf (*processor);
    // JUCE's binary form puts eight bytes, a four-byte mark and a length, before the XML text, so
    // a longer block is needed before the mark is worth reading.
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (juce::String ((const char*) block.getData(), 4), "VC2!");
    const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getTagName(), "BrannixState");
    EXPECT_EQ (state->getStringAttribute ("version"), "1.1");
    // The fallback of -1 tells a missing attribute from a stored 0.
    EXPECT_EQ (state->getIntAttribute ("look", -1), 0);
    EXPECT_NE (state->getChildByName ("Patch"), nullptr);
}

// Each row gives a patch as text and the values expected after reading. Heat, knobs, type and
// variant are pulled into range, while hue and spread keep finite values as written, such as -400
// and 999. Text that gives no finite number falls back to the default, so a hue of "nan" reads as
// 30 and not as a limit.
TEST_F (BrannixStateTest, ReadingClampsAndDefaults)
{
    const auto slot = [] (const juce::String& attributes) { return "<Slot " + attributes + "/>"; };
    struct Case
    {
        const char* name;
        juce::String patchXml;
        int numSlots;
        int type0, variant0;
        float u0, u3, hue, spread, heat;
        int orderId, seed;
    };
    // Taken from the effect table so that the expected variant follows it: a stored 13 is kept if
    // type 5 has at least 14 variants, otherwise the last one is expected.
    const int delayVariants = brnx::getEffectSpec (5).variantCount;
    const Case cases[] = {
        { "all defaults", "<Patch>" + slot ("") + "</Patch>", 1, 6, 0, 0.5f, 0.5f, 30.0f, 90.0f, 0.0f, 0, 0 },
        { "out of range", "<Patch heat=\"3\" hue=\"-400\" spread=\"999\">" + slot ("type=\"99\" variant=\"50\" u0=\"7\" u3=\"-1\"") + "</Patch>",
          1, 15, brnx::getEffectSpec (15).variantCount - 1, 1.0f, 0.0f, -400.0f, 999.0f, 1.0f, 0, 0 },
        { "negative type and heat", "<Patch heat=\"-0.5\">" + slot ("type=\"-3\" variant=\"-2\"") + "</Patch>",
          1, 0, 0, 0.5f, 0.5f, 30.0f, 90.0f, 0.0f, 0, 0 },
        { "delay variant kept", "<Patch orderId=\"4\" seed=\"11\">" + slot ("type=\"5\" variant=\"13\" u0=\"0.2\"") + "</Patch>",
          1, 5, juce::jmin (13, delayVariants - 1), 0.2f, 0.5f, 30.0f, 90.0f, 0.0f, 4, 11 },
        { "not numbers", "<Patch hue=\"nan\" spread=\"inf\" heat=\"1e999\" orderId=\"1e30\">" + slot ("type=\"inf\" u0=\"nan\" u3=\"-inf\"") + "</Patch>",
          1, 6, 0, 0.5f, 0.5f, 30.0f, 90.0f, 0.0f, 0, 0 },
        { "eight children: six read, any name, two of a type", "<Patch numSlots=\"2\">" + slot ("type=\"1\"") + "<Other type=\"2\"/>"
              + slot ("") + slot ("") + slot ("") + slot ("") + slot ("") + slot ("") + "</Patch>",
          4, 1, 0, 0.5f, 0.5f, 30.0f, 90.0f, 0.0f, 0, 0 },
    };

    for (const auto& c : cases)
    {
        brannix::BrannixPatch patch;
        // Set to something the reader must overwrite; every case expects 1 afterwards.
        patch.rollId = 55;
        const auto element = juce::ValueTree::fromXml (c.patchXml);
        ASSERT_TRUE (brannix::readPatch (element, patch)) << c.name;
        EXPECT_EQ (patch.numSlots, c.numSlots) << c.name;
        EXPECT_EQ (patch.slots[0].type, c.type0) << c.name;
        EXPECT_EQ (patch.slots[0].variant, c.variant0) << c.name;
        EXPECT_EQ (patch.slots[0].values[0], c.u0) << c.name;
        EXPECT_EQ (patch.slots[0].values[3], c.u3) << c.name;
        EXPECT_EQ (patch.hue, c.hue) << c.name;
        EXPECT_EQ (patch.spread, c.spread) << c.name;
        EXPECT_EQ (patch.heat, c.heat) << c.name;
        EXPECT_EQ (patch.orderId, c.orderId) << c.name;
        EXPECT_EQ (patch.seed, c.seed) << c.name;
        EXPECT_EQ (patch.rollId, 1) << c.name;
        EXPECT_FALSE (patch.applyImmediately) << c.name;
        // Only the last case ends with four slots. Its first six children have types 1, 2, 6, 6,
        // 6, 6, since a missing type reads as 6; the third and fourth 6 are dropped, leaving 1, 2,
        // 6, 6. The numSlots attribute of 2 has no say.
        if (c.numSlots == 4)
        {
            EXPECT_EQ (patch.slots[1].type, 2) << c.name;
            EXPECT_EQ (patch.slots[3].type, 6) << c.name;
        }
    }
}

// The look and the patch are restored independently: a readable document sets the look even if its
// patch is missing or has no slots. An unreadable block changes neither. A document without a look
// attribute resets it to 0, and the root's name is not checked.
TEST_F (BrannixStateTest, StatesWithoutAUsablePatchChangeOnlyTheLook)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        int look;
        bool patchChanges;
    };
    const Case cases[] = {
        { "garbage", juce::MemoryBlock ("VC2!garbage that is no document", 31), 1, false },
        { "no patch", stateBlock ("<BrannixState look=\"2\"/>"), 2, false },
        { "empty patch", stateBlock ("<BrannixState look=\"7\"><Patch hue=\"5\"/></BrannixState>"), 2, false },
        { "look not a number", stateBlock ("<BrannixState look=\"nan\"/>"), 0, false },
        { "negative look", stateBlock ("<BrannixState look=\"-4\"/>"), 0, false },
        { "any root", stateBlock ("<SomethingElse><Patch><Slot type=\"3\"/></Patch></SomethingElse>"), 0, true },
    };
    for (const auto& c : cases)
    {
        auto p = makePrepared();
        // Starts at 1 so that "left alone" can be told from both the default 0 and the upper limit
        // 2, to which a stored 7 is clamped.
        p->look = 1;
        const auto before = p->getPatch();
        const int count = p->changeCount.load();
        load (*p, c.block);
        EXPECT_EQ (p->look.load(), c.look) << c.name;
        // The counter must stand still when only the look changes, so it can be used as a sign of
        // a new patch.
        EXPECT_EQ (p->changeCount.load() != count, c.patchChanges) << c.name;
        if (! c.patchChanges)
            expectSameSound (before, p->getPatch());
        else
            EXPECT_EQ (p->getPatch().slots[0].type, 3) << c.name;
    }
}

// A validator's state check from a thread of its own while blocks play: rolls and mutations the
// random values start before the load never reach the loaded patch.
TEST_F (BrannixStateTest, AStateLoadIsWholeWhenItReturnsOnAnyThread)
{
    const auto result = tolvane::testing::runStateRounds (*processor, 200, { "Roll", "Mutate" }, 61);
    EXPECT_EQ (result.failedRounds, 0) << result.firstFailures.joinIntoString ("\n");
}
