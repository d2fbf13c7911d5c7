/*
 * Helpers for tests that need a KorvalenProcessor: setting parameters by plain value, silencing
 * the modules and faking the host's transport.
 */
#pragma once

#include "plugins/korvalen/engine/tests/EngineTestSupport.h"
#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace krvn::testing
{

// The ID must exist, as the pointer is used unchecked. Hosts work with 0 to 1, hence the
// conversion.
inline void setPlain (KorvalenProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline void switchAllModulesOff (KorvalenProcessor& processor)
{
    for (int m = 0; m < 8; ++m)
        setPlain (processor, krvn::getModuleOnParameterId (m), 0.0f);
}

class FakePlayHead : public juce::AudioPlayHead
{
public:
    // Empty until a test fills it, which reads as a host without a position.
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

} // namespace krvn::testing
