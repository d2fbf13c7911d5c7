#pragma once

#include "plugins/wendrick/processor/PresetSelection.h"
#include "plugins/wendrick/processor/TapeProduct.h"

#include "shared/platform/ProgramChangeAnnouncer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// What Wendrick and Halvesk share as processors: the parameter tree, programs, host state,
// user preset files, parameter changes from the editor, and the input copy and output gain of
// the audio path. The product descriptor supplies names, roots, extension and presets.
class TapeProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    // JUCE's VST3 wrapper hands over the host's component handler: program changes are told
    // through it.
    void setIComponentHandler (Steinberg::FUnknown* handler) override { programAnnouncer.setComponentHandler (handler); }

    static constexpr int latencySamples = 23;

    TapeProcessor (const TapeProduct& product, juce::AudioProcessorValueTreeState::ParameterLayout layout);
    ~TapeProcessor() override;

    const juce::String getName() const override;
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.2; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool hasEditor() const override { return true; }

    // Programs and state: whichever thread the host uses.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The name of the loaded sound as the editor shows it; a copy taken under a lock, any thread.
    juce::String getPresetName() const;

    // Message thread.
    void resetParametersToDefaults();
    void setParameterValue (const juce::String& parameterID, float plainValue);
    juce::File savePresetFile (const juce::String& name);
    bool loadPresetFile (const juce::File& file);
    bool deleteUserPreset (const juce::File& file);
    bool isUserPresetLoaded() const;

    // The editor's mode switch and random button; message thread.
    virtual void switchToEasyMode() = 0;
    virtual void switchToProMode() = 0;
    virtual void randomiseSound (juce::Random& random) = 0;

    const TapeProduct& getProduct() const noexcept { return product; }

    juce::AudioProcessorValueTreeState parameters;
    // The raw "mode" value, below 0.5 is Easy; read by the editors' timers.
    std::atomic<float>* modeValue = parameters.getRawParameterValue ("mode");

protected:
    // The current plain value of a parameter (0 for an unknown ID); any thread.
    float plainValue (const juce::String& parameterID) const;
    // After a random sound: no program, the name "Random", and the host told.
    void markAsRandomSound();

    // Audio thread. Sizes the input copy and sets the output gain without a ramp.
    void prepareAudioPath (double sampleRate, int maximumBlockSize, float outputGainNow);
    // The copy holds this many samples; longer host blocks are processed in slices of it.
    int getPreparedBlockSize() const noexcept { return inputCopy.getNumSamples(); }
    // Copies samples [start, start + n) of the input into the copy's first n samples.
    void copyInput (const juce::AudioBuffer<float>& buffer, int start, int n, int numInputChannels);
    // Ramps multiplicatively to targetGain over the prepared time, on the first numChannels channels.
    void applyOutputGain (juce::AudioBuffer<float>& buffer, int start, int n, int numChannels, float targetGain);

    juce::AudioBuffer<float> inputCopy;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> outputGain { 1.0f };

private:
    void applyFactoryPreset (int index);

    const TapeProduct& product;
    PresetSelection selection;
    tolvane::platform::ProgramChangeAnnouncer programAnnouncer { *this };
};
