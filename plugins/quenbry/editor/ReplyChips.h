#pragma once

#include "plugins/quenbry/engine/ReplyPlan.h"

#include <juce_graphics/juce_graphics.h>

namespace qnby::ui
{
struct ReplyChip
{
    juce::String text;
    juce::Colour colour;
};

// What a reply did to the phrase, in a few characters per transformation, each in its row's
// colour; "as played" when it changed nothing. Positions count from 1 in phrase order.
juce::Array<ReplyChip> describeReply (const qnby::dsp::ReplyPlan& plan);
} // namespace qnby::ui
