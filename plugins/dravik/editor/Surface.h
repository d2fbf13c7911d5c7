#pragma once

#include "shared/decks/Surface.h"

#include <functional>

namespace dravik::ui
{
// The editor's board, with a second painter that draws over the controls (the split marker lies
// across the keyboard's edge).
class Surface : public ::Surface
{
public:
    void paintOverChildren (juce::Graphics& g) override;

    std::function<void (juce::Graphics&)> overPainter;
};
} // namespace dravik::ui
