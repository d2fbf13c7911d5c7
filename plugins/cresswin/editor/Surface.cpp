#include "plugins/cresswin/editor/Surface.h"

namespace ui
{
void Surface::paint (juce::Graphics& g)
{
    if (painter)
        painter (g);
}
} // namespace ui
