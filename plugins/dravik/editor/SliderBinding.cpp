/*
 * Connects a slider to a parameter and hands the attachment to the caller, who must keep it for as
 * long as the link should last and drop it before the slider goes.
 */
#include "plugins/dravik/editor/SliderBinding.h"

namespace dravik::ui
{
std::unique_ptr<juce::SliderParameterAttachment> bindSlider (juce::Slider& slider, juce::RangedAudioParameter* parameter,
                                                             juce::UndoManager* undoManager)
{
    if (parameter == nullptr)
        return {};

    auto attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, undoManager);
    const auto& range = parameter->getNormalisableRange();
    // The default is held as a proportion from 0 to 1, while the slider works in real units. In a
    // linear range of 0 to 10 with steps of 0.5, 0.33 becomes 3.3 and snaps to 3.5.
    slider.setDoubleClickReturnValue (true, range.snapToLegalValue (range.convertFrom0to1 (parameter->getDefaultValue())));
    return attachment;
}
} // namespace dravik::ui
