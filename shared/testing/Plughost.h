#pragma once

#include <juce_core/juce_core.h>

namespace tolvane::testing
{
// Runs the built host tool the way an integration test needs it: arguments in, exit code and
// both output streams back.
struct PlughostResult
{
    int exitCode = -1;
    juce::String out, err;
};

struct Plughost
{
    static PlughostResult run (const juce::StringArray& arguments, int timeoutMs = 120000);
};

// <build>/vst3/<productName>.vst3
juce::String bundlePath (const juce::String& productName);

// A folder for a test's own files, inside the test's private home folder.
juce::File scratchFolder (const juce::String& name);

juce::var parseJson (const juce::String& text);

// A VST3 host sees a parameter under the 31-bit hash of its string ID; plughost reports that
// number as "id" and accepts either form in "--set".
juce::String vst3ParameterId (const juce::String& parameterId);
} // namespace tolvane::testing
