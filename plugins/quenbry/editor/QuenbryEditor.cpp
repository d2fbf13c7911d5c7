#include "plugins/quenbry/editor/QuenbryEditor.h"

#include "plugins/quenbry/processor/QuenbryProcessor.h"

QuenbryEditor::QuenbryEditor (QuenbryProcessor& processor)
    : juce::AudioProcessorEditor (processor), quenbry (processor), generic (processor)
{
    addAndMakeVisible (generic);
    addAndMakeVisible (status);
    setSize (520, 640);
    startTimer (33);
}

QuenbryEditor::~QuenbryEditor()
{
    stopTimer();
}

void QuenbryEditor::resized()
{
    auto area = getLocalBounds();
    status.setBounds (area.removeFromTop (24));
    generic.setBounds (area);
}

void QuenbryEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void QuenbryEditor::timerCallback()
{
    const auto conversation = quenbry.getConversationStatus();
    juce::String text = quenbry.getCurrentPresetName();
    if (conversation.anyVoicePlaying)
        text << "  |  answering (reply " << conversation.lastReplyNumber << ")";
    else if (conversation.secondsUntilAnswer >= 0.0)
        text << "  |  answer in " << juce::String (conversation.secondsUntilAnswer, 1) << " s";
    else
        text << "  |  listening";
    status.setText (text, juce::dontSendNotification);
}
