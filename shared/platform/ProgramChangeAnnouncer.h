#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <mutex>
#include <vector>

namespace tolvane::platform
{
// JUCE 7.0.5's VST3 wrapper tells the host about a parameter change only on the module's message
// thread, and on Linux that is a thread of the module's own until an editor opens: the values a
// program change sets while the host picks it, on the host's thread, are not told in that call,
// so a host that caches values would go on showing (and automating) the previous program's.
// A host hands every value it is told back to the module with its next block, so a value told
// late is worse than none: told after the host's next pick, it slides the module back to the
// program before. A program load inside a Scope therefore tells the host each value the load
// moved before the Scope ends: through the host's component handler, on the thread the host
// called on, or without one on the message thread while the Scope waits for it.
class ProgramChangeAnnouncer : private juce::AsyncUpdater
{
public:
    explicit ProgramChangeAnnouncer (juce::AudioProcessor& processorToAnnounce);
    ~ProgramChangeAnnouncer() override;

    // The host's component handler, as JUCE's wrapper hands it to the module's
    // juce::VST3ClientExtensions::setIComponentHandler. With it a program the host picks is told
    // to the host on the host's own thread, in its own call, as VST3 expects; without it the
    // module's message thread tells it, and the pick waits for that.
    void setComponentHandler (Steinberg::FUnknown* handler);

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
    // Tells the host what the load moved before the Scope ends: through the component handler
    // on this thread, or on the message thread, waited for a bounded time (a message thread that
    // does not answer leaves it to the asynchronous update).
    void announceBeforeReturning();
    bool announceThroughHandler();

    struct Alive
    {
        std::mutex lock;
        ProgramChangeAnnouncer* owner = nullptr;
    };

    juce::AudioProcessor& processor;
    std::mutex lock;
    std::vector<int> moved; // parameter indices still to announce
    std::shared_ptr<Alive> alive;
    std::mutex handlerLock;
    Steinberg::FUnknown* componentHandler = nullptr; // one reference held
};
} // namespace tolvane::platform
