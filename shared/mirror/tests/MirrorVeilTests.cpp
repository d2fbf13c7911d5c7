#include "shared/mirror/MirrorView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using tolvane::mirror::veilImage;

namespace
{
int furthestChannel (const juce::Image& image, juce::Colour colour)
{
    int furthest = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            furthest = std::max ({ furthest, std::abs (p.getRed() - colour.getRed()), std::abs (p.getGreen() - colour.getGreen()),
                                   std::abs (p.getBlue() - colour.getBlue()), std::abs (p.getAlpha() - 255) });
        }
    return furthest;
}
} // namespace

// Whatever colours an image holds, a faint veil laid often enough ends exactly on its colour.
TEST (MirrorVeil, AFaintVeilEndsExactlyOnItsColour)
{
    const auto paper = juce::Colour (0xffefe9de);
    juce::Image image (juce::Image::ARGB, 64, 16, true);
    juce::Random random (7);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    // Colours a plain 8-bit fill of alpha 3 can no longer move.
    image.setPixelAt (0, 0, juce::Colour (0xffefd5d5));
    image.setPixelAt (1, 0, juce::Colour (0xffe3e3de));
    image.setPixelAt (2, 0, juce::Colour (0xffefe7cd));

    // A veil of alpha 3 takes 3/255 of the way each frame, and at least one level: a channel 255 levels
    // away is there within 200 frames, and stays.
    for (int frame = 0; frame < 200; ++frame)
        veilImage (image, paper.withAlpha ((juce::uint8) 3));
    EXPECT_EQ (furthestChannel (image, paper), 0);
    veilImage (image, paper.withAlpha ((juce::uint8) 3));
    EXPECT_EQ (furthestChannel (image, paper), 0);
}

TEST (MirrorVeil, OneVeilMovesEachChannelItsShareRoundedToTheNearestLevel)
{
    juce::Image image (juce::Image::ARGB, 2, 1, true);
    image.setPixelAt (0, 0, juce::Colour (0xff000000));
    image.setPixelAt (1, 0, juce::Colour (0xffffffff));
    // 128/255 of the way to (200, 100, 51): 100.4, 50.2 and 25.6 up from black, 27.6, 77.8 and 102.4 down
    // from white.
    veilImage (image, juce::Colour (0x80c86433));
    const auto black = image.getPixelAt (0, 0), white = image.getPixelAt (1, 0);
    EXPECT_EQ (black.getRed(), 100);
    EXPECT_EQ (black.getGreen(), 50);
    EXPECT_EQ (black.getBlue(), 26);
    EXPECT_EQ (white.getRed(), 227);
    EXPECT_EQ (white.getGreen(), 177);
    EXPECT_EQ (white.getBlue(), 153);
    EXPECT_EQ (white.getAlpha(), 255);
}
