/*
 * Feeds menu results straight into the box, so no menu has to open, and watches which callback
 * answers and when. With only onChange set, choosing the selected item again calls it before
 * handlePopupResult returns, while a different item is reported through the message loop. With
 * onItemChosen set, the id goes there at once and onChange stays silent.
 */
#include "shared/decks/PresetComboBox.h"
#include "shared/decks/tests/DeckTestSupport.h"

#include <gtest/gtest.h>

TEST (PresetComboBox, ChoosingTheSelectedItemAgainRepeatsItsActionAtOnce)
{
    decktest::ensureGui();
    PresetComboBox box;
    box.addItem ("One", 1);
    box.addItem ("Two", 2);
    box.setSelectedId (1, juce::dontSendNotification);

    int changes = 0;
    box.onChange = [&] { ++changes; };

    box.handlePopupResult (1);
    EXPECT_EQ (changes, 1);

    // Result 0 stands for a menu closed without a choice, so the count stays at 1.
    box.handlePopupResult (0);
    EXPECT_EQ (changes, 1);

    box.handlePopupResult (2);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (changes, 1) << "another item is reported later, on the message loop";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (changes, 2);
}

TEST (PresetComboBox, AChosenItemIsHandedOverAsItselfEvenIfTheBoxChangesBeforeTheLoopRuns)
{
    decktest::ensureGui();
    PresetComboBox box;
    box.addItem ("One", 1);
    box.addItem ("Two", 2);
    box.addItem ("Three", 3);
    box.setSelectedId (1, juce::dontSendNotification);

    juce::Array<int> chosen;
    int changes = 0;
    box.onItemChosen = [&] (int id) { chosen.add (id); };
    box.onChange = [&] { ++changes; };

    box.handlePopupResult (2);
    EXPECT_EQ (chosen, juce::Array<int> ({ 2 }));

    // A rebuild (or a host's program change) selects another item before the message loop runs: nothing
    // arrives later to act on that one.
    box.setSelectedId (3, juce::dontSendNotification);
    // Running the loop gives a notice left over from choosing item 2 its chance to arrive; without
    // it the zero below would prove nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (chosen, juce::Array<int> ({ 2 }));
    EXPECT_EQ (changes, 0);

    box.handlePopupResult (3);
    box.handlePopupResult (0);
    EXPECT_EQ (chosen, juce::Array<int> ({ 2, 3 })) << "the selected item chosen again counts; a dismissed menu does not";
}
