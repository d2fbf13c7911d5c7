/*
 * Tests a preset loader against every truncated form of a saved file, then against the whole file.
 * The original bytes stay in memory, and each pass writes a prefix of them over the file, loads it
 * and compares the sound and any message with what is expected. Failures are counted with the
 * first length at which each occurred, so one run reports them all.
 */
#include "shared/testing/CutPresetFiles.h"

#include <gtest/gtest.h>

namespace tolvane::testing
{
namespace
{
// Cut where it lies; juce::File::replaceWithData would delete the file for an empty cut, which
// then no menu would list.
bool writeCut (const juce::File& file, const char* bytes, size_t length)
{
    // The stream opens an existing file at its end, so it must go back to 0 and truncate before
    // writing. It closes on return, before the file is loaded.
    juce::FileOutputStream out (file);
    return out.openedOk() && out.setPosition (0) && out.truncate().wasOk() && out.write (bytes, length);
}
} // namespace

void expectEveryCutOfThePresetIsRefused (const juce::File& saved, const std::function<bool (const juce::File&)>& load,
                                         const std::function<juce::String()>& sound, const LoadFailureSaid& said)
{
    juce::MemoryBlock whole;
    ASSERT_TRUE (saved.loadFileAsData (whole));
    ASSERT_GT (whole.getSize(), 0u);

    auto documentEnd = whole.getSize();
    const auto* bytes = static_cast<const char*> (whole.getData());
    // A cut that loses only trailing white space still holds the whole document and may rightly
    // load. With 100 bytes of document and a newline, the cuts tried are 0 to 99.
    while (documentEnd > 0 && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) bytes[documentEnd - 1]))
        --documentEnd;

    const auto before = sound();
    int loaded = 0, changed = 0, misspoken = 0;
    size_t firstLoaded = 0, firstChanged = 0, firstMisspoken = 0;
    juce::String misspokenText;

    for (size_t length = 0; length < documentEnd; ++length)
    {
        ASSERT_TRUE (writeCut (saved, bytes, length));
        if (load (saved) && loaded++ == 0)
            firstLoaded = length;
        // The reference is never renewed, so a change that persists is counted again at later
        // lengths; the first one shows where it began.
        if (sound() != before && changed++ == 0)
            firstChanged = length;
        if (said.shown == nullptr)
            continue;
        // Called just once per cut, because reading the message also closes it.
        if (const auto shown = said.shown(); shown != said.text && misspoken++ == 0)
        {
            firstMisspoken = length;
            misspokenText = shown;
        }
    }

    EXPECT_EQ (loaded, 0) << "cut files loaded, the first at " << firstLoaded << " of " << whole.getSize() << " bytes";
    EXPECT_EQ (changed, 0) << "cut files changed the sound, the first at " << firstChanged << " bytes";
    EXPECT_EQ (misspoken, 0) << "cut files were not said to fail as \"" << said.text << "\", the first at " << firstMisspoken
                             << " bytes, which showed \"" << misspokenText << "\"";
    EXPECT_EQ (sound(), before);

    // Written with its trailing white space, so the file ends as it began.
    ASSERT_TRUE (writeCut (saved, bytes, whole.getSize()));
    EXPECT_TRUE (load (saved)) << "the whole file loads";
    EXPECT_NE (sound(), before) << "the whole file changes the sound";
    if (said.shown != nullptr)
    {
        EXPECT_EQ (said.shown(), "") << "nothing is said when the whole file loads";
    }
}
juce::String parameterValuesOf (juce::AudioProcessor& processor)
{
    juce::String values;
    for (auto* parameter : processor.getParameters())
        values << parameter->getValue() << " ";
    return values << "program " << processor.getCurrentProgram();
}
} // namespace tolvane::testing
