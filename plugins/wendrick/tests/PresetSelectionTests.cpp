/*
 * One thread keeps replacing the selection with one of two number and name pairs while the test
 * thread reads it and counts results that fit neither pair.
 */
#include "plugins/wendrick/processor/PresetSelection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// Hosts call program and state operations on their own threads while the editor reads.
TEST (PresetSelection, ReadersNeverSeeATornOrMismatchedSelection)
{
    PresetSelection selection;
    const juce::String shortName ("A");
    const juce::String longName (juce::String::repeatedString ("a much longer preset name ", 20));
    // Set before the writer starts, so that even the first read finds a valid pair.
    selection.set (1, shortName);

    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            if ((i & 1) != 0)
                selection.set (2, longName);
            else
                selection.set (1, shortName);
        }
    });

    int mismatches = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const auto s = selection.get();
        if (! ((s.program == 1 && s.name == shortName) || (s.program == 2 && s.name == longName)))
            ++mismatches;
        const auto name = selection.getName();
        if (name != shortName && name != longName)
            ++mismatches;
    }
    // The writer loops until it sees this flag, so join would hang without it.
    stop = true;
    writer.join();
    EXPECT_EQ (mismatches, 0);
}
