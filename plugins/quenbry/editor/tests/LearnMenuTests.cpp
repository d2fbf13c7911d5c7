/*
 * Drives the MIDI learn menu of a real editor without showing it. open() asks the editor for the
 * menu and returns its lines, and answer() hands an item id to the menu's callback as a click
 * would. The tests then read the result from the processor, which holds the pending target, the
 * controller map and the freeze note. answer() goes to the newest menu, so a menu has to be opened
 * first.
 */
#include "plugins/quenbry/editor/LearnMenu.h"
#include "plugins/quenbry/editor/ValueSlider.h"
#include "plugins/quenbry/editor/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace qnby;
using namespace qnby::testing;

namespace
{
struct LearnMenuTest : EditorFixture
{
    // Stands before the editor so that the menu launcher is replaced before the editor exists and
    // restored after it is gone. The callbacks kept here can therefore outlive the editor.
    CaughtMenus caught;
    std::unique_ptr<QuenbryEditor> editor { static_cast<QuenbryEditor*> (processor.createEditor()) };

    std::vector<MenuLine> open (const juce::String& id, const juce::String& title)
    {
        editor->showLearnMenu (id, title);
        return linesOf (caught.menus.back().menu);
    }
    void answer (int item) { caught.menus.back().done (item); }

    // The map goes from controller number to parameter index, with -1 for unmapped, so several
    // controllers may share one parameter.
    void mapController (int cc, const juce::String& id) { processor.learnMap[(size_t) cc] = processor.findParameterIndex (id); }
};

juce::StringArray textsOf (const std::vector<MenuLine>& lines)
{
    juce::StringArray texts;
    for (const auto& line : lines)
        texts.add (line.separator ? juce::String ("---") : juce::String (line.id) + " " + line.text);
    return texts;
}
} // namespace

TEST_F (LearnMenuTest, TheMenuSaysWhatIsMappedAndWhatIsPending)
{
    for (auto& entry : processor.learnMap)
        entry = -1;

    EXPECT_EQ (textsOf (open ("memory", "memory")).joinIntoString ("|"), "0 MEMORY|1 MIDI learn (move a controller)");

    mapController (12, "inputGain");
    EXPECT_EQ (textsOf (open ("inputGain", "INPUT")).joinIntoString ("|"),
               utf8 ("0 INPUT \xc2\xb7 CC 12|1 MIDI learn (move a controller)|2 Forget CC 12"));

    processor.startMidiLearn ("memory");
    EXPECT_EQ (open ("memory", "MEMORY")[1].text, "Stop MIDI learn");

    processor.freezeNote = 61;
    // Note 61 reads C#3, so 60 is C3. The separator takes index 2, which puts the note item at 3.
    EXPECT_EQ (textsOf (open ("freeze", "freeze")).joinIntoString ("|"),
               "0 FREEZE|1 MIDI learn (move a controller)|---|3 Learn a note (hold it to freeze)|4 Forget note C#3");
    processor.learningFreezeNote = true;
    EXPECT_EQ (open ("freeze", "freeze")[3].text, "Stop learning the note");

    EXPECT_EQ (textsOf (open ("mix", "MIX")).joinIntoString ("|"), "0 MIX|1 MIDI learn (move a controller)");
    EXPECT_TRUE (open ("mix", "MIX")[0].header);
}

TEST_F (LearnMenuTest, AnswersActOnWhatWasPendingWhenTheMenuOpened)
{
    processor.startMidiLearn ("fog");
    open ("memory", "MEMORY");
    answer (1);
    EXPECT_EQ (processor.getPendingLearnTarget(), "memory");

    open ("memory", "MEMORY");
    processor.startMidiLearn ("room"); // moved on while the menu was open
    // The menu opened with memory pending, so item 1 meant stop. It still stops, and doesn't start
    // memory again, though room is pending by now.
    answer (1);
    EXPECT_EQ (processor.getPendingLearnTarget(), "");

    mapController (7, "mix");
    mapController (9, "mix");
    mapController (10, "fog");
    open ("mix", "MIX");
    // Forgetting clears both controllers of mix, 7 and 9, and leaves fog on 10.
    answer (2);
    EXPECT_EQ (processor.getControllerFor ("mix"), -1);
    EXPECT_EQ (processor.getControllerFor ("fog"), 10);

    open ("freeze", "freeze");
    answer (3);
    EXPECT_EQ (processor.getPendingLearnTarget(), "freezeNote");
    open ("freeze", "freeze");
    answer (3);
    EXPECT_FALSE (processor.learningFreezeNote.load());

    processor.freezeNote = 61;
    open ("freeze", "freeze");
    answer (4);
    EXPECT_EQ (processor.freezeNote.load(), -1);

    open ("memory", "MEMORY");
    answer (0);
    EXPECT_EQ (processor.getPendingLearnTarget(), "");
}

TEST_F (LearnMenuTest, AnAnswerAfterTheWindowClosedDoesNothing)
{
    open ("memory", "MEMORY");
    // The callback lives on in caught, so it has to cope with an editor that is gone.
    editor.reset();
    answer (1);
    EXPECT_EQ (processor.getPendingLearnTarget(), "");
}

TEST_F (LearnMenuTest, WidgetsFindTheirWindowUpTheParentChain)
{
    juce::Component holder;
    ui::ValueSlider memory (state, "memory", "MEMORY");
    holder.addAndMakeVisible (memory);
    ui::openLearnMenu (memory, "memory", "MEMORY");
    EXPECT_TRUE (caught.menus.empty()); // no window: nothing

    editor->addAndMakeVisible (holder);
    ui::openLearnMenu (memory, "memory", "MEMORY");
    ASSERT_EQ (caught.menus.size(), 1u);
    EXPECT_EQ (caught.menus[0].options.getParentComponent(), editor.get());
}
