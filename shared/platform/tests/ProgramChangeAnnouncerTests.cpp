#include "shared/platform/ProgramChangeAnnouncer.h"
#include "shared/testing/InertProcessor.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

using tolvane::platform::ProgramChangeAnnouncer;

namespace
{
class ThreeValues : public tolvane::testing::InertProcessor
{
public:
    ThreeValues()
    {
        for (auto id : { "drive", "tone", "mix" })
            addParameter (new juce::AudioParameterFloat (juce::ParameterID (id, 1), id, 0.0f, 1.0f, 0.25f));
    }

    // What a program load does: sets some values, leaves the others.
    void load (float drive, float tone)
    {
        getParameters()[0]->setValueNotifyingHost (drive);
        getParameters()[1]->setValueNotifyingHost (tone);
    }
};

// The ID a VST3 host knows a parameter by: the 31-bit hash of its string ID, worked out here
// from the string hash JUCE documents (h = h * 31 + c over the characters).
Steinberg::Vst::ParamID hostId (const char* id)
{
    juce::uint32 h = 0;
    for (auto* c = id; *c != 0; ++c)
        h = h * 31u + (juce::uint32) (unsigned char) *c;
    return (Steinberg::Vst::ParamID) (h & 0x7fffffffu);
}

// A host's component handler that notes each edit it is told, and on which thread.
class NotingHandler : public Steinberg::Vst::IComponentHandler
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return (Steinberg::uint32) ++references; }
    Steinberg::uint32 PLUGIN_API release() override { return (Steinberg::uint32) --references; }

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        const std::lock_guard<std::mutex> l (lock);
        edits[id] = value;
        threads[id] = std::this_thread::get_id();
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32) override { return Steinberg::kResultOk; }

    std::atomic<int> references { 1 };
    std::mutex lock;
    std::map<Steinberg::Vst::ParamID, double> edits;
    std::map<Steinberg::Vst::ParamID, std::thread::id> threads;
};

// What JUCE's VST3 wrapper hears of the processor on the message thread, where it tells the host.
class MessageThreadEar : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            const std::lock_guard<std::mutex> l (lock);
            heard[index] = value;
        }
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::mutex lock;
    std::map<int, float> heard;
};

// Runs a program load inside a Scope on a host's own thread while the message thread turns, and
// hands back what `check` finds the moment the Scope has ended, on that thread.
template <typename Check>
void loadOnAHostThread (ThreeValues& processor, ProgramChangeAnnouncer& announcer, Check&& check)
{
    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        {
            const ProgramChangeAnnouncer::Scope scope (announcer);
            processor.load (0.75f, 0.5f);
        }
        check();
        done = true;
    });
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    host.join();
}
} // namespace

// A host that gave its component handler learns every value a pick moved, in its own call and
// on its own thread, before the pick returns; a value the pick left is not told.
TEST (ProgramChangeAnnouncer, TellsTheHandlerEveryMovedValueBeforeThePickReturns)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ThreeValues processor;
    NotingHandler handler;
    std::map<Steinberg::Vst::ParamID, double> toldAtReturn;
    std::thread::id hostThread;
    {
        ProgramChangeAnnouncer announcer (processor);
        announcer.setComponentHandler (&handler);
        EXPECT_EQ (handler.references.load(), 2);
        loadOnAHostThread (processor, announcer, [&]
        {
            const std::lock_guard<std::mutex> l (handler.lock);
            toldAtReturn = handler.edits;
            hostThread = std::this_thread::get_id();
        });
    }
    EXPECT_EQ (handler.references.load(), 1) << "the announcer lets the handler go";

    const std::map<Steinberg::Vst::ParamID, double> expected { { hostId ("drive"), 0.75 }, { hostId ("tone"), 0.5 } };
    EXPECT_EQ (toldAtReturn, expected);
    for (const auto& [id, thread] : handler.threads)
        EXPECT_EQ (thread, hostThread) << id;
}

// Without a handler, the message thread, where the wrapper tells the host, has heard every moved
// value by the time the pick returns.
TEST (ProgramChangeAnnouncer, WithoutAHandlerTheMessageThreadHasToldThePickBeforeItReturns)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ThreeValues processor;
    MessageThreadEar ear;
    processor.addListener (&ear);
    std::map<int, float> heardAtReturn;
    {
        ProgramChangeAnnouncer announcer (processor);
        loadOnAHostThread (processor, announcer, [&]
        {
            const std::lock_guard<std::mutex> l (ear.lock);
            heardAtReturn = ear.heard;
        });
    }
    processor.removeListener (&ear);

    const std::map<int, float> expected { { 0, 0.75f }, { 1, 0.5f } };
    EXPECT_EQ (heardAtReturn, expected);
}
