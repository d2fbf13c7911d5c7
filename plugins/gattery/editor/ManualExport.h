#pragma once

#include "shared/platform/ManualExport.h"

namespace gtry::ui
{
// The embedded manual and how the editor hands it to the user. Message thread.
struct ManualExport
{
    static constexpr const char* fileName = "Gattery 1.1 Manual.pdf";

    static const void* data();
    static size_t size();

    // The copy a PDF viewer gets (private temporary folder, rewritten unless it holds exactly the manual).
    static tolvane::platform::ManualExport exporter();

    // The copy in a temporary folder only this user can write to; empty when there is none.
    static juce::File temporaryCopy();

    // Writes the manual whole to target, or leaves target as it was.
    static bool writeTo (const juce::File& target);
};
} // namespace gtry::ui
