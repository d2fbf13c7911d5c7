#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvane::testing
{
// A popup menu section header as the look-and-feel draws it, on a plain ground, at 2x so that the
// faces' shapes, not only their widths, tell apart.
inline juce::Image drawnHeader (juce::LookAndFeel& look, const juce::String& text, juce::Colour ground,
                                juce::Rectangle<int> row = { 0, 0, 240, 26 })
{
    juce::Image image (juce::Image::RGB, row.getWidth() * 2, row.getHeight() * 2, true);
    juce::Graphics g (image);
    g.fillAll (ground);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    look.drawPopupMenuSectionHeaderWithOptions (g, row, text, juce::PopupMenu::Options());
    return image;
}

// The same text in a given font where JUCE 7 puts a header: 12 in from the left, the width less
// 16, bottom-left in the upper 0.8 of the row, one line.
inline juce::Image textWhereHeadersGo (const juce::Font& font, juce::Colour colour, const juce::String& text,
                                       juce::Colour ground, juce::Rectangle<int> row = { 0, 0, 240, 26 })
{
    juce::Image image (juce::Image::RGB, row.getWidth() * 2, row.getHeight() * 2, true);
    juce::Graphics g (image);
    g.fillAll (ground);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    g.setFont (font);
    g.setColour (colour);
    g.drawFittedText (text, row.getX() + 12, row.getY(), row.getWidth() - 16, (int) ((float) row.getHeight() * 0.8f),
                      juce::Justification::bottomLeft, 1);
    return image;
}

// How many pixels of two same-sized images differ by more than `tolerance` (sum of channel differences).
inline int differingPixels (const juce::Image& a, const juce::Image& b, int tolerance = 48)
{
    int count = 0;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue())
                > tolerance)
                ++count;
        }
    return count;
}
} // namespace tolvane::testing
