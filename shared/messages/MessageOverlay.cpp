/*
 * Shows a message or a question as a card over the parent component. Both show methods fill the
 * same fields and end in present(), which covers the parent, lays out the buttons and takes the
 * keyboard. The action button and Return lead to confirm(), Cancel and Escape to close(), and
 * visibility alone says whether the overlay is open. resized() and paint() each start from
 * getCardBounds(), so the spacing constants must be used alike in all three.
 */
#include "shared/messages/MessageOverlay.h"

namespace tolvane::messages
{
namespace
{
constexpr int widestCard = 360;
constexpr int margin = 16;  // kept free around the card when the surface is small
constexpr int padding = 20; // inside the card
constexpr int titleGap = 8;
constexpr int buttonGap = 18;
constexpr int bottomPadding = 16;
constexpr int narrowestButton = 80;
constexpr float cornerSize = 6.0f;
const juce::Colour dimming = juce::Colours::black.withAlpha (0.45f);
} // namespace

bool answerDialogKey (const juce::KeyPress& key, const std::function<void()>& confirm, const std::function<void()>& close)
{
    const auto mods = key.getModifiers();

    if (mods.isCommandDown() || mods.isAltDown())
        return false;

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        confirm();
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }

    return key.getKeyCode() == juce::KeyPress::tabKey;
}

MessageOverlay::MessageOverlay()
{
    setWantsKeyboardFocus (true);
    // The second true lets the two buttons receive their own clicks, while the overlay takes the
    // rest.
    setInterceptsMouseClicks (true, true);

    // The buttons never hold the focus: Return must confirm and Escape close whichever was touched.
    for (auto* button : { &cancelButton, &actionButton })
    {
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*button);
    }

    actionButton.onClick = [this] { confirm(); };
    cancelButton.onClick = [this] { close(); };
    setVisible (false);
}

MessageOverlay::~MessageOverlay() = default;

void MessageOverlay::showMessage (const juce::String& newTitle, const juce::String& text)
{
    title = newTitle;
    message = text;
    question = false;
    onConfirm = nullptr;
    actionButton.setButtonText ("OK");
    cancelButton.setVisible (false);
    present();
}

void MessageOverlay::showQuestion (const juce::String& newTitle, const juce::String& text, const juce::String& confirmText,
                                   std::function<void()> confirmCallback)
{
    title = newTitle;
    message = text;
    question = true;
    onConfirm = std::move (confirmCallback);
    actionButton.setButtonText (confirmText);
    cancelButton.setVisible (true);
    present();
}

void MessageOverlay::present()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());

    setVisible (true);
    toFront (false);
    // Called directly because setBounds does so only when the size changes, whereas a new text
    // alters the card's height and the button widths at the same size.
    resized();
    repaint();

    // JUCE can give the focus only to a component that is on the screen; otherwise the keys member
    // takes it later.
    if (isShowing())
        grabKeyboardFocus();

    if (onShown)
        onShown();
}

void MessageOverlay::confirm()
{
    // Taken first: the callback may show the next message.
    auto callback = question ? std::move (onConfirm) : std::function<void()>();
    // Has to follow the move above, since close() empties onConfirm, and to precede the callback,
    // since closing afterwards would hide a message the callback had just shown.
    close();

    if (callback)
        callback();
}

void MessageOverlay::close()
{
    onConfirm = nullptr;
    question = false;
    setVisible (false);
}

bool MessageOverlay::keyPressed (const juce::KeyPress& key)
{
    // Once closed, the overlay claims no key, so Return and Escape pass on to the window.
    return isOpen() && answerDialogKey (key, [this] { confirm(); }, [this] { close(); });
}

juce::TextLayout MessageOverlay::layoutMessage (float width) const
{
    juce::AttributedString text;
    text.append (message, getLookAndFeel().getAlertWindowMessageFont(), findColour (juce::AlertWindow::textColourId));
    text.setJustification (juce::Justification::topLeft);

    juce::TextLayout layout;
    // On a very small surface the width can turn negative: an overlay 40 wide has a card of 8, and
    // 8 - 40 = -32 becomes 1.
    layout.createLayout (text, juce::jmax (1.0f, width));
    return layout;
}

juce::Rectangle<int> MessageOverlay::getCardBounds() const
{
    auto& look = getLookAndFeel();
    // An overlay 600 wide gives the full 360, one 200 wide gives 200 - 32 = 168. The message is
    // measured at this width less the padding, the same width paint() draws it in.
    const auto width = juce::jmax (0, juce::jmin (widestCard, getWidth() - 2 * margin));
    const auto titleHeight = title.isEmpty() ? 0 : (int) std::ceil (look.getAlertWindowTitleFont().getHeight()) + titleGap;
    const auto messageHeight = (int) std::ceil (layoutMessage ((float) (width - 2 * padding)).getHeight());
    const auto wanted = padding + titleHeight + messageHeight + buttonGap + look.getAlertWindowButtonHeight() + bottomPadding;
    // A long message makes the card grow only as far as the margins allow; paint() clips what no
    // longer fits.
    const auto height = juce::jmax (0, juce::jmin (wanted, getHeight() - 2 * margin));

    return { (getWidth() - width) / 2, (getHeight() - height) / 2, width, height };
}

void MessageOverlay::resized()
{
    const auto card = getCardBounds();
    const auto buttonHeight = getLookAndFeel().getAlertWindowButtonHeight();
    const auto y = card.getBottom() - bottomPadding - buttonHeight;
    auto right = card.getRight() - padding;

    // Placed from the right, so the action button comes first. In an overlay 600 wide the card
    // ends at 480; an 80 wide action button spans 380 to 460 and Cancel ends at 370. A hidden
    // Cancel leaves no gap.
    for (auto* button : { &actionButton, &cancelButton })
    {
        if (! button->isVisible())
            continue;

        const auto font = getLookAndFeel().getTextButtonFont (*button, buttonHeight);
        const auto width = juce::jmax (narrowestButton, font.getStringWidth (button->getButtonText()) + 28);
        button->setBounds (right - width, y, width, buttonHeight);
        right -= width + 10;
    }
}

void MessageOverlay::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void MessageOverlay::paint (juce::Graphics& g)
{
    g.fillAll (dimming);

    const auto card = getCardBounds();
    const auto cardArea = card.toFloat();
    g.setColour (findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (cardArea, cornerSize);
    g.setColour (findColour (juce::AlertWindow::outlineColourId));
    // A stroke is centred on its path, so moving in by half a pixel puts the one-pixel line wholly
    // inside the card's edge.
    g.drawRoundedRectangle (cardArea.reduced (0.5f), cornerSize, 1.0f);

    auto& look = getLookAndFeel();
    auto text = card.reduced (padding, 0).withTrimmedTop (padding);

    if (title.isNotEmpty())
    {
        const auto font = look.getAlertWindowTitleFont();
        g.setColour (findColour (juce::AlertWindow::textColourId));
        g.setFont (font);
        g.drawText (title, text.removeFromTop ((int) std::ceil (font.getHeight())), juce::Justification::centredLeft, true);
        // The title's height and this gap must add up to titleHeight in getCardBounds(), or the
        // message would not fit the room reserved for it.
        text.removeFromTop (titleGap);
    }

    const auto buttonsTop = card.getBottom() - bottomPadding - look.getAlertWindowButtonHeight() - buttonGap;
    // On a card cut short the buttons can start above the text: 58 high from y = 16, with buttons
    // 28 high, buttonsTop is 12 while the untitled text starts at 36. The maximum then leaves an
    // empty area instead of a negative height.
    const auto messageArea = text.withBottom (juce::jmax (text.getY(), buttonsTop)).toFloat();
    g.saveState();
    // Keeps a message that is too long from running over the buttons.
    g.reduceClipRegion (messageArea.toNearestInt());
    layoutMessage (messageArea.getWidth()).draw (g, messageArea);
    g.restoreState();
}
} // namespace tolvane::messages
