#include "shared/testing/CutPresetFiles.h"

#include <gtest/gtest.h>

namespace tolvane::testing
{
void expectEveryCutOfThePresetIsRefused (const juce::File& saved, const std::function<bool (const juce::File&)>& load,
                                         const std::function<juce::String()>& sound)
{
    juce::MemoryBlock whole;
    ASSERT_TRUE (saved.loadFileAsData (whole));
    ASSERT_GT (whole.getSize(), 0u);

    auto documentEnd = whole.getSize();
    const auto* bytes = static_cast<const char*> (whole.getData());
    while (documentEnd > 0 && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) bytes[documentEnd - 1]))
        --documentEnd;

    const auto before = sound();
    int loaded = 0, changed = 0;
    size_t firstLoaded = 0, firstChanged = 0;

    for (size_t length = 0; length < documentEnd; ++length)
    {
        ASSERT_TRUE (saved.replaceWithData (bytes, length));
        if (load (saved) && loaded++ == 0)
            firstLoaded = length;
        if (sound() != before && changed++ == 0)
            firstChanged = length;
    }

    EXPECT_EQ (loaded, 0) << "cut files loaded, the first at " << firstLoaded << " of " << whole.getSize() << " bytes";
    EXPECT_EQ (changed, 0) << "cut files changed the sound, the first at " << firstChanged << " bytes";
    EXPECT_EQ (sound(), before);

    ASSERT_TRUE (saved.replaceWithData (bytes, whole.getSize()));
    EXPECT_TRUE (load (saved)) << "the whole file loads";
    EXPECT_NE (sound(), before) << "the whole file changes the sound";
}
juce::String parameterValuesOf (juce::AudioProcessor& processor)
{
    juce::String values;
    for (auto* parameter : processor.getParameters())
        values << parameter->getValue() << " ";
    return values << "program " << processor.getCurrentProgram();
}
} // namespace tolvane::testing
