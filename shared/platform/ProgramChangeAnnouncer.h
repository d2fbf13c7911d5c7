#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <mutex>
#include <vector>

namespace tolvane::platform
{
// JUCE 7.0.5's VST3 wrapper runs a program change that a host picks inside the host's own
// parameter call and drops every parameter notification made there, so a host that caches
// values would go on showing (and automating) the previous program's. A program load inside a
// Scope tells the host afterwards, on the message thread, each value the load moved; the
// module's own listeners hear the same values again and change nothing.
class ProgramChangeAnnouncer : private juce::AsyncUpdater
{
public:
    explicit ProgramChangeAnnouncer (juce::AudioProcessor& processorToAnnounce) : processor (processorToAnnounce) {}
    ~ProgramChangeAnnouncer() override { cancelPendingUpdate(); }

    // Wraps one program load, on whichever thread the host or the editor calls it from.
    class Scope
    {
    public:
        explicit Scope (ProgramChangeAnnouncer& announcer);
        ~Scope();

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        ProgramChangeAnnouncer& owner;
        std::vector<float> before;
    };

private:
    void handleAsyncUpdate() override;

    juce::AudioProcessor& processor;
    std::mutex lock;
    std::vector<int> moved; // parameter indices still to announce
};
} // namespace tolvane::platform
