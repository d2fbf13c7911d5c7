#pragma once

#include "shared/testing/GuiTestSupport.h"

#include <algorithm>

namespace tolvane::testing
{
// A left press at the view's centre held for `seconds` of animation time, fed to the view's
// advance in frames of at most `frame` seconds, then released. The view's own clock decides
// between a tap and a hold, so the test never depends on the wall clock.
template <typename View>
void pressFor (View& view, double seconds, double frame = 0.01)
{
    const juce::Point<float> centre ((float) view.getWidth() * 0.5f, (float) view.getHeight() * 0.5f);
    view.mouseDown (mouseAt (view, centre, 1, juce::ModifierKeys::leftButtonModifier));
    for (double t = 0.0; t < seconds - 1e-9; t += frame)
        view.advance ((float) std::min (frame, seconds - t));
    view.mouseUp (mouseAt (view, centre, 1, juce::ModifierKeys::leftButtonModifier));
}
} // namespace tolvane::testing
