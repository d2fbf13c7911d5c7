#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuenbryProcessor;

// Shows JUCE's generic parameter view over the processor. Message thread only; the processor
// keeps no pointer to it.
class QuenbryEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit QuenbryEditor (QuenbryProcessor& processor);
    ~QuenbryEditor() override;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    QuenbryProcessor& quenbry;
    juce::GenericAudioProcessorEditor generic;
    juce::Label status;
};
