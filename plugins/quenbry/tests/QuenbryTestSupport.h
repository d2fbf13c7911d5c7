/*
 * Gives processor tests a fresh QuenbryProcessor each, with access to parameters in plain units,
 * and a guard that hides the home folder.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "plugins/quenbry/processor/QuenbryProcessor.h"
#include "plugins/quenbry/presets/QuenbryPresets.h"

namespace qnby::testing
{
struct ProcessorFixture : ::testing::Test
{
    // Declared before the processor, so JUCE is initialised before the processor is built and shut
    // down only after it is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    std::unique_ptr<QuenbryProcessor> processor = std::make_unique<QuenbryProcessor>();

    // The id must exist, as the pointer is dereferenced unchecked.
    juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->parameters.getParameter (id); }

    float plain (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    void setPlain (const juce::String& id, float value) { qnby::presets::setPlainValue (processor->parameters, id, value); }
};

// Points HOME somewhere that does not exist while it lives.
struct NoHomeFolder
{
    juce::String saved = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    NoHomeFolder() { setenv ("HOME", "/nonexistent/quenbry-home", 1); }
    ~NoHomeFolder() { setenv ("HOME", saved.toRawUTF8(), 1); }
};
} // namespace qnby::testing
