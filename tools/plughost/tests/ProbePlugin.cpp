// A tiny module that exercises what plughost reads: parameters, programs, state, latency.
#include <juce_audio_processors/juce_audio_processors.h>

#include <ctime>

namespace
{
class ProbeProcessor : public juce::AudioProcessor
{
public:
    ProbeProcessor()
        : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                           .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
          state (*this, nullptr, "ProbeState",
                 { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 2.0f, 1.0f),
                   std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "stall", 1 }, "Stall", false),
                   std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "stallFirstOnly", 1 }, "Stall first only", false) })
    {
        gain = state.getRawParameterValue ("gain");
        stall = state.getRawParameterValue ("stall");
        stallFirstOnly = state.getRawParameterValue ("stallFirstOnly");
        setLatencySamples (7);
    }

    const juce::String getName() const override { return "Plughost Probe"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.5; }
    int getNumPrograms() override { return 2; }
    int getCurrentProgram() override { return program; }
    void setCurrentProgram (int index) override
    {
        program = index;
        if (auto* p = state.getParameter ("gain"))
            p->setValueNotifyingHost (p->convertTo0to1 (index == 0 ? 1.0f : 0.5f));
    }
    const juce::String getProgramName (int index) override { return index == 0 ? "Unity" : "Half"; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override
    {
        return layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo()
            && ! layouts.getMainInputChannelSet().isDisabled();
    }

    void prepareToPlay (double, int) override
    {
        // Numbered as prepared: a host also makes probes it only asks about.
        if (serial < 0)
            serial = prepared++;
        wasSilent = true;
    }
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // With "stall" on, the first silent block after sound burns 2 ms of this thread's CPU
        // time: one block far past its deadline, at a known place, for the host's block figures.
        // "stallFirstOnly" leaves the stall to the first probe prepared in the process, as a moment
        // the machine takes from one copy of a module but not from the others.
        if (buffer.getNumSamples() == 0)
            return;
        const bool silent = buffer.getMagnitude (0, buffer.getNumSamples()) == 0.0f;
        const bool stalls = stall->load() > 0.5f && (stallFirstOnly->load() < 0.5f || serial == 0);
        if (stalls && silent && ! wasSilent)
        {
            const auto until = threadSeconds() + 0.002;
            while (threadSeconds() < until)
            {
            }
        }
        wasSilent = silent;
        buffer.applyGain (gain->load());
    }

    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    void getStateInformation (juce::MemoryBlock& data) override
    {
        auto tree = state.copyState();
        tree.setProperty ("program", program, nullptr);
        if (auto xml = tree.createXml())
            copyXmlToBinary (*xml, data);
    }

    void setStateInformation (const void* data, int size) override
    {
        if (auto xml = getXmlFromBinary (data, size))
            if (xml->getTagName() == "ProbeState")
            {
                auto tree = juce::ValueTree::fromXml (*xml);
                program = tree.getProperty ("program", 0);
                state.replaceState (tree);
            }
    }

private:
    juce::AudioProcessorValueTreeState state;
    static double threadSeconds()
    {
        timespec ts {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
        return (double) ts.tv_sec + (double) ts.tv_nsec * 1.0e-9;
    }

    std::atomic<float>* gain = nullptr;
    std::atomic<float>* stall = nullptr;
    std::atomic<float>* stallFirstOnly = nullptr;
    static inline std::atomic<int> prepared { 0 };
    int serial = -1;
    bool wasSilent = true;
    int program = 0;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new ProbeProcessor(); }
