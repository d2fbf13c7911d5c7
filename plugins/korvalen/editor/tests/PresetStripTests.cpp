/*
 * Drives a preset strip with made-up mouse releases and preset changes, then checks its key zones,
 * text layout and repaints. The fixture builds the strip on a real processor's preset manager and
 * state properties, so a test changes the processor and reads the strip back through its category,
 * its layout, a snapshot or a count of paints.
 */
#include "WidgetFixture.h"

#include "plugins/korvalen/editor/PresetStrip.h"
#include "plugins/korvalen/presets/FactoryPresets.h"

namespace
{
using namespace krvn;
using namespace krvn::testing;
using tolvane::testing::mouseAt;

// Counts what it draws, so a test sees a repaint reach the screen.
struct CountingStrip : ui::PresetStrip
{
    using ui::PresetStrip::PresetStrip;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        ui::PresetStrip::paint (g);
    }
    int paints = 0;
};

struct PresetStripTest : WidgetTest
{
    PresetStripTest() { strip.setSize (200, 28); }

    // Only the release is sent, with no press before it; y = 14 is half the strip's height.
    void release (float x) { strip.mouseUp (mouseAt (strip, { x, 14.0f })); }

    int factoryIndexOf (const juce::String& name)
    {
        for (int i = 0; i < presets::getNumFactoryPresets(); ++i)
            if (presets::getFactoryPresetName (i) == name)
                return i;
        return -1;
    }

    // riso and processor belong to the base fixture, so they exist before the strip is built from
    // them and outlive it.
    CountingStrip strip { riso.get(), processor.presetManager, processor.stateProperties };
};

TEST_F (PresetStripTest, TheZonesReachTwoPixelsPastTheKeys)
{
    std::vector<int> steps;
    int menus = 0;
    strip.onStep = [&] (int step) { steps.push_back (step); };
    strip.onMenu = [&] { ++menus; };

    // In a strip 200 wide, 29 still steps back and 171 already steps on; 30 and 170 open the menu,
    // and 250 lies outside and does nothing.
    release (29.0f);
    release (30.0f);
    release (170.0f);
    release (171.0f);
    release (250.0f);
    EXPECT_EQ (steps, (std::vector<int> { -1, 1 }));
    EXPECT_EQ (menus, 2);
}

TEST_F (PresetStripTest, WithoutAStepHandlerTheNextKeyLoadsTheNextFactoryPreset)
{
    processor.presetManager.loadFactoryPreset (0);
    release (190.0f);
    EXPECT_EQ (processor.presetManager.getPresetName(), presets::getFactoryPresetName (1));
}

TEST_F (PresetStripTest, FactoryNamesGetTheirGroupAndUserPresetsNone)
{
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    // The text is 400 - 100 = 300 wide, so a prefix has up to 150 and the longer group name still
    // fits.
    strip.setSize (400, 28);

    processor.presetManager.loadFactoryPreset (factoryIndexOf ("Lucid Morning"));
    EXPECT_EQ (strip.getCategory(), "Guitar");
    EXPECT_EQ (strip.layoutText().prefix, "Guitar" + dot);

    processor.presetManager.loadFactoryPreset (factoryIndexOf ("Morning to Midnight"));
    EXPECT_EQ (strip.layoutText().prefix, "Guitar Morph" + dot);

    processor.presetManager.setPresetName ("Nothing Like It");
    EXPECT_EQ (strip.getCategory(), "");

    // A user preset saved under a factory name wins: the name that gave "Guitar" above now has no
    // group.
    auto& manager = processor.presetManager;
    ASSERT_TRUE (manager.saveSoundPreset (manager.getUserPresetFile ("Lucid Morning")));
    manager.setPresetName ("Lucid Morning");
    EXPECT_EQ (strip.getCategory(), "");
}

TEST_F (PresetStripTest, APrefixWiderThanHalfTheTextIsLeftOut)
{
    processor.presetManager.loadFactoryPreset (factoryIndexOf ("Lucid Morning"));

    // The text width is w - 100; find the first width at which the prefix fits.
    const auto prefixWidth = theme::font (riso->book, 14.0f).getStringWidthFloat ("Guitar" + juce::String::fromUTF8 (" \xc2\xb7 "));
    const auto fits = 100.0f + 2.0f * prefixWidth;
    // With a prefix 50.3 wide, fits is 200.6: at 200 half the text is 50, too little; at 201 it is
    // 50.5, enough.
    strip.setSize ((int) std::floor (fits), 28);
    EXPECT_TRUE (strip.layoutText().prefix.isEmpty());
    EXPECT_NEAR (strip.layoutText().nameWidth, std::floor (fits) - 100.0f, 1e-3f);
    strip.setSize ((int) std::floor (fits) + 1, 28);
    const auto layout = strip.layoutText();
    EXPECT_FALSE (layout.prefix.isEmpty());
    EXPECT_NEAR (layout.nameStart, 43.0f + prefixWidth, 1e-3f);
    EXPECT_NEAR (layout.nameWidth, std::floor (fits) + 1.0f - 100.0f - prefixWidth, 1e-3f);

    // The drawn prefix is inkSoft, the name ink.
    const auto image = tolvane::testing::snapshotOf (strip);
    // Antialiasing lightens the edges of letters, so the darkest pixel of a span comes nearest to
    // the colour the text was drawn in.
    auto darkest = [&] (int from, int to)
    {
        juce::Colour best (0xffffffff);
        for (int x = from; x < to; ++x)
            for (int y = 4; y < 24; ++y)
                if (image.getPixelAt (x, y).getBrightness() < best.getBrightness())
                    best = image.getPixelAt (x, y);
        return best;
    };
    EXPECT_NEAR (darkest (43, 43 + (int) prefixWidth - 8).getBrightness(), juce::Colour (theme::inkSoft).getBrightness(), 0.08f);
    EXPECT_NEAR (darkest ((int) layout.nameStart + 1, (int) (layout.nameStart + 30)).getBrightness(),
                 juce::Colour (theme::ink).getBrightness(), 0.08f);
}

TEST_F (PresetStripTest, AStateLoadedByTheHostStillRepaintsTheStrip)
{
    juce::Component window;
    window.setSize (200, 28);
    window.addAndMakeVisible (strip);
    // JUCE defers repaints to the message loop and paints only what is showing, so the strip needs
    // a desktop window and a pump before its paints can be counted.
    window.addToDesktop (0);
    window.setVisible (true);
    tolvane::testing::pump (100);

    KorvalenProcessor other;
    other.presetManager.loadFactoryPreset (factoryIndexOf ("Lucid Morning"));
    juce::MemoryBlock state;
    other.getStateInformation (state);

    strip.paints = 0;
    processor.setStateInformation (state.getData(), (int) state.getSize());
    tolvane::testing::pump (100);
    EXPECT_GT (strip.paints, 0);
    EXPECT_EQ (strip.getCategory(), "Guitar");

    // A second change shows that the strip still follows the manager after its state was replaced,
    // not just that the load repainted it once.
    strip.paints = 0;
    processor.presetManager.setPresetName ("After the Load");
    tolvane::testing::pump (100);
    EXPECT_GT (strip.paints, 0);
    window.removeFromDesktop();
}
} // namespace
