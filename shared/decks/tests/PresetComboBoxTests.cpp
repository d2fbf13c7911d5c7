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

    box.handlePopupResult (0);
    EXPECT_EQ (changes, 1);

    box.handlePopupResult (2);
    EXPECT_EQ (box.getSelectedId(), 2);
    EXPECT_EQ (changes, 1) << "another item is reported later, on the message loop";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (changes, 2);
}
