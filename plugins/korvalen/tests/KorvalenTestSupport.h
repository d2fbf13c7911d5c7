#pragma once

#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace krvn::testing
{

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

inline void switchAllModulesOff (krvn::SoundSettings& sound)
{
    for (int m = 0; m < 8; ++m)
        sound.moduleOn (m) = false;
}

// A block of two channels with one sample set.
inline juce::AudioBuffer<float> impulseBlock (int length, int position, float value)
{
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    buffer.setSample (0, position, value);
    buffer.setSample (1, position, value);
    return buffer;
}

class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> position;
    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

} // namespace krvn::testing
