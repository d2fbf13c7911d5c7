#include "shared/platform/ProgramReport.h"

namespace tolvane::platform
{
namespace
{
// Long enough for a host's next call, far shorter than a person choosing a program.
constexpr juce::uint32 reportsLapseMs = 250;
} // namespace

int ProgramReport::answer (int program, int shown)
{
    bool reporting = false;
    {
        const std::lock_guard<std::mutex> l (lock);
        const auto thread = juce::Thread::getCurrentThreadId();
        reporting = scopeDepth > 0 && scopeThread == thread;
        if (readsLeft > 0 && juce::Time::getMillisecondCounter() - armedAtMs > reportsLapseMs)
            readsLeft = 0;
        // An expected report is used up by the next read on its thread, whatever the sound is.
        if (readsLeft > 0 && readingThread == thread)
        {
            --readsLeft;
            reporting = true;
        }
    }

    if (program >= 0)
        return program;
    return reporting ? shown : -1;
}

int ProgramReport::answer (int program)
{
    if (program >= 0)
        lastShown = program;
    return answer (program, lastShown.load());
}

void ProgramReport::programShown (int program)
{
    if (program >= 0)
        lastShown = program;
}

ProgramReport::Scope::Scope (ProgramReport& report) : owner (report)
{
    const std::lock_guard<std::mutex> l (owner.lock);
    if (owner.scopeDepth++ == 0)
        owner.scopeThread = juce::Thread::getCurrentThreadId();
}

ProgramReport::Scope::~Scope()
{
    const std::lock_guard<std::mutex> l (owner.lock);
    --owner.scopeDepth;
}

void ProgramReport::controllerBuilding()
{
    // The default of the host's "Program" parameter. A host may build the controller between
    // giving a state and handing it over: that state's reads are still to come.
    arm (1, true);
}

void ProgramReport::stateExchanged (int program)
{
    // The value told to the host, then the wrapper's own check of it as it sets its parameter to
    // that value: an answer there other than the first would load the program over the state.
    if (program < 0)
        arm (2, false);
}

void ProgramReport::arm (int reads, bool keepPending)
{
    const std::lock_guard<std::mutex> l (lock);
    const auto thread = juce::Thread::getCurrentThreadId();
    const auto now = juce::Time::getMillisecondCounter();
    const bool pending = keepPending && readsLeft > 0 && readingThread == thread && now - armedAtMs <= reportsLapseMs;
    readingThread = thread;
    readsLeft = (pending ? readsLeft : 0) + reads;
    armedAtMs = now;
}
} // namespace tolvane::platform
