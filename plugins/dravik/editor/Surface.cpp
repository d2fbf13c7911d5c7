/*
 * Runs the optional second painter once the children have drawn.
 */
#include "plugins/dravik/editor/Surface.h"

namespace dravik::ui
{
void Surface::paintOverChildren (juce::Graphics& g)
{
    if (overPainter)
        overPainter (g);
}
} // namespace dravik::ui
