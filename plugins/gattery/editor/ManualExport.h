#pragma once

#include <juce_core/juce_core.h>

namespace gtry::ui
{
// The embedded manual and the copies of it the editor hands to a PDF viewer. Message thread.
struct ManualExport
{
    static constexpr const char* fileName = "Gattery 1.1 Manual.pdf";

    static const void* data();
    static size_t size();

    // The copy in a temporary folder only this user can write to; empty when there is none.
    static juce::File temporaryCopy();

    // Writes the manual through a temporary file beside the target that then replaces it.
    static bool writeTo (const juce::File& target);

    // Keeps a copy of exactly the manual's size, else writes it anew; true when the file is there.
    static bool refresh (const juce::File& target);
};
} // namespace gtry::ui
