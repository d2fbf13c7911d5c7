/*
 * Checks how MIDI controllers and a freeze note are bound to the processor. startMidiLearn arms a
 * parameter, the next controller passed to handleMidi binds it, and applyLearnedValues then moves
 * the parameter to the received value. learnMap is indexed by controller number and holds a
 * parameter index, or -1 where nothing is bound.
 */
#include "plugins/quenbry/tests/QuenbryTestSupport.h"

using qnby::testing::ProcessorFixture;

namespace
{
juce::MidiBuffer controller (int number, int value)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, number, value), 0);
    return midi;
}
} // namespace

TEST_F (ProcessorFixture, LearningBindsTheNextController)
{
    processor->startMidiLearn ("fog");
    EXPECT_EQ (processor->getPendingLearnTarget(), "fog");
    // The message that makes the binding also supplies a value: 64 / 127 of 100 gives 50.4 once
    // applied.
    processor->handleMidi (controller (74, 64));
    EXPECT_EQ (processor->learnMap[74].load(), processor->findParameterIndex ("fog"));
    EXPECT_EQ (processor->getPendingLearnTarget(), "");
    processor->applyLearnedValues();
    EXPECT_NEAR (plain ("fog"), 50.4f, 0.05f);
    EXPECT_EQ (processor->getControllerFor ("fog"), 74);

    processor->startMidiLearn ("fog");
    // Learning again moves fog to controller 1 and must release 74, so a parameter has one
    // controller.
    processor->handleMidi (controller (1, 0));
    EXPECT_EQ (processor->getControllerFor ("fog"), 1);
    EXPECT_EQ (processor->learnMap[74].load(), -1);

    processor->startMidiLearn ("mix");
    // The rule holds the other way too: giving controller 1 to mix takes it from fog.
    processor->handleMidi (controller (1, 127));
    EXPECT_EQ (processor->getControllerFor ("mix"), 1);
    EXPECT_EQ (processor->getControllerFor ("fog"), -1);

    processor->forgetControllerFor ("mix");
    EXPECT_EQ (processor->getControllerFor ("mix"), -1);
    processor->startMidiLearn ("nosuch");
    EXPECT_EQ (processor->learnTarget.load(), -1);
    EXPECT_EQ (processor->getControllerFor ("nosuch"), -1);
}

TEST_F (ProcessorFixture, TwoStepParametersSnapAndOthersTakeTheValue)
{
    struct Case
    {
        const char* id;
        int value;
        float plainExpected;
    };
    // 63 / 127 is 0.496 and 64 / 127 is 0.504, so the two-step parameters switch between those two
    // values. For voices, 64 / 127 * 2 = 1.008 settles on 1.
    const Case cases[] = { { "freeze", 63, 0.0f }, { "freeze", 64, 1.0f }, { "pitchMinor", 64, 1.0f },
                           { "pitchMinor", 10, 0.0f }, { "voices", 64, 1.0f }, { "voices", 127, 2.0f } };
    for (const auto& c : cases)
    {
        processor->startMidiLearn (c.id);
        processor->handleMidi (controller (20, c.value));
        processor->applyLearnedValues();
        EXPECT_FLOAT_EQ (plain (c.id), c.plainExpected) << c.id << " " << c.value;
    }
}

TEST_F (ProcessorFixture, FreezeNoteIsLearntAndHeld)
{
    processor->startMidiLearn ("fog");
    // Both kinds of learning are now pending, and the freeze note is reported first.
    processor->learningFreezeNote = true;
    EXPECT_EQ (processor->getPendingLearnTarget(), "freezeNote");

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    processor->handleMidi (midi);
    EXPECT_EQ (processor->freezeNote.load(), 60);
    EXPECT_TRUE (processor->freezeNoteHeld.load());
    EXPECT_FALSE (processor->learningFreezeNote.load());
    EXPECT_EQ (processor->getPendingLearnTarget(), "fog") << "a note does not consume the armed parameter";

    juce::MidiBuffer other;
    other.addEvent (juce::MidiMessage::noteOff (1, 61), 0);
    processor->handleMidi (other);
    EXPECT_TRUE (processor->freezeNoteHeld.load());

    juce::MidiBuffer release;
    // In MIDI a note-on with velocity 0 counts as a note-off, so it must end the hold.
    release.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 0), 0);
    processor->handleMidi (release);
    EXPECT_FALSE (processor->freezeNoteHeld.load());
}

TEST_F (ProcessorFixture, FullQueueKeepsTheFirst511InOrder)
{
    processor->startMidiLearn ("cheek");
    juce::MidiBuffer midi;
    // Values cycle through 0 to 127 and neighbours differ, so a lost or reordered message shows up
    // in the recorded list.
    for (int i = 0; i < 600; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), i);

    std::vector<float> applied;
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        std::vector<float>& values;
        explicit Listener (std::vector<float>& v) : values (v) {}
        void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
        void parameterGestureChanged (int, bool) override {}
    } listener (applied);
    // The parameter keeps a pointer to the listener, so it has to be removed before the local
    // object ends.
    parameter ("cheek").addListener (&listener);

    processor->handleMidi (midi);
    processor->applyLearnedValues();
    parameter ("cheek").removeListener (&listener);

    // The binding message's own value 0 is queued as well, which puts 1 / 127 at index 1. The last
    // 89 of 600 values are dropped, and index 510 holds 510 % 128 = 126. Asserting the size first
    // keeps the indexing below in range.
    ASSERT_EQ (applied.size(), 511u);
    EXPECT_FLOAT_EQ (applied[1], 1.0f / 127.0f);
    EXPECT_FLOAT_EQ (applied[510], (float) (510 % 128) / 127.0f);
}
