/*
 * Starts JUCE's GUI at the first ensureGui call and keeps it for later tests; a GoogleTest
 * environment takes it down after the last one, before static objects are destroyed.
 */
#include "plugins/wendrick/editor/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace editortest
{
namespace
{
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;

struct GuiEnvironment : ::testing::Environment
{
    void TearDown() override { gui.reset(); }
};

const bool environmentAdded = (::testing::AddGlobalTestEnvironment (new GuiEnvironment), true);
} // namespace

void ensureGui()
{
    if (gui == nullptr)
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
}

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace editortest
