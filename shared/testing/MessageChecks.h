#pragma once

#include "shared/messages/MessageOverlay.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvane::testing
{
// What a product's open message must show: its card colour, its text colour, and the font its
// message line is set in (in design pixels), to tell that face from the system's sans.
struct MessageLook
{
    juce::Colour card, text;
    juce::Font messageFont;
};

// The text of the message open on a window, or an empty one when none is open, closing it so that
// the next attempt starts from a window without one: what a window says after a preset load, the
// `shown` of a LoadFailureSaid (CutPresetFiles.h).
inline juce::String takeShownMessage (tolvane::messages::MessageOverlay& overlay)
{
    if (! overlay.isOpen())
        return {};
    const auto text = overlay.getMessage();
    overlay.close();
    return text;
}

// Checks a message open on a window drawn at `scale`: a child of the window's surface, whole inside
// the window, the card at the window's scale, its ground in the card colour and its message line
// as wide as the product's face sets it. With TOLVANE_PICTURES set, saves the window's picture
// there as `pictureName`.png.
inline void expectMessageInWindow (juce::Component& window, tolvane::messages::MessageOverlay& overlay, float scale,
                                   const MessageLook& look, const juce::String& pictureName)
{
    ASSERT_TRUE (overlay.isOpen());
    ASSERT_NE (overlay.getParentComponent(), nullptr);
    EXPECT_TRUE (window.isParentOf (&overlay));
    EXPECT_EQ (overlay.getBounds(), overlay.getParentComponent()->getLocalBounds()) << "covers the whole surface";

    const auto card = overlay.getCardBounds();
    const auto inWindow = window.getLocalArea (&overlay, card);
    EXPECT_TRUE (window.getLocalBounds().contains (inWindow)) << inWindow.toString();
    EXPECT_NEAR (inWindow.getWidth(), card.getWidth() * scale, 1.5);
    EXPECT_NEAR (inWindow.getHeight(), card.getHeight() * scale, 1.5);

    const auto image = snapshotOf (window);
    const auto ground = image.getPixelAt (inWindow.getX() + juce::roundToInt (5 * scale), inWindow.getCentreY());
    EXPECT_LE (colourDistance (ground, look.card), 8) << ground.toDisplayString (false);

    // The text on the card in bands of rows that hold any pixel well off the card's ground: the
    // first band is the title, the second the message's first line.
    const auto buttonsTop = window.getLocalArea (&overlay, overlay.actionButton.getBounds()).getY();
    const auto inside = inWindow.withBottom (buttonsTop - 1).reduced (juce::roundToInt (3 * scale));
    const auto isText = [&] (int x, int y) { return colourDistance (image.getPixelAt (x, y), look.card) > 150; };
    std::vector<juce::Rectangle<int>> bands;
    bool inBand = false;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
    {
        juce::Rectangle<int> row;
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            if (isText (x, y))
                row = row.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : row.getUnion ({ x, y, 1, 1 });
        if (row.isEmpty())
        {
            inBand = false;
            continue;
        }
        if (inBand)
            bands.back() = bands.back().getUnion (row);
        else
            bands.push_back (row);
        inBand = true;
    }
    ASSERT_GE (bands.size(), 2u) << "a title and a message line";
    EXPECT_GT (countPixels (image, bands[1], look.text, 120), 0) << "the message in the text colour";
    const auto lineInk = bands[1];

    const auto expected = look.messageFont.getStringWidthFloat (overlay.getMessage()) * scale;
    const auto systemSans = juce::Font (look.messageFont.getHeight()).getStringWidthFloat (overlay.getMessage()) * scale;
    EXPECT_NEAR (lineInk.getWidth(), expected, 5.0 * scale) << "the message line in the product's face: " << lineInk.toString();
    if (std::abs (expected - systemSans) > 12.0f * scale)
    {
        EXPECT_GT (std::abs (lineInk.getWidth() - systemSans), 6.0 * scale) << "not in the system's sans";
    }

    if (const auto folder = juce::SystemStats::getEnvironmentVariable ("TOLVANE_PICTURES", {}); folder.isNotEmpty())
    {
        const auto file = juce::File (folder).getChildFile (pictureName + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

} // namespace tolvane::testing
