/*
 * Lays out and paints the window around the mirror view. Texts, colours and fonts are read from
 * the current look at each paint, so nothing here has to be updated when the look changes: the
 * eye's callback runs applyLook, which refreshes the menus and asks for a repaint.
 */
#include "plugins/brannix/editor/BrannixEditor.h"

#include "plugins/brannix/processor/BrannixProcessor.h"

BrannixEditor::BrannixEditor (BrannixProcessor& p)
    : juce::AudioProcessorEditor (p), brannixProcessor (p), windowLook (brnx::theme::getThemes(), p.look), eye (p)
{
    if (&getLookAndFeel() != &getMenuLook())
        setLookAndFeel (&getMenuLook());

    eye.onLookChanged = [this] { applyLook(); };
    addAndMakeVisible (eye);

    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setResizable (false, false);
    // Comes last because setSize calls resized() at once, which places the eye.
    setSize (520, 640);
}

BrannixEditor::~BrannixEditor()
{
    // Must run here: windowLook is destroyed before the Component base, which still refers to the
    // menu look.
    tolvane::mirror::WindowLook::release (*this);
}

void BrannixEditor::applyLook()
{
    windowLook.apply();
    repaint();
}

void BrannixEditor::resized()
{
    eye.setBounds ((getWidth() - 420) / 2, 104, 420, 420);
}

void BrannixEditor::paint (juce::Graphics& g)
{
    const auto& look = currentLook();
    const int width = getWidth();
    const int height = getHeight();
    g.fillAll (look.background);

    g.setColour (look.titleInk);
    g.setFont (look.titleFont);
    // The title band ends at y 92; a window lower than that cuts it short, never below zero.
    const int titleHeight = juce::jmax (0, height < 92 ? height - 18 : 74);
    g.drawText (look.title, juce::Rectangle<int> (0, 18, width, titleHeight), juce::Justification::centred, false);

    g.setColour (look.subtitleInk);
    g.setFont (look.subtitleFont);
    // At height 640 the band starts at 548 and is 66 high, which leaves 26 pixels below it.
    const int b = juce::jmin (height, 92);
    g.drawText (look.subtitle, juce::Rectangle<int> (0, height - b, width, juce::jmax (b - 26, 0)), juce::Justification::centred, false);

    g.setColour (look.versionInk);
    g.setFont (look.versionFont);
    const int c = juce::jmin (height, 24);
    g.drawText ("v1.1", juce::Rectangle<int> (0, height - c, juce::jmax (width - 14, 0), c), juce::Justification::centredRight, false);
}
