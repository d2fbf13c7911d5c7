/*
 * Shows one row and keeps it in step with the processor's mute and solo flags. The toggles write
 * those atomics directly, while refresh reads them back and works out whether the row plays; paint
 * and the alpha of the slider and chips follow that stored result. The row index goes unchecked
 * into the flag arrays, so it must be valid there even though rowColour accepts any number.
 */
#include "plugins/quenbry/editor/TransformRow.h"

#include "plugins/quenbry/editor/Tips.h"
#include "plugins/quenbry/processor/QuenbryProcessor.h"

namespace qnby::ui
{
namespace
{
constexpr float dimmed = 0.4f;

juce::Colour scaledAlpha (juce::Colour c, float a)
{
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * a)));
}

// A failed exchange reloads expected with the current value, so a change made meanwhile on another
// thread is flipped rather than overwritten, and one call inverts the flag exactly once.
void flip (std::atomic<bool>& flag)
{
    auto expected = flag.load();
    while (! flag.compare_exchange_weak (expected, ! expected))
    {
    }
}
} // namespace

juce::Colour rowColour (int row)
{
    static constexpr juce::uint32 colours[] = { 0xFFC08A2B, 0xFF3AA98C, 0xFFA8338A, 0xFF4A6FA8, 0xFF7F9A2A };
    if (row >= 0 && row < (int) std::size (colours))
        return juce::Colour (colours[row]);
    return theme::colour (4);
}

// colour is computed first and then read by weightSlider, so it must stay declared ahead of it in
// the class.
TransformRow::TransformRow (QuenbryProcessor& p, int index, const juce::String& titleText, const juce::String& subtitleText,
                            const juce::String& weightParameterId, const juce::String& captionText,
                            const std::vector<ChipEntry>& chipEntries)
    : processor (p), row (index), title (titleText), subtitle (subtitleText), caption (captionText), colour (rowColour (index)),
      muteToggle ("M", [this] { return processor.rowMuted[(size_t) row].load(); }, [this] { flip (processor.rowMuted[(size_t) row]); }),
      soloToggle ("S", [this] { return processor.rowSoloed[(size_t) row].load(); }, [this] { flip (processor.rowSoloed[(size_t) row]); }),
      weightSlider (p.parameters, weightParameterId, "WEIGHT", colour.getARGB())
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    // The fallback for the bare row: a child with a key of its own is found first.
    tips::attachTip (*this, "row." + weightParameterId);
    tips::attachTip (muteToggle, "mute");
    tips::attachTip (soloToggle, "solo");

    addAndMakeVisible (muteToggle);
    addAndMakeVisible (soloToggle);
    addAndMakeVisible (weightSlider);
    for (const auto& entry : chipEntries)
    {
        chips.push_back (std::make_unique<ParamChip> (p.parameters, entry.parameterId, entry.label, colour.getARGB()));
        addAndMakeVisible (*chips.back());
    }
}

void TransformRow::resized()
{
    muteToggle.setBounds (186, 6, 17, 17);
    soloToggle.setBounds (186, 27, 17, 17);
    weightSlider.setBounds (221, 6, 142, 48);

    // A first chip labelled "½×" is 7 * (2 + 2) = 28 wide, which puts the next one at 378 + 28 + 5
    // = 411.
    auto x = 378;
    for (auto& chip : chips)
    {
        // Characters, not bytes: "½×" is two.
        const auto width = 7 * (chip->getLabel().length() + 2);
        chip->setBounds (x, 22, width, 22);
        x += width + 5;
    }
}

void TransformRow::refresh()
{
    bool anySolo = false;
    for (const auto& solo : processor.rowSoloed)
        anySolo = anySolo || solo.load();

    // A solo on any row overrides the mutes: a row both muted and soloed plays, and an unmuted one
    // without solo doesn't.
    const auto playsNow = anySolo ? processor.rowSoloed[(size_t) row].load() : ! processor.rowMuted[(size_t) row].load();
    if (playsNow != playing)
    {
        playing = playsNow;
        const auto alpha = playing ? 1.0f : dimmed;
        weightSlider.setAlpha (alpha);
        for (auto& chip : chips)
            chip->setAlpha (alpha);
        repaint();
    }
    // Repainted even when playing stays the same, since a mute under another row's solo changes
    // the button but not the row.
    muteToggle.repaint();
    soloToggle.repaint();
}

void TransformRow::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    const auto a = playing ? 1.0f : dimmed;

    g.setColour (p[2]);
    g.fillRect (0, 0, getWidth(), 1);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);

    g.setColour (scaledAlpha (colour, a));
    g.fillRect (0, 0, 4, getHeight());

    g.setColour (scaledAlpha (p[4], a));
    g.setFont (fonts->withHeight (4, 20.0f));
    g.drawSingleLineText (title, 18, 27);

    g.setColour (scaledAlpha (p[5], a));
    g.setFont (fonts->withHeight (5, 9.0f));
    g.drawSingleLineText (subtitle.toUpperCase(), 18, 42);

    if (caption.isNotEmpty())
    {
        // Still in the subtitle's colour, so it dims with the row.
        g.setFont ((*fonts)[5]);
        g.drawSingleLineText (caption, 378, 15);
    }
}
} // namespace qnby::ui
