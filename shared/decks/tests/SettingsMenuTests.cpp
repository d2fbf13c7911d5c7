/*
 * Checks the settings menu from both ends, the items that make builds and the callback that
 * dispatch picks for a result id, and then the resizing that windowScale::apply does. A window
 * size travels through the menu as an item id of 1000 plus the percentage, which dispatch turns
 * back into a scale factor.
 */
#include "shared/decks/SettingsMenu.h"
#include "shared/decks/WindowScale.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

TEST (SettingsMenu, WindowSizeSubMenuThenManual)
{
    const auto menu = settingsMenu::make (1.25f);
    juce::StringArray topLevel;
    juce::StringArray sizes;
    int manualId = 0;
    int tickedSize = 0;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // A separator would be visited too and leave an empty entry in the joined text, so the
        // comparison below also shows that there is none.
        topLevel.add (item.text);

        if (item.text == "Manual")
            manualId = item.itemID;

        if (item.subMenu != nullptr)
            for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu); sub.next();)
            {
                sizes.add (juce::String (sub.getItem().itemID));

                if (sub.getItem().isTicked)
                    tickedSize = sub.getItem().itemID;
            }
    }

    EXPECT_EQ (topLevel.joinIntoString ("|"), "Window Size|Manual");
    EXPECT_EQ (manualId, 1);
    EXPECT_EQ (sizes.joinIntoString (" "), "1075 1100 1125 1150 1200");
    EXPECT_EQ (tickedSize, 1125);
}

TEST (SettingsMenu, ResultsReachTheRightCallback)
{
    struct Case
    {
        int result;
        int manualCalls;
        float scale;
    };
    // A scale of 0 means the scale callback did not run. 1150 gives (1150 - 1000) / 100 = 1.5,
    // while 1130 is refused although it would read as 1.3, because the menu offers no such size.
    const Case cases[] = { { 1, 1, 0.0f },    { 1075, 0, 0.75f }, { 1150, 0, 1.5f }, { 1200, 0, 2.0f },
                           { 0, 0, 0.0f },    { 1000, 0, 0.0f },  { 1130, 0, 0.0f }, { 3001, 0, 0.0f },
                           { 10000, 0, 0.0f } };

    for (const auto& c : cases)
    {
        int manualCalls = 0;
        float scale = 0.0f;
        const auto ran = settingsMenu::dispatch (c.result, [&] { ++manualCalls; }, [&] (float s) { scale = s; });
        EXPECT_EQ (manualCalls, c.manualCalls) << c.result;
        EXPECT_FLOAT_EQ (scale, c.scale) << c.result;
        // The return value must be true exactly when one of the two callbacks ran.
        EXPECT_EQ (ran, c.manualCalls > 0 || c.scale > 0.0f) << c.result;
    }
}

TEST (SettingsMenu, ApplyingAScaleResizesOrRelaysOut)
{
    tolvane::testing::ensureGui();

    struct Editor : juce::Component
    {
        void resized() override { ++layouts; }
        int layouts = 0;
    } editor;

    // 940 x 1.5 = 1410 and 532 x 1.5 = 798; a real change of size lays out once, not twice.
    windowScale::apply (editor, { 940, 532 }, 1.5f);
    EXPECT_EQ (editor.getBounds().getBottomRight(), juce::Point<int> (1410, 798));
    EXPECT_EQ (editor.layouts, 1);

    // The same size again: nothing resizes, but the layout must still follow the scale.
    windowScale::apply (editor, { 940, 532 }, 1.5f);
    EXPECT_EQ (editor.layouts, 2);

    // A scale above the largest size is held at 2: 940 x 2 = 1880 and 532 x 2 = 1064.
    windowScale::apply (editor, { 940, 532 }, 7.0f);
    EXPECT_EQ (editor.getBounds().getBottomRight(), juce::Point<int> (1880, 1064));
}
