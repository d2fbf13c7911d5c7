/*
 * Shows an on/off parameter as a two-part switch and flips it on a mouse press. State flows one
 * way: the press writes to the parameter, the attachment's callback then sets isOn and repaints,
 * and paint reads isOn alone. The factory functions at the end fix the parameter IDs and texts of
 * particular switches.
 */
#include "plugins/dravik/editor/Rocker.h"

#include "plugins/dravik/editor/DravikLook.h"

namespace dravik::ui
{
namespace
{
constexpr int bodyHeight = 40;
constexpr int groupWidth = 86;
constexpr int switchWidth = 20;
constexpr int switchGap = 6;
const juce::Colour unlitHalf { 0xff2a2a2a };
} // namespace

Rocker::Rocker (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, const juce::String& labelText,
                const juce::String& offLabel, const juce::String& onLabel)
    : parameter (state.getParameter (parameterId)), label (labelText), offText (offLabel), onText (onLabel)
{
    // Only ever made for one of the instrument's own switches.
    jassert (parameter != nullptr);

    // The callback uses this object's members; the attachment is declared after them, so it is
    // destroyed first and cannot call into a half-destroyed switch.
    attachment = std::make_unique<juce::ParameterAttachment> (*parameter,
                                                              [this] (float value)
                                                              {
                                                                  isOn = value > 0.5f;
                                                                  repaint();
                                                              });
    // Creating the attachment does not run the callback, so without this call a parameter already
    // on would show as off until its next change.
    attachment->sendInitialUpdate();
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void Rocker::mouseDown (const juce::MouseEvent&)
{
    // Leaves isOn alone, since the callback sets it once the parameter has changed.
    attachment->setValueAsCompleteGesture (isOn ? 0.0f : 1.0f);
}

void Rocker::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    const int top = juce::jmin (h, labelHeight);

    g.setColour (textColour);
    g.setFont (makeFont (11.0f, true, 0.06f));
    g.drawFittedText (label, 0, 0, w, top, juce::Justification::centred, 1, 0.7f);

    const int gap = juce::jmin (4, h - top);
    // Centres the body in the space under the caption. At a height of 90, 16 for the caption and 4
    // for the gap leave 70, so the body starts at 20 + 15 = 35.
    const float bodyY = (float) (top + gap) + (float) (h - top - gap - bodyHeight) * 0.5f;
    const int groupW = juce::jmin (w, groupWidth);
    const float groupX = (float) (w - groupW) * 0.5f;

    const juce::Rectangle<float> housing (groupX, bodyY, (float) switchWidth, (float) bodyHeight);
    g.setColour (wellColour);
    g.fillRoundedRectangle (housing, 3.0f);

    // Two halves of 18 fill the 40-unit housing less a 2-unit rim at top and bottom; 16 is
    // likewise the width of 20 less both rims.
    const auto upper = juce::Rectangle<float> (housing.getX() + 2.0f, bodyY + 2.0f, 16.0f, 18.0f);
    const auto lower = upper.translated (0.0f, 18.0f);
    const auto lit = isOn ? upper : lower;

    g.setColour (unlitHalf);
    g.fillRoundedRectangle (isOn ? lower : upper, 2.0f);
    g.setGradientFill (juce::ColourGradient::vertical (accentColour.interpolatedWith (juce::Colours::white, 1.0f / 6.0f),
                                                       deepAccentColour, lit));
    g.fillRoundedRectangle (lit, 2.0f);

    // The switch and gap take 26 of the group's 86, leaving 60 for the texts. Each text gets a row
    // of 20, with the on text above to match the upper half.
    const juce::Rectangle<float> texts (groupX + (float) (switchWidth + switchGap), bodyY,
                                        (float) (groupW - switchWidth - switchGap), (float) bodyHeight);
    g.setFont (makeFont (12.0f, true, 0.0f));
    g.setColour (isOn ? accentColour : mutedTextColour);
    g.drawFittedText (onText, texts.withHeight (20.0f).toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);
    g.setColour (isOn ? mutedTextColour : accentColour);
    g.drawFittedText (offText, texts.withTrimmedTop (20.0f).toNearestInt(), juce::Justification::centredLeft, 1, 0.7f);
}

std::unique_ptr<Rocker> makeRocker (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                    const juce::String& labelText, const juce::String& offLabel,
                                    const juce::String& onLabel)
{
    return std::make_unique<Rocker> (state, parameterId, labelText, offLabel, onLabel);
}

std::unique_ptr<Rocker> makeStaccatoRocker (juce::AudioProcessorValueTreeState& state)
{
    return makeRocker (state, "bass_staccato", "Staccato", "Off", "On");
}

// Off selects the text "49" and on selects "Full".
std::unique_ptr<Rocker> makeRangeRocker (juce::AudioProcessorValueTreeState& state)
{
    return makeRocker (state, "kb_range", "Range", "49", "Full");
}
} // namespace dravik::ui
