/*
 * Delegates painting to a settable function and chooses the parent for popup menus.
 */
#include "shared/decks/Surface.h"

void Surface::paint (juce::Graphics& g)
{
    if (painter)
        painter (g);
}

juce::Component* Surface::findMenuParent (const juce::PopupMenu::Options& options)
{
    if (auto* parent = options.getParentComponent())
        return parent;

    auto* target = options.getTargetComponent();

    if (target == nullptr)
        return nullptr;

    // The search starts at the target's parent, so a target that is itself a Surface does not
    // match here.
    if (auto* surface = target->findParentComponentOfClass<Surface>())
        return surface;

    return target->getTopLevelComponent();
}
