/*
 * Plays host to a DravikProcessor: sets parameters, feeds MIDI, pulls audio and checks the
 * outcome. Scenarios go mostly through block(), which turns a list of Event values into one MIDI
 * buffer, calls processBlock once and hands the audio back. Results are read either from those
 * samples or from the engine's key slots and voices through getEngine(). Tests that process audio
 * call prepareToPlay first; those on parameters, texts, programs and bus layouts use an unprepared
 * processor. Each test builds its own processors, so no state passes from one test to another.
 */
#include "plugins/dravik/editor/DravikEditor.h"
#include "plugins/dravik/processor/DravikParameters.h"
#include "plugins/dravik/processor/DravikProcessor.h"
#include "plugins/dravik/tests/ProcessorTestSupport.h"
#include "shared/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// What prepareToPlay is given unless a test picks other values. Several tests announce 512 samples
// and then send 4800 or 4096, so the processor has to accept blocks longer than the announced
// size.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Built by brace initialisation, so trailing fields can be left out: { Event::on, 60 } is key 60
// at velocity 100 on sample 0, and { Event::off, 60, 0, 20 } is its release on sample 20.
struct Event
{
    enum Kind
    {
        on,
        off,
        cc
    } kind;
    // The key for on and off, the controller number for cc.
    int number;
    // Velocity for on, controller value for cc; block() ignores it for off.
    int value = 100;
    // Sample offset in the block. It may lie past the block's end, which some tests do on purpose.
    int position = 0;
};

// Processes one block holding the given events; returns the buffer.
juce::AudioBuffer<float> block (DravikProcessor& p, std::vector<Event> events, int samples = blockSize, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    juce::MidiBuffer midi;
    for (const auto& e : events)
    {
        // The uint8 cast picks JUCE's overload with velocities of 0 to 127; the float overload
        // expects 0 to 1. A velocity of 0 stays a note-on message here, which the velocity 0 case
        // relies on.
        const auto message = e.kind == Event::on    ? juce::MidiMessage::noteOn (1, e.number, (juce::uint8) e.value)
                             : e.kind == Event::off ? juce::MidiMessage::noteOff (1, e.number)
                                                    : juce::MidiMessage::controllerEvent (1, e.number, e.value);
        // MidiBuffer sorts by position and keeps the order of insertion for equal positions, so a
        // pedal event listed before a note on the same sample also reaches the processor before
        // it.
        midi.addEvent (message, e.position);
    }
    p.processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty()) << "an instrument passes no MIDI on";
    return buffer;
}

// Also true for a key that was let go but is kept by the pedal; the slot's sustained flag tells
// the two apart.
bool held (DravikProcessor& p, int key)
{
    return p.getEngine().keys[(size_t) key].held;
}

// Largest absolute sample over the channels present, mono or stereo; 0 for a silent buffer.
float peak (const juce::AudioBuffer<float>& b)
{
    float value = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        value = std::max (value, b.getMagnitude (c, 0, b.getNumSamples()));
    return value;
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;
    return true;
}
} // namespace

// Pins index, ID, display name and version hint together, because hosts may address a parameter by
// its index and saved states by its ID. Moving or inserting a parameter breaks this test at the
// first index that shifted.
TEST (DravikProcessor, DeclaresTheParametersInOrder)
{
    DravikProcessor p;
    const auto& list = p.getParameters();
    // Asserted rather than expected, since the loop below indexes the list, the names and the IDs
    // up to 30.
    ASSERT_EQ (list.size(), 31);
    const char* names[] = { "Violin", "Viola", "Cello", "String Bass", "Strings Attack", "Strings Release",
                            "Synth Level", "Synth Footage", "Waveform", "Cutoff", "Resonance", "Env Amount",
                            "LFO Rate", "LFO Depth", "Attack", "Decay", "Sustain", "Release", "Trigger",
                            "Synth Mode", "Synth Chorus", "Bass Level", "Bass Staccato", "Split Point",
                            "Key Range", "Transpose", "Tune", "Volume", "Strings Pan", "Synth Pan", "Bass Pan" };
    for (int i = 0; i < 31; ++i)
    {
        // getParameters() hands out the base class, which offers neither convertible ranges nor
        // the typed ID, hence the cast.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (list[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), dravik::parameterIds[(size_t) i]);
        EXPECT_EQ (parameter->getName (100), names[i]);
        EXPECT_EQ (parameter->getVersionHint(), 1);
    }
}

// Each value goes through the parameter's own 0 to 1 range before it is turned into text, so range
// and formatter are tested together. The table pins the unit switches: 0.2 s reads as 200 ms but 1
// s as 1.00 s, and 0.5 Hz gets two decimals where 4 Hz gets one.
TEST (DravikProcessor, ValueTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    const Case cases[] = {
        { "kb_split", 48, "C2" },          { "kb_split", 60, "C3" },          { "kb_split", 61, "C#3" },
        { "kb_transpose", 5, "+5 st" },    { "kb_transpose", 0, "0 st" },     { "kb_transpose", -3, "-3 st" },
        { "pan_strings", -0.4f, "L40" },   { "pan_synth", 0.25f, "R25" },     { "pan_bass", 0, "C" },
        { "str_attack", 0.2f, "200 ms" },  { "str_release", 1.0f, "1.00 s" }, { "syn_lfo_rate", 4.0f, "4.0 Hz" },
        { "syn_lfo_rate", 0.5f, "0.50 Hz" }, { "m_volume", -4, "-4.0 dB" },   { "m_tune", 12.4f, "12 ct" },
        { "str_violin", 0.8f, "80 %" },    { "syn_foot", 1, "4'" },           { "kb_range", 0, "49 Keys" },
    };
    DravikProcessor p;
    for (const auto& c : cases)
    {
        auto* parameter = p.parameters.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (c.value), 100), juce::String (c.text))
            << c.id << " " << c.value;
    }
    // Ties and near-zero values go straight to the formatters, because the trip through the 0 to 1
    // range could push 0.5 off the exact tie.
    EXPECT_EQ (dravik::tuneText (0.5f), "0 ct") << "ties go to the even neighbour";
    EXPECT_EQ (dravik::tuneText (1.5f), "2 ct");
    // Half a percent to the left rounds to 0 and has to read as centre, not as a side with a zero.
    EXPECT_EQ (dravik::panText (-0.005f), "C");
}

TEST (DravikProcessor, TypedValuesAreReadBack)
{
    DravikProcessor p;
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };
    const Case cases[] = { { "str_attack", "200 ms", 0.2f }, { "str_release", "1.5 s", 1.5f },
                           { "pan_strings", "L40", -0.4f },   { "pan_synth", "R25", 0.25f },
                           { "kb_split", "C3", 60.0f },        { "kb_split", "C#2", 49.0f } };
    for (const auto& c : cases)
    {
        auto* parameter = p.parameters.getParameter (c.id);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText (c.text)), c.value, 1.0e-4f) << c.id << " " << c.text;
    }
}

TEST (DravikProcessor, NewInstanceIsInitAtDefaults)
{
    DravikProcessor p;
    EXPECT_EQ (p.getName(), "Dravik");
    EXPECT_EQ (p.getNumPrograms(), 16);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Init");
    EXPECT_EQ (p.getProgramName (15), "Iron Weather - Line");
    EXPECT_EQ (p.getProgramName (16), "");
    EXPECT_EQ (p.getProgramName (-1), "") << "-1 names the sound only when it is a user preset";
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Compares normalised values, so one check fits parameters of every range.
        EXPECT_FLOAT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
    }
    EXPECT_FLOAT_EQ (parameterValue (p, "kb_range"), 1.0f) << "Full";
    EXPECT_FLOAT_EQ (parameterValue (p, "m_volume"), -4.0f);
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 5.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());

    // Valid programs run from 0 to 15, so 16 and -1 are the nearest misses on either side.
    p.setCurrentProgram (16);
    p.setCurrentProgram (-1);
    EXPECT_EQ (p.getCurrentProgram(), 0) << "out-of-range programs change nothing";
}

TEST (DravikProcessor, AcceptsOnlyStereoOutWithoutInput)
{
    DravikProcessor p;
    juce::AudioProcessor::BusesLayout stereoOut;
    stereoOut.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.isBusesLayoutSupported (stereoOut));

    // Both rejected layouts are copies of the accepted one with a single change, so a refusal can
    // be put down to that change.
    auto monoOut = stereoOut;
    monoOut.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (p.isBusesLayoutSupported (monoOut));

    auto withInput = stereoOut;
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (p.isBusesLayoutSupported (withInput));

    EXPECT_EQ (p.getBusCount (true), 0);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

// A table of small scenarios, each run on a fresh processor with default parameters, so the cases
// don't depend on their order. A case alternates parameter changes with calls to block() and then
// inspects the engine's key slots.
TEST (DravikProcessor, MidiHandling)
{
    struct Case
    {
        const char* name;
        std::function<void (DravikProcessor&)> run;
    };
    const Case cases[] = {
        { "49 Keys lets 36 in but not 35, nor its note-off",
          [] (DravikProcessor& p)
          {
              setParameter (p, "kb_range", 0);
              block (p, { { Event::on, 35 }, { Event::on, 36 } });
              EXPECT_FALSE (held (p, 35));
              EXPECT_TRUE (held (p, 36));
              // The release of a key that was refused has to pass without effect, and key 36 must
              // not notice it.
              block (p, { { Event::off, 35 } });
              EXPECT_TRUE (held (p, 36));
          } },
        { "split 48 and +12: key 47 is a bass key playing 59",
          [] (DravikProcessor& p)
          {
              // The side of the split is decided by the key pressed, not by the note it sounds: 47
              // is below 48 and so is bass, although 47 + 12 = 59 lies above the split.
              setParameter (p, "kb_transpose", 12);
              block (p, { { Event::on, 47 }, { Event::on, 50 } });
              EXPECT_TRUE (p.getEngine().keys[47].bassKey);
              EXPECT_EQ (p.getEngine().keys[47].note, 59);
              EXPECT_FALSE (p.getEngine().keys[50].bassKey);
              EXPECT_EQ (p.getEngine().getBassNote(), 59);
          } },
        { "transpose clamps: +24 on 120 plays 127, -24 on 10 plays 0",
          [] (DravikProcessor& p)
          {
              // 120 + 24 = 144 is cut to 127 and 10 - 24 = -14 is raised to 0. Key 120 keeps its
              // 127 after the second transpose, since a key's note is settled when it goes down.
              setParameter (p, "kb_transpose", 24);
              block (p, { { Event::on, 120 } });
              setParameter (p, "kb_transpose", -24);
              block (p, { { Event::on, 10 } });
              EXPECT_EQ (p.getEngine().keys[120].note, 127);
              EXPECT_EQ (p.getEngine().keys[10].note, 0);
          } },
        { "transpose and split changes leave held keys alone",
          [] (DravikProcessor& p)
          {
              block (p, { { Event::on, 40 } });
              // Key 40 went down under the old settings and keeps note 40 and its bass role. Key
              // 41 comes after the change: 41 + 7 = 48, and 41 is no longer below the split at 30.
              setParameter (p, "kb_transpose", 7);
              setParameter (p, "kb_split", 30);
              block (p, {});
              EXPECT_EQ (p.getEngine().keys[40].note, 40);
              EXPECT_TRUE (p.getEngine().keys[40].bassKey);
              block (p, { { Event::on, 41 } });
              EXPECT_EQ (p.getEngine().keys[41].note, 48);
              EXPECT_FALSE (p.getEngine().keys[41].bassKey);
          } },
        { "velocity 0 is a note-off",
          [] (DravikProcessor& p)
          {
              block (p, { { Event::on, 60 } });
              block (p, { { Event::on, 60, 0 } });
              EXPECT_FALSE (held (p, 60));
          } },
        { "the pedal keeps a released key; lifting it releases the key",
          [] (DravikProcessor& p)
          {
              block (p, { { Event::cc, 64, 127 }, { Event::on, 60, 100, 10 }, { Event::off, 60, 0, 20 } });
              EXPECT_TRUE (held (p, 60));
              EXPECT_TRUE (p.getEngine().keys[60].sustained);
              block (p, { { Event::cc, 64, 0 } });
              EXPECT_FALSE (held (p, 60));
          } },
        { "a sustained key pressed again is a new voice",
          [] (DravikProcessor& p)
          {
              // Poly mode with an audible synth level, so that the voices can be inspected. The
              // first press takes voice 0, which the pedal keeps; the second press has to show up
              // in voice 1.
              setParameter (p, "syn_mode", 1);
              setParameter (p, "syn_level", 0.5f);
              block (p, { { Event::cc, 64, 127 }, { Event::on, 60 }, { Event::off, 60, 0, 100 } });
              block (p, { { Event::on, 60 } });
              EXPECT_FALSE (p.getEngine().keys[60].sustained);
              EXPECT_EQ (p.getEngine().getVoice (1).key, 60);
              block (p, { { Event::off, 60 } });
              EXPECT_TRUE (p.getEngine().keys[60].sustained) << "the pedal is still down";
          } },
        { "CC 123 releases everything, pedal-held keys too, and lifts the pedal",
          [] (DravikProcessor& p)
          {
              block (p, { { Event::cc, 64, 127 }, { Event::on, 60 }, { Event::on, 64 }, { Event::off, 60 } });
              block (p, { { Event::cc, 123, 0 } });
              EXPECT_FALSE (held (p, 60));
              EXPECT_FALSE (held (p, 64));
              EXPECT_FALSE (p.getEngine().sustainPedal);
              // Press and release within one block. Had the pedal stayed down after CC 123, key 62
              // would still count as held.
              block (p, { { Event::on, 62 }, { Event::off, 62, 0, 5 } });
              EXPECT_FALSE (held (p, 62)) << "the pedal is up again";
          } },
        { "CC 120 works as 123",
          [] (DravikProcessor& p)
          {
              block (p, { { Event::on, 60 } });
              block (p, { { Event::cc, 120, 0 } });
              EXPECT_FALSE (held (p, 60));
          } },
        { "switching to 49 Keys releases key 30 at the next block",
          [] (DravikProcessor& p)
          {
              block (p, { { Event::on, 30 }, { Event::on, 60 } });
              setParameter (p, "kb_range", 0);
              // No events at all: the range change must be picked up by the block itself, not by
              // the next note.
              block (p, {});
              EXPECT_FALSE (held (p, 30));
              EXPECT_TRUE (held (p, 60));
              setParameter (p, "kb_range", 1);
              block (p, {});
              EXPECT_FALSE (held (p, 30)) << "nothing comes back without a new note-on";
          } },
        { "switching to 49 Keys with the pedal down hands key 30 to the pedal",
          [] (DravikProcessor& p)
          {
              // A pedal value of 100 counts as down, as does 127 in the cases above.
              block (p, { { Event::cc, 64, 100 }, { Event::on, 30 } });
              setParameter (p, "kb_range", 0);
              block (p, {});
              EXPECT_TRUE (held (p, 30));
              EXPECT_TRUE (p.getEngine().keys[30].sustained);
              block (p, { { Event::cc, 64, 0 } });
              EXPECT_FALSE (held (p, 30));
          } },
        { "an empty block still takes host notes; keyboard notes wait for the next block",
          [] (DravikProcessor& p)
          {
              p.keyboardState.noteOn (1, 70, 0.5f);
              // Zero samples long. The host's note is in the MIDI buffer and would be lost if the
              // block were skipped, while the on-screen note stays in keyboardState until a block
              // with samples collects it.
              block (p, { { Event::on, 60 } }, 0);
              EXPECT_TRUE (held (p, 60));
              EXPECT_FALSE (held (p, 70));
              block (p, {});
              EXPECT_TRUE (held (p, 70));
          } },
        { "events after the block's end are handled at its end",
          [] (DravikProcessor& p)
          {
              // Position 812 in a block of 512 samples: the note must neither be dropped nor put
              // off to a later block.
              block (p, { { Event::on, 60, 100, blockSize + 300 } });
              EXPECT_TRUE (held (p, 60));
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built anew for each case, so that held keys, pedal and parameters don't leak into the
        // next.
        DravikProcessor p;
        p.prepareToPlay (rate, blockSize);
        c.run (p);
    }
}

TEST (DravikProcessor, NotesSoundFromHostAndOnScreenKeyboard)
{
    DravikProcessor p;
    p.prepareToPlay (rate, blockSize);
    // Exactly zero, not just quiet, while no key is down.
    EXPECT_EQ (peak (block (p, {})), 0.0f);

    block (p, { { Event::on, 48 } });
    EXPECT_TRUE (p.keyboardState.isNoteOn (1, 48)) << "host notes show on the keyboard";
    // 4800 samples are 0.1 s, which gives the envelopes time to rise before the level is measured.
    EXPECT_GT (peak (block (p, {}, 4800)), 0.01f);

    p.keyboardState.noteOn (1, 67, 0.8f);
    block (p, {});
    EXPECT_TRUE (held (p, 67)) << "on-screen keys reach the engine in the next block";
    p.keyboardState.noteOff (1, 67, 0.0f);
    block (p, {});
    EXPECT_FALSE (held (p, 67));
}

TEST (DravikProcessor, MonoOutputRendersTheLeftHalf)
{
    // 5000 samples: more than one stretch, with the missing right channel rendered into scratch.
    DravikProcessor stereo, mono;
    for (auto* p : { &stereo, &mono })
    {
        p->prepareToPlay (rate, 5000);
        // Both processors get the same events and differ in channel count alone. Position 1000
        // lies past this block of 64 samples, so key 64 goes down at the block's end.
        block (*p, { { Event::on, 40 }, { Event::on, 64, 100, 1000 } }, 64, p == &mono ? 1 : 2);
    }
    const auto left = block (stereo, {}, 5000, 2);
    const auto only = block (mono, {}, 5000, 1);
    // Rules out a match between two silent buffers.
    ASSERT_GT (peak (only), 0.01f);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (only.getSample (0, i), left.getSample (0, i)) << i;
}

// NaN is in the list because it fails ordinary comparisons: a test such as rate <= 0 is false for
// it. The fallback has to be in force before any note is played.
TEST (DravikProcessor, UnusableRateStillPlaysFinite)
{
    for (double badRate : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
    {
        DravikProcessor p;
        p.prepareToPlay (badRate, blockSize);
        EXPECT_EQ (p.getEngine().getSampleRate(), 48000.0);
        const auto out = block (p, { { Event::on, 45 }, { Event::on, 60 } }, 4800);
        EXPECT_TRUE (allFinite (out)) << badRate;
        EXPECT_GT (peak (out), 0.0f) << badRate;
    }
}

// Counts heap allocations inside processBlock alone, over 30 blocks: six programs times five block
// lengths, with chords, fast notes, pedal moves, on-screen keys and mono output mixed in. Loading
// a program, building the MIDI and posting keyboard notes happen outside the counted stretch.
TEST (DravikProcessor, ProcessBlockDoesNotAllocate)
{
    DravikProcessor p;
    p.prepareToPlay (rate, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (8192); // a host keeps one buffer of fixed capacity
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::AudioBuffer<float> monoBuffer (1, 4096);

    const int chord[] = { 36, 43, 48, 52, 55, 60, 64, 67 };
    std::int64_t allocations = 0;
    int blockIndex = 0;
    for (int program : { 0, 9, 6, 4, 15, 8 })
    {
        p.setCurrentProgram (program); // message thread: not counted
        // A length of 1 squeezes all events onto sample 0, and 4096 is eight times the size
        // announced to prepareToPlay.
        for (int samples : { 512, 64, 1000, 4096, 1 })
        {
            midi.clear();
            if (blockIndex % 4 == 0)
                for (int key : chord)
                    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);
            for (int k = 0; k < 8; ++k)
            {
                // Positions are capped to stay inside the block. With 64 samples, k = 1 starts at
                // 40 and ends at 60, while from k = 2 on both events land on 63.
                const int at = std::min (samples - 1, k * 40);
                midi.addEvent (juce::MidiMessage::noteOn (1, 76 + k, (juce::uint8) 90), at);
                midi.addEvent (juce::MidiMessage::noteOff (1, 76 + k), std::min (samples - 1, at + 20));
            }
            // There are five lengths per program, so the remainder is the index of the length, and
            // the pedal moves always fall in the 4096-sample block.
            if (blockIndex % 5 == 3)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), samples - 1);
            }
            p.keyboardState.noteOn (1, 90 + blockIndex % 5, 0.7f); // message thread: not counted
            // Each on-screen key is released two blocks after it was pressed: 90 goes down in
            // block 0 and up in block 2, where (2 + 3) % 5 = 0.
            p.keyboardState.noteOff (1, 90 + (blockIndex + 3) % 5, 0.0f);

            // Blocks 6, 13, 20 and 27 are mono, with lengths of 64, 4096, 512 and 1000.
            auto& target = blockIndex % 7 == 6 ? monoBuffer : buffer;
            // Refers to the existing sample memory instead of owning any, and is set up before the
            // counter starts.
            juce::AudioBuffer<float> view (target.getArrayOfWritePointers(), target.getNumChannels(), samples);
            tolvane::testing::AllocationCounter counter;
            p.processBlock (view, midi);
            allocations += counter.count();
            ++blockIndex;
        }
    }
    EXPECT_EQ (allocations, 0);
}

TEST (DravikProcessor, OpensItsOwnEditor)
{
    // Declared first so that it is destroyed last: the editor goes before the processor it belongs
    // to, and both go before JUCE's GUI shuts down.
    juce::ScopedJuceInitialiser_GUI gui;
    DravikProcessor p;
    EXPECT_TRUE (p.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    // Asserted, because the size checks below dereference the pointer.
    ASSERT_NE (dynamic_cast<DravikEditor*> (editor.get()), nullptr);
    EXPECT_EQ (editor->getWidth(), 1240);
    EXPECT_EQ (editor->getHeight(), 600);
}
