#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tolvane::platform
{
// Opens a file (or shows a folder) with the user's default application and returns at once: the
// path goes to the opener as one argument (never through a shell), and the opener is watched on a
// thread of its own, so the host's window never waits for it. Message thread.
//
// When the opener fails (it cannot be started, or it ends with a non-zero status), onFailure runs
// later on the message thread, and only while `requester` still exists, so a caller can offer
// another way to reach the file. An opener still running after openerVerdictTime has found a
// viewer and counts as opened; one whose exit status cannot be learnt (the host ignores SIGCHLD or
// reaps every child itself) counts as opened too. A file that does not exist fails the same way.
void openWithDefaultApplication (const juce::File& file, juce::Component& requester, std::function<void()> onFailure);

// The same when nothing is to be done about a failure.
void openWithDefaultApplication (const juce::File& file);

// How long an opener may run before it counts as opened.
constexpr int openerVerdictMilliseconds = 10000;

// Tests replace the opener: it is called at once with the file, and its answer false takes the
// failure path as a real failed opener would. An empty function restores the system's.
using FileOpener = std::function<bool (const juce::File&)>;
void setFileOpenerForTesting (FileOpener opener);

// A private, user-only folder inside the temporary folder for files we hand to other
// programs (another user cannot plant or swap a file there). Empty on failure.
juce::File privateTempFolder (const juce::String& name);
} // namespace tolvane::platform
