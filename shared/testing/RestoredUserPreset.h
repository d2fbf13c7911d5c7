#pragma once

#include "shared/testing/CutPresetFiles.h"
#include "shared/testing/HostProgramView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tolvane::testing
{
// What a host does around a state that holds a user preset, in the orders hosts use: give it to
// the module (setStateInformation), give it one it cannot read, build the controller, take the
// module's state (getStateInformation), hand the controller the state just given or taken, or let
// a moment pass.
enum class HostStep
{
    give,
    giveUnreadable,
    buildController,
    take,
    handOver,
    pause
};

// Every parameter's value as the host reads it: unlike parameterValuesOf, it never asks the module
// for its program, which would take one of the wrapper's reads.
inline juce::String soundOf (juce::AudioProcessor& processor)
{
    juce::String values;
    for (auto* parameter : processor.getParameters())
        values << parameter->getValue() << " ";
    return values;
}

// `makeModule` makes a fresh module; `state` is one a module gave while its sound was a user
// preset. For each order, in a fresh module: every value its host is told is a normalised one,
// neither the hand-over nor an unreadable state moves the sound from what the state had, and
// the host's next pick of the program it shows loads that program (the sound becomes a fresh
// module's after the same pick).
inline void expectRestoredUserPresetToldAsAProgram (const std::function<std::unique_ptr<juce::AudioProcessor>()>& makeModule,
                                                    const juce::MemoryBlock& state)
{
    using Step = HostStep;
    struct Order
    {
        const char* name;
        std::vector<HostStep> steps;
    };
    const Order orders[] = {
        { "a project restored into a running instance", { Step::buildController, Step::give, Step::handOver } },
        { "a project restored before the controller is built", { Step::give, Step::buildController, Step::handOver } },
        // JUCE's own host as it starts, on an instance already holding the preset.
        { "the state taken and handed over", { Step::give, Step::pause, Step::buildController, Step::take, Step::handOver } },
        // A host hands its controller whatever it gave the module, a state the module turned away too.
        { "an unreadable state handed over while the preset plays",
          { Step::give, Step::buildController, Step::pause, Step::giveUnreadable, Step::handOver } },
    };
    const char unreadable[] = "not a state";

    for (const auto& order : orders)
    {
        auto module = makeModule();
        std::unique_ptr<HostProgramView> host;
        juce::String restored;
        for (const auto step : order.steps)
        {
            switch (step)
            {
                case Step::give:
                    module->setStateInformation (state.getData(), (int) state.getSize());
                    restored = soundOf (*module);
                    break;
                case Step::giveUnreadable:
                    module->setStateInformation (unreadable, (int) sizeof (unreadable));
                    break;
                case Step::buildController:
                    host = std::make_unique<HostProgramView> (*module);
                    break;
                case Step::take:
                {
                    juce::MemoryBlock taken;
                    module->getStateInformation (taken);
                    break;
                }
                case Step::handOver:
                    host->handOverState();
                    break;
                case Step::pause:
                    juce::Thread::sleep (300); // past the moment a report expected lapses
                    break;
            }
        }

        EXPECT_TRUE (host->everyValueToldIsNormalised()) << order.name << ": " << host->toldValues();
        EXPECT_EQ (soundOf (*module), restored) << order.name << ": the hand-over loaded a program";

        const auto shown = host->shown();
        auto reference = makeModule();
        reference->setCurrentProgram (shown);
        ASSERT_NE (soundOf (*reference), restored) << order.name << ": the preset must sound unlike program " << shown;

        host->pick (shown);
        EXPECT_EQ (parameterValuesOf (*module), parameterValuesOf (*reference)) << order.name << ": picking program " << shown;
        EXPECT_TRUE (host->everyValueToldIsNormalised()) << order.name << ": " << host->toldValues();
    }
}
} // namespace tolvane::testing
