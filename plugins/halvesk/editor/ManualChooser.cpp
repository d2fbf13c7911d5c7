/*
 * Combines the product's own dialog title with the shared PDF save chooser.
 */
#include "plugins/halvesk/editor/ManualChooser.h"

#include "shared/platform/ManualExport.h"

std::unique_ptr<juce::FileChooser> makeManualChooser (const juce::File& startFile)
{
    return tolvane::platform::makePdfSaveChooser (manualChooserTitle, startFile);
}
