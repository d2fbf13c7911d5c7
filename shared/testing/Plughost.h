#pragma once

#include <juce_core/juce_core.h>

#include <functional>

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

// The module's state after program `program`, made by `makeNoProgram` into one whose sound is no
// factory program (a user preset's name in place of the program's), is loaded by plughost, which
// is JUCE's own VST3 host: the load must take, and every parameter the host then holds, the
// wrapper's "Program" among them, must have a normalised value.
void expectAStateOfNoProgramTellsTheHostAProgram (const juce::String& productName, int program,
                                                   const std::function<void (juce::XmlElement&)>& makeNoProgram);

// A VST3 host sees a parameter under the 31-bit hash of its string ID; plughost reports that
// number as "id" and accepts either form in "--set".
juce::String vst3ParameterId (const juce::String& parameterId);
} // namespace tolvane::testing
