#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

namespace tolvane::platform
{
// What a module's getCurrentProgram() answers while its sound is no program. JUCE 7.0.5's VST3
// wrapper reads that answer for two ends: to tell the host the value of its "Program" parameter
// (program / (count - 1): when it builds the parameter's default, when a host hands the
// controller a state, and when the module reports a program change), and to decide whether a
// host's pick is passed on to setCurrentProgram at all (only when it differs from the answer).
// So the answer is -1 whenever a pick may arrive, or a pick of the program the host shows would
// be dropped, but a program number while the wrapper reports, or the host would be told a value
// below 0.
class ProgramReport
{
public:
    // The answer: `program` when the sound is one (0 or more); otherwise `shown`, the program the
    // host's parameter shows, while the wrapper reports, and -1 at every other moment.
    int answer (int program, int shown);

    // The same for a module that keeps no number of the program its host shows: that is the
    // last program it answered (each report of a change reads the answer) or was told of.
    int answer (int program);
    void programShown (int program);

    // Held around the module's own updateHostDisplay with a program change.
    class Scope
    {
    public:
        explicit Scope (ProgramReport& report);
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        ProgramReport& owner;
    };

    // The two below say that the next answers on the calling thread are the wrapper's reports.
    // They lapse after a moment, so a host that never asks cannot have a later pick dropped.

    // In the module's setIHostApplication: the wrapper builds its controller right after it and
    // reads the default of the host's "Program" parameter (one read).
    void controllerBuilding();

    // At the end of getStateInformation and setStateInformation, with the program the sound now
    // is (-1 for none). A host may hand its controller that very state next (one restoring a
    // project does so after setState, JUCE's own host after getState as it starts): the report,
    // then the wrapper's own check of it (two reads).
    void stateExchanged (int program);

private:
    // The next `reads` answers on the calling thread are reports; `keepPending` adds them to
    // those still expected there.
    void arm (int reads, bool keepPending);

    std::mutex lock;
    juce::Thread::ThreadID scopeThread = nullptr;
    int scopeDepth = 0;
    juce::Thread::ThreadID readingThread = nullptr;
    int readsLeft = 0;
    juce::uint32 armedAtMs = 0;
    std::atomic<int> lastShown { 0 };
};
} // namespace tolvane::platform
