#include "plugins/orlenby/tests/PixelChecks.h"
#include "shared/testing/Plughost.h"

#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

namespace
{
using tolvane::testing::bundlePath;
using tolvane::testing::Plughost;
using orlenbytest::countNear;
using orlenbytest::near;

juce::Image snapshot (const juce::StringArray& extra)
{
    const auto png = tolvane::testing::scratchFolder ("snapshots").getChildFile ("orlenby-" + extra.joinIntoString ("_") + ".png");
    png.deleteFile();
    // The picture is read once it holds still: a busy machine may draw the window, or give it its
    // new scale, long after plughost's usual wait.
    juce::StringArray args { "snapshot", bundlePath ("Orlenby"), png.getFullPathName(), "--settle", "5000" };
    args.addArray (extra);

    const auto result = Plughost::run (args);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    return juce::ImageFileFormat::loadFrom (png);
}

// The editor in a real host: the program's category in the preset field, the knobs drawn, the
// window at the asked scale.
TEST (OrlenbyEditorInHost, ShowsTheProgramAtEachScale)
{
    const auto guitarGrey = juce::Colour (0xffa59c8c);

    const auto clean = snapshot ({ "--program", "0" });
    const auto crunch = snapshot ({ "--program", "9" });
    ASSERT_TRUE (clean.isValid());
    ASSERT_TRUE (crunch.isValid());
    EXPECT_EQ (crunch.getBounds(), juce::Rectangle<int> (0, 0, 760, 438));

    // "Guitar · " stands before the name only for a program with a category.
    const juce::Rectangle<int> categoryArea (432, 20, 46, 24);
    // There Clean's name stands in light paper; Guitar Crunch's name is pushed right by the grey category.
    const auto paper = juce::Colour (0xfff3ecdb);
    EXPECT_GT (countNear (clean, categoryArea, paper, 16), 30);
    EXPECT_LT (countNear (crunch, categoryArea, paper, 16), 5);
    EXPECT_GT (countNear (crunch, categoryArea, guitarGrey, 16), countNear (clean, categoryArea, guitarGrey, 16));

    // COMP's dark body, the POLISH band and the OUT card.
    EXPECT_LT (crunch.getPixelAt (373, 189).getBrightness(), 0.3f);
    EXPECT_TRUE (near (crunch.getPixelAt (300, 90), juce::Colour (0xffb5652a), 6));
    EXPECT_TRUE (near (crunch.getPixelAt (600, 90), juce::Colour (0xff8a7a3a), 6));

    const auto scaled = snapshot ({ "--program", "9", "--scale", "1.5" });
    ASSERT_TRUE (scaled.isValid());
    EXPECT_EQ (scaled.getBounds(), juce::Rectangle<int> (0, 0, 1140, 657));
    EXPECT_LT (scaled.getPixelAt (560, 284).getBrightness(), 0.3f);
    EXPECT_LT (countNear (scaled, { 648, 30, 69, 36 }, paper, 16), 8);
    EXPECT_GT (countNear (scaled, { 648, 30, 69, 36 }, guitarGrey, 16), 50);
}
} // namespace
