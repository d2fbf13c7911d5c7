/*
 * Lays out and paints the plugin window and wires its parts together through callbacks. Hood
 * requests from the round view and the hood button both end in setHoodOpen, which stores the flag
 * in the processor, shows or hides the panel and resizes the window. A flag changed elsewhere
 * arrives the other way, through the view's frame step and onHoodChanged. Look changes arrive
 * through applyLook.
 */
#include "plugins/brannix_morvel/editor/MorvelEditor.h"

#include "plugins/brannix_morvel/processor/MorvelProcessor.h"

MorvelEditor::MorvelEditor (morvel::MorvelProcessor& p)
    : juce::AudioProcessorEditor (p),
      morvelProcessor (p),
      windowLook (morvel::theme::getThemes(), p.look),
      eye (p),
      hoodPanel (p),
      uiContext { &p, windowLook.getThemes() },
      menuButton (uiContext, morvel::ui::Button::circle, 12, {}),
      hoodButton (uiContext, morvel::ui::Button::circle, 11, {})
{
    // Child components without a look-and-feel of their own inherit this one, including the rows
    // that pass getLookAndFeel() to their popup menus.
    setLookAndFeel (&getMenuLook());

    eye.onLookChanged = [this] { applyLook(); };
    eye.onHoodToggle = [this] { setHoodOpen (! morvelProcessor.hoodOpen.load()); };
    // A state loaded while the window is open brings its own hood: the window takes it as if chosen here.
    eye.onHoodChanged = [this]
    {
        const bool open = morvelProcessor.hoodOpen.load();
        // After setHoodOpen has run from a button, the view still reports the changed flag on its
        // next frame; panel and width then already match, so nothing is done twice.
        if (open != hoodPanel.isVisible() || getWidth() != (open ? 1200 : 520))
            setHoodOpen (open);
    };
    hoodPanel.onSlotTouched = [this] (int serial) { eye.touchShard (serial); };
    hoodPanel.onManual = [this] { eye.exportManual(); };
    hoodButton.onClick = [this] { setHoodOpen (! morvelProcessor.hoodOpen.load()); };
    menuButton.onClick = [this] { eye.showMenu (&menuButton); };
    menuButton.setTitle ("Look, hood, manual");

    addAndMakeVisible (eye);
    addAndMakeVisible (menuButton);
    addAndMakeVisible (hoodButton);
    addChildComponent (hoodPanel);

    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setResizable (false, false);
    // Must come last: the first setSize triggers resized(), which places the children.
    setHoodOpen (morvelProcessor.hoodOpen.load());
}

// The destructor body runs before members are destroyed, so windowLook still exists during the
// release.
MorvelEditor::~MorvelEditor()
{
    tolvane::mirror::WindowLook::release (*this);
}

void MorvelEditor::applyLook()
{
    windowLook.apply();
    repaint();
    hoodPanel.refresh();
    menuButton.repaint();
    hoodButton.repaint();
}

void MorvelEditor::setHoodOpen (bool open)
{
    morvelProcessor.hoodOpen = open;
    hoodPanel.setVisible (open);
    const int icon = open ? 10 : 11;
    if (hoodButton.icon != icon)
    {
        hoodButton.icon = icon;
        hoodButton.repaint();
    }
    hoodButton.setTitle (open ? "Close the hood" : "Open the hood");
    // setSize keeps the window's position.
    setSize (open ? 1200 : 520, 640);
}

void MorvelEditor::resized()
{
    eye.setBounds (50, 104, 420, 420);
    hoodPanel.setBounds (520, 0, 680, 640);
    menuButton.setBounds (434, 24, 32, 32);
    hoodButton.setBounds (472, 24, 32, 32);
}

// With the menu button at x = 434, a title 300 wide stays centred on 260, while one 400 wide moves
// to centre 220 and ends at 420. The box adds 4 pixels on each side.
juce::Rectangle<float> MorvelEditor::titleBox (float titleWidth) const
{
    // Centred over the view unless it would run into the menu button.
    const float centre = std::min ((float) menuButton.getX() - 14.0f - titleWidth / 2.0f, 260.0f);
    return { centre - titleWidth / 2.0f - 4.0f, 16.0f, titleWidth + 8.0f, 48.0f };
}

void MorvelEditor::paint (juce::Graphics& g)
{
    const auto& look = currentLook();
    const int height = getHeight();
    g.fillAll (look.background);

    g.setColour (look.titleInk);
    g.setFont (look.titleFont);
    g.drawText (look.title, titleBox (look.titleFont.getStringWidthFloat (look.title)), juce::Justification::centred, false);

    g.setColour (look.subtitleInk);
    g.setFont (look.subtitleFont);
    g.drawText (look.subtitle, juce::Rectangle<int> (0, height - 92, 520, 66), juce::Justification::centred, false);

    g.setColour (look.versionInk);
    g.setFont (look.versionFont);
    g.drawText ("v1.1", juce::Rectangle<int> (0, height - 24, 506, 24), juce::Justification::centredRight, false);
}
