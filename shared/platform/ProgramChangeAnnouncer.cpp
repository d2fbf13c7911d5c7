/*
 * Tells the host which parameter values a program load moved, before the load's Scope ends. The
 * Scope stores the values when it opens and, when it closes, queues in `moved` the indices whose
 * value differs. The component handler path or the message thread's update then swaps that list
 * out, so whichever comes first announces the entries and the other finds none. `lock` guards the
 * list and is taken inside `handlerLock`, which guards the handler.
 */
#include "shared/platform/ProgramChangeAnnouncer.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <algorithm>

namespace tolvane::platform
{
namespace
{
constexpr int messageThreadWaitMs = 200;
} // namespace

ProgramChangeAnnouncer::ProgramChangeAnnouncer (juce::AudioProcessor& processorToAnnounce)
    : processor (processorToAnnounce), alive (std::make_shared<Alive>())
{
    alive->owner = this;
}

ProgramChangeAnnouncer::~ProgramChangeAnnouncer()
{
    {
        // A posted callback may outlive this object. Under this lock it has either finished or
        // will find a null owner.
        const std::lock_guard<std::mutex> l (alive->lock);
        alive->owner = nullptr;
    }
    cancelPendingUpdate();
    setComponentHandler (nullptr);
}

void ProgramChangeAnnouncer::setComponentHandler (Steinberg::FUnknown* handler)
{
    // Referenced before the old one is released, so handing over the same handler again cannot
    // drop its last reference.
    if (handler != nullptr)
        handler->addRef();
    Steinberg::FUnknown* previous = nullptr;
    {
        const std::lock_guard<std::mutex> l (handlerLock);
        previous = componentHandler;
        componentHandler = handler;
    }
    if (previous != nullptr)
        previous->release();
}

bool ProgramChangeAnnouncer::announceThroughHandler()
{
    // Held through the edits, so another thread cannot release the handler in the middle of them.
    const std::lock_guard<std::mutex> h (handlerLock);
    // Returns before the list is taken, which leaves the entries for the message thread.
    if (componentHandler == nullptr)
        return false;
    // JUCE hands the wrapper's IComponentHandler over as its FUnknown base.
    auto* handler = static_cast<Steinberg::Vst::IComponentHandler*> (componentHandler);

    std::vector<int> indices;
    {
        const std::lock_guard<std::mutex> l (lock);
        indices.swap (moved);
    }

    const auto& parameters = processor.getParameters();
    for (auto index : indices)
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (index < parameters.size() ? parameters[index] : nullptr);
        if (parameter == nullptr)
            continue;
        // The ID JUCE's VST3 wrapper publishes the parameter under.
        const auto id = (Steinberg::Vst::ParamID) ((juce::uint32) parameter->paramID.hashCode() & 0x7fffffffu);
        handler->beginEdit (id);
        handler->performEdit (id, parameter->getValue());
        handler->endEdit (id);
    }
    return true;
}

ProgramChangeAnnouncer::Scope::Scope (ProgramChangeAnnouncer& announcer) : owner (announcer)
{
    for (auto* parameter : owner.processor.getParameters())
        before.push_back (parameter->getValue());
}

ProgramChangeAnnouncer::Scope::~Scope()
{
    const auto& parameters = owner.processor.getParameters();
    bool any = false;
    {
        const std::lock_guard<std::mutex> l (owner.lock);
        for (int i = 0; i < std::min ((int) before.size(), parameters.size()); ++i)
        {
            // Values 0.2, 0.5 before and 0.2, 0.6 after queue index 1 alone. An index already
            // queued needs no second entry, as its value is read when it is announced.
            if (parameters[i]->getValue() == before[(size_t) i]
                || std::find (owner.moved.begin(), owner.moved.end(), i) != owner.moved.end())
                continue;
            owner.moved.push_back (i);
            any = true;
        }
    }

    // Outside the block above, because announcing takes `lock` again and std::mutex is not
    // recursive.
    if (any)
        owner.announceBeforeReturning();
}

void ProgramChangeAnnouncer::announceBeforeReturning()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (messages != nullptr && messages->isThisTheMessageThread())
    {
        // The wrapper told the host during the load already, unless inside its own calls.
        triggerAsyncUpdate();
        // Runs the update here and now, but only if one is pending, hence the trigger first.
        handleUpdateNowIfNeeded();
        return;
    }
    if (announceThroughHandler())
        return;

    // Triggered before the wait, so the entries still go out if posting fails or the wait runs
    // out.
    triggerAsyncUpdate();
    if (messages == nullptr)
        return;

    // Shared with the callback, which may run after this function has stopped waiting and
    // returned.
    auto done = std::make_shared<juce::WaitableEvent>();
    auto target = alive;
    const bool posted = juce::MessageManager::callAsync ([target, done]
    {
        {
            const std::lock_guard<std::mutex> l (target->lock);
            if (target->owner != nullptr)
                target->owner->handleUpdateNowIfNeeded();
        }
        done->signal();
    });
    if (posted)
        done->wait (messageThreadWaitMs);
}

void ProgramChangeAnnouncer::handleAsyncUpdate()
{
    std::vector<int> indices;
    {
        const std::lock_guard<std::mutex> l (lock);
        indices.swap (moved);
    }

    const auto& parameters = processor.getParameters();
    for (auto index : indices)
    {
        if (index >= parameters.size())
            continue;
        auto* parameter = parameters[index];
        parameter->beginChangeGesture();
        // Passes on the current value without setting it.
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
        parameter->endChangeGesture();
    }
}
} // namespace tolvane::platform
