#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace tolvane::testing
{
// A VST3 host's "Program" parameter as JUCE 7.0.5's wrapper keeps it for a module, worked out
// from the wrapper's rules rather than from the module: made with the module's answer from
// getCurrentProgram(), read right after the module's setIHostApplication; at each report of a
// program change the wrapper reads the answer again and, when it is another program than the one
// it holds, tells the host answer / (count - 1); a host's pick of program k reaches
// setCurrentProgram only when the answer differs from k. Every value told to the host is kept in
// `told`. Listens on the message thread.
class HostProgramView : private juce::AudioProcessorListener
{
public:
    explicit HostProgramView (juce::AudioProcessor& module) : processor (module)
    {
        if (auto* extensions = dynamic_cast<juce::VST3ClientExtensions*> (&processor))
            extensions->setIHostApplication (nullptr);
        tell (processor.getCurrentProgram());
        processor.addListener (this);
    }

    ~HostProgramView() override { processor.removeListener (this); }

    HostProgramView (const HostProgramView&) = delete;
    HostProgramView& operator= (const HostProgramView&) = delete;

    void pick (int program) { setValue (normalised (program)); }

    // The host hands its controller the state it just gave the module or took from it
    // (setComponentState): the wrapper tells the host the answer as the parameter's value and
    // sets the parameter to it, which is a pick of that value like any other.
    void handOverState()
    {
        const auto value = normalised (processor.getCurrentProgram());
        told.push_back (value);
        setValue (value);
    }

    // The program the host shows, read back from its value as the wrapper reads it.
    int shown() const { return juce::jmin ((int) steps(), (int) (held * (steps() + 1.0))); }

    // True when every value the host was told is a normalised one.
    bool everyValueToldIsNormalised() const
    {
        for (auto v : told)
            if (! (v >= 0.0 && v <= 1.0))
                return false;
        return true;
    }

    juce::String toldValues() const
    {
        juce::StringArray values;
        for (auto v : told)
            values.add (juce::String (v));
        return "told " + values.joinIntoString (", ");
    }

    std::vector<double> told;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.programChanged)
            return;
        const auto answer = processor.getCurrentProgram();
        if (answer != shown())
            tell (answer);
    }

    // The wrapper takes a value, in range or not, for the program it falls on.
    void setValue (double value)
    {
        const auto program = juce::jmin ((int) steps(), (int) (value * (steps() + 1.0)));
        if (program != processor.getCurrentProgram())
            processor.setCurrentProgram (program);
        held = value;
    }

    double steps() const { return (double) juce::jmax (1, processor.getNumPrograms() - 1); }
    double normalised (int program) const { return (double) program / steps(); }

    void tell (int program)
    {
        held = normalised (program);
        told.push_back (held);
    }

    juce::AudioProcessor& processor;
    double held = 0.0;
};
} // namespace tolvane::testing
