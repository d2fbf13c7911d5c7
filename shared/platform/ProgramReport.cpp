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

void ProgramReport::expectReports (int reads)
{
    const std::lock_guard<std::mutex> l (lock);
    readingThread = juce::Thread::getCurrentThreadId();
    readsLeft = reads;
    armedAtMs = juce::Time::getMillisecondCounter();
}
} // namespace tolvane::platform
