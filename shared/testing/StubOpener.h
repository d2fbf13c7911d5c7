#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>
#include <vector>

namespace tolvane::testing
{
// Puts an executable shell script named xdg-open first on PATH for the life of the object, so the
// system's own opener path runs it. An empty body puts a folder without any xdg-open there instead.
struct StubOpener
{
    explicit StubOpener (const juce::String& body);
    ~StubOpener();

    juce::File folder;
    juce::String oldPath;
};

// Children of this process, with their state letter from /proc ("Z" for a zombie).
std::vector<std::pair<int, char>> childrenOfThisProcess();

// Ends every child of this process (openers left running by a test).
void endChildrenOfThisProcess();

// One editor's manual, asked for through its own menu action, with the real opener path: while
// the opener stays in the foreground the action returns at once and offers nothing; when the
// opener fails, the editor's save dialog is offered within about a second and a half. Needs the GUI.
void expectManualReturnsAtOnceAndFallsBackToTheDialog (const std::function<void()>& openManual);
} // namespace tolvane::testing
