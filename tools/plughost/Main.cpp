// plughost: loads a built .vst3 bundle the way a DAW does, for tests and for debugging.
#include "Commands.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

// Dispatches on the first argument and passes on the command's exit code; a missing or unknown
// command prints to stderr and returns 64.
int main (int argc, char** argv)
{
    // Must outlive the command: it sets up JUCE's message manager on this thread and shuts it down
    // when main returns.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::CharPointer_UTF8 (argv[i]));

    if (args.isEmpty())
    {
        std::cerr << "usage: plughost info|render|state|bench|snapshot|programs X.vst3 ..." << std::endl;
        return 64;
    }

    auto command = args[0];
    // After this, "info X.vst3" leaves X.vst3 as args[0].
    args.remove (0);

    if (command == "info")     return runInfo (args);
    if (command == "render")   return runRender (args);
    if (command == "state")    return runState (args);
    if (command == "bench")    return runBench (args);
    if (command == "snapshot") return runSnapshot (args);
    if (command == "programs") return runPrograms (args);

    std::cerr << "unknown command " << command << std::endl;
    return 64;
}
