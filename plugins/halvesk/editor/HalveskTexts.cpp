#include "plugins/halvesk/editor/ManualChooser.h"
#include "plugins/halvesk/editor/UiFonts.h"
#include "shared/decks/VersionLabel.h"

const juce::String versionLabel { "v1.1.0" };

const char* const manualChooserTitle = "Save the Halvesk manual";

// Halvesk's faces are in place before its first editor draws any text, so nothing cached needs dropping.
const bool uiFontsClearTypefaceCache = false;
