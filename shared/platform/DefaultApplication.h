#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tolvane::platform
{
// Opens a file (or shows a folder) with the user's default application. The path goes to the opener as one
// argument (never through a shell) and the answer is the opener's real outcome, so a caller
// can offer another way when nothing could show the file. Waits at most two seconds: an opener
// still running then has found a viewer and counts as opened (it is reaped later, in the
// background). Message thread.
bool openWithDefaultApplication (const juce::File& file);

// Tests replace the opener; an empty function restores the system's.
using FileOpener = std::function<bool (const juce::File&)>;
void setFileOpenerForTesting (FileOpener opener);

// A private, user-only folder inside the temporary folder for files we hand to other
// programs (another user cannot plant or swap a file there). Empty on failure.
juce::File privateTempFolder (const juce::String& name);
} // namespace tolvane::platform
