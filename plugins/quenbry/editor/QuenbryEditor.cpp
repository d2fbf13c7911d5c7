/*
 * Builds the plug-in window, lays it out, paints its fixed text and routes presses, menus and undo
 * steps between the controls and the processor. The hood and the look live in the processor:
 * setHoodOpen and setLook write there and then show the result, while followProcessor only shows
 * what has changed there. A 33 ms timer drives this and compares replies, status text and learn
 * prompt with those last shown. Child controls reach the editor through openLearnMenu,
 * beginUndoStep and endUndoStep, which search their parents for it. Menus answer later, through
 * handleSettingsMenuResult and handleLearnMenuResult.
 */
#include "plugins/quenbry/editor/QuenbryEditor.h"

#include "plugins/quenbry/editor/LearnMenu.h"
#include "plugins/quenbry/editor/ReplyChips.h"
#include "plugins/quenbry/editor/Tips.h"
#include "plugins/quenbry/editor/UndoStep.h"
#include "plugins/quenbry/processor/QuenbryProcessor.h"
#include "shared/platform/ManualExport.h"
#include "shared/platform/ParameterValues.h"

namespace
{
using namespace qnby;
using Chips = std::vector<ui::TransformRow::ChipEntry>;

// The function-local static makes one launcher for all editors in the process. It is empty until
// setMenuLauncherForTesting fills it, and while it is empty launchMenu shows real popups.
QuenbryEditor::MenuLauncher& menuLauncher()
{
    static QuenbryEditor::MenuLauncher launcher;
    return launcher;
}

// The prompt and the learn menu compare the pending target with this name to tell learning a note
// from learning a controller.
const juce::String freezeNoteTarget { "freezeNote" };
const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 ");

// With the hood closed the learn prompt stands under the title, above the ring's "now" mark.
constexpr int facePromptBaseline = 78;
// The strip has to cover the prompt's text, since the timer repaints only this part: it runs from
// y = 64 to y = 83, around the baseline at 78.
const juce::Rectangle<int> facePromptStrip { 0, 64, QuenbryEditor::faceWidth, 19 };

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Chips whose width follows their text: 7 px per character and 14 px of margin.
int chipWidth (const juce::String& text) { return 7 * text.length() + 14; }

// An unknown id reads as 0, so the tests against 0.5 in this file take a missing switch as off.
float plainValue (juce::AudioProcessorValueTreeState& state, const char* id)
{
    auto* parameter = state.getParameter (id);
    return parameter != nullptr ? tolvane::platform::plainValueOf (*parameter) : 0.0f;
}

// Clamps before the cast: an opacity of 1.2 would give 306, which wraps to 50 in eight bits. An
// opacity of 0.6 gives 153.
juce::uint8 alphaOf (float opacity)
{
    return (juce::uint8) (opacity <= 0.0f ? 0 : opacity >= 1.0f ? 255 : juce::roundToInt (opacity * 255.0f));
}

// The parameter widgets, the spiral, the preset box and the rings: a right press on one of them is
// its own business (a learn menu, the spiral's menu), never the window's settings menu.
bool isControl (const juce::Component* c)
{
    return dynamic_cast<const ui::ValueSlider*> (c) != nullptr || dynamic_cast<const ui::ParamButton*> (c) != nullptr
           || dynamic_cast<const ui::ParamChip*> (c) != nullptr || dynamic_cast<const ui::ChoiceSwitch*> (c) != nullptr
           || dynamic_cast<const ui::SpiralView*> (c) != nullptr || dynamic_cast<const juce::ComboBox*> (c) != nullptr
           || dynamic_cast<const ui::LevelRing*> (c) != nullptr;
}
} // namespace

namespace qnby::ui
{
namespace
{
// The search starts at the parent, so the component itself is not considered. For a control
// outside an editor the result is null, and the three functions below then do nothing.
QuenbryEditor* editorHolding (juce::Component& component)
{
    for (auto* c = component.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* editor = dynamic_cast<QuenbryEditor*> (c))
            return editor;
    return nullptr;
}
} // namespace

void openLearnMenu (juce::Component& component, const juce::String& parameterId, const juce::String& title)
{
    if (auto* editor = editorHolding (component))
        editor->showLearnMenu (parameterId, title);
}

// Controls call this from their own mouseDown, which JUCE runs before the listeners of their
// parents. A step opened only by the editor's listener would come after the value had already
// changed.
void beginUndoStep (juce::Component& component)
{
    if (auto* editor = editorHolding (component))
        editor->processor.beginUndoGesture();
}

void endUndoStep (juce::Component& component)
{
    if (auto* editor = editorHolding (component))
        editor->processor.endUndoGesture();
}
} // namespace qnby::ui

QuenbryEditor::QuenbryEditor (QuenbryProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), fonts (theme::getSharedFonts()), spiral (p),
      scaleSwitch (p.parameters, "pitchMinor", "SCALE", "major", "minor"),
      syncSwitch (p.parameters, "sync", "", "free", "sync"),
      seedModeSwitch (p.parameters, "randomSeed", "", "fixed", "random"),
      voicesSwitch (p.parameters, "voices", "", juce::StringArray { "1", "2", "3" }),
      seedSlider (p.parameters, "seed", "SEED"), presetBar (p),
      patienceSlider (p.parameters, "patience", "PATIENCE"), patienceNoteSlider (p.parameters, "patienceNote", "PATIENCE"),
      cheekSlider (p.parameters, "cheek", "CHEEK"), memorySlider (p.parameters, "memory", "MEMORY"),
      fogSlider (p.parameters, "fog", "FOG"), roomSlider (p.parameters, "room", "ROOM"),
      chatterSlider (p.parameters, "chatter", "CHATTER"), mixSlider (p.parameters, "mix", "MIX"),
      freezeButton (p.parameters, "freeze", "freeze", false), forgetButton (p.parameters, "forget", "forget", true),
      haloChip (p.parameters, "halo", "halo", 0xFF8F7FC6), limitChip (p.parameters, "limit", "limit", 0xFFA83428),
      pauseOnStopChip (p.parameters, "pauseOnStop", "pause on stop", 0xFF5D7F96), levelRings (p),
      faceCheekSlider (p.parameters, "cheek", "CHEEK"), faceMixSlider (p.parameters, "mix", "MIX"),
      // The button turns what the user sees, even in the moment before a host's change is shown.
      hoodButton ("open", [this] (const juce::MouseEvent&) { setHoodOpen (! hoodShown); }),
      undoButton ("undo", [this] (const juce::MouseEvent&) { processor.undo(); repaint(); }),
      redoButton ("redo", [this] (const juce::MouseEvent&) { processor.redo(); repaint(); }),
      settingsButton ("settings", [this] (const juce::MouseEvent&) { showSettingsMenu (&settingsButton); }),
      helpButton ("help", [this] (const juce::MouseEvent&) { exportManual(); })
{
    rows[0] = std::make_unique<ui::TransformRow> (p, 0, "Shuffle", "order, drop, double", "shuffle", "MODE",
                                                  Chips { { "shuffleOrder", "order" }, { "shuffleDrop", "drop" },
                                                          { "shuffleDouble", "double" }, { "shuffleKeepFirst", "keep 1st" } });
    rows[1] = std::make_unique<ui::TransformRow> (p, 1, "Reverse", utf8 ("snippets \xc2\xb7 whole phrase"), "reverse", "MODE",
                                                  Chips { { "reverseSnippets", "snippets" }, { "reversePhrase", "phrase" } });
    rows[2] = std::make_unique<ui::TransformRow> (p, 2, "Pitch", "third, fifth, octave", "pitch", "INTERVALS",
                                                  Chips { { "pitchThird", "3rd" }, { "pitchFifth", "5th" },
                                                          { "pitchOctaveUp", "8ve" }, { "pitchOctaveDown", utf8 ("\xe2\x88\x92" "8ve") } });
    rows[3] = std::make_unique<ui::TransformRow> (p, 3, "Stretch", "slower or faster", "stretch", "SPEED",
                                                  Chips { { "stretchHalf", utf8 ("\xc2\xbd\xc3\x97") },
                                                          { "stretchDouble", utf8 ("2\xc3\x97") }, { "stretchFree", "free" } });
    rows[4] = std::make_unique<ui::TransformRow> (p, 4, "Shape", "filter, swell", "shape", "SHAPE",
                                                  Chips { { "shapeFilter", "filter" }, { "shapeSwell", "swell" } });

    // The look shown is kept as a property of this component, the one showLook writes and
    // followProcessor compares; the clamp keeps a stored index within the existing looks.
    getProperties().set ("qnbyLook", juce::jlimit (0, theme::numLooks - 1, processor.lookIndex.load()));
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    addAndMakeVisible (spiral);
    for (auto& row : rows)
        addAndMakeVisible (*row);
    addAndMakeVisible (scaleSwitch);
    addAndMakeVisible (patienceSlider);
    // Added hidden because it shares its bounds with patienceSlider; updatePatienceSliders shows
    // one of the two.
    addChildComponent (patienceNoteSlider);
    addAndMakeVisible (syncSwitch);
    for (auto* slider : { &cheekSlider, &memorySlider, &fogSlider, &roomSlider, &chatterSlider, &mixSlider })
        addAndMakeVisible (*slider);
    addAndMakeVisible (freezeButton);
    addAndMakeVisible (forgetButton);
    addAndMakeVisible (haloChip);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    undoButton.isAvailable = [this] { return ! processor.undoHistory().empty(); };
    redoButton.isAvailable = [this] { return ! processor.redoHistory().empty(); };
    // The true makes the listener hear presses on nested children as well, not just those on the
    // bare window. The destructor removes it again.
    addMouseListener (&pressWatcher, true);
    addAndMakeVisible (seedSlider);
    addAndMakeVisible (seedModeSwitch);
    addAndMakeVisible (voicesSwitch);
    addAndMakeVisible (presetBar);
    addChildComponent (faceCheekSlider);
    addChildComponent (faceMixSlider);
    addAndMakeVisible (hoodButton);
    addAndMakeVisible (tipsChip);
    addAndMakeVisible (levelRings);
    addAndMakeVisible (limitChip);
    addAndMakeVisible (pauseOnStopChip);
    addAndMakeVisible (settingsButton);
    addAndMakeVisible (helpButton);
    message.setLookAndFeel (&menuLook);
    addChildComponent (message);
    presetBar.onMessage = [this] (const juce::String& title, const juce::String& text)
    {
        // The look may have changed since the last message, so the colours are refreshed before
        // the card appears.
        theme::useLookOf (this);
        menuLook.refreshColours();
        message.showMessage (title, text);
    };

    for (auto& row : rows)
        hoodComponents.push_back (row.get());
    // A control in this list is shown and hidden by the hood alone. The two patience sliders are
    // not in it, because their visibility depends on sync as well and updatePatienceSliders sets
    // it.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &scaleSwitch, &syncSwitch, &cheekSlider, &memorySlider, &fogSlider, &roomSlider, &chatterSlider, &mixSlider,
             &freezeButton, &forgetButton, &seedSlider, &seedModeSwitch, &presetBar, &voicesSwitch, &undoButton,
             &redoButton, &helpButton, &haloChip })
        hoodComponents.push_back (c);

    spiral.onContextMenu = [this] (const juce::MouseEvent&) { showSettingsMenu (nullptr); };
    tips::attachTip (spiral, "spiral");
    seedSlider.setInlineLayout (true);

    tipsShown = tips::areTipsEnabled();
    setResizable (false, false);
    // Has to come after the rows exist and hoodComponents is filled: showHood walks that list, and
    // its setSize leads to resized, which places the rows through their pointers.
    setHoodOpen (processor.hoodOpen.load());

    tipsWindow = std::make_unique<tips::Window> (this);
    tipsWindow->keyProvider = [this] (juce::Component& c, juce::Point<int> position) { return getTipKeyAt (c, position); };

    startTimer (33);
}

// The timer stops first, so no tick reaches a window that is being taken apart. The tips window
// goes next, because its keyProvider calls back into this object.
QuenbryEditor::~QuenbryEditor()
{
    stopTimer();
    tipsWindow.reset();
    removeMouseListener (&pressWatcher);
}

// Writing and showing are separate, so that followProcessor can show a change made elsewhere
// through showHood without writing to the processor again.
void QuenbryEditor::setHoodOpen (bool open)
{
    processor.hoodOpen = open;
    showHood (open);
}

void QuenbryEditor::showHood (bool open)
{
    hoodShown = open;
    for (auto* c : hoodComponents)
        c->setVisible (open);
    updatePatienceSliders();
    faceCheekSlider.setVisible (! open);
    faceMixSlider.setVisible (! open);
    hoodButton.setIcon (open ? "close" : "open");
    setSize (open ? openWidth : faceWidth, windowHeight);
    // setSize calls resized only when the size differs, so this call covers the case where it
    // stays the same.
    resized();
    repaint();
}

// With the hood open, sync at 1 shows patienceNoteSlider and sync at 0 shows patienceSlider; a
// closed hood hides both. The timer calls this too, because the host can change sync.
void QuenbryEditor::updatePatienceSliders()
{
    const auto synced = plainValue (processor.parameters, "sync") > 0.5f;
    patienceSlider.setVisible (hoodShown && ! synced);
    patienceNoteSlider.setVisible (hoodShown && synced);
}

void QuenbryEditor::setLook (int look)
{
    const auto stored = juce::jlimit (0, theme::numLooks - 1, look);
    processor.lookIndex = stored;
    showLook (stored);
}

void QuenbryEditor::showLook (int look)
{
    getProperties().set ("qnbyLook", look);
    repaint();
}

void QuenbryEditor::followProcessor()
{
    if (const auto open = processor.hoodOpen.load(); open != hoodShown)
        showHood (open);
    // The clamped index is compared, because that is what showLook stores: a raw index beyond the
    // last look would differ on each tick and repaint the whole window every time.
    if (const auto look = juce::jlimit (0, theme::numLooks - 1, processor.lookIndex.load());
        look != (int) getProperties()["qnbyLook"])
        showLook (look);
}

void QuenbryEditor::resized()
{
    spiral.setBounds (0, 90, 520, 480);
    // The last row starts at 120 + 50 * 4 = 320 and ends at 370, just above the transcript strip
    // that the timer repaints from y = 372.
    for (int i = 0; i < (int) rows.size(); ++i)
        rows[(size_t) i]->setBounds (552, 120 + 50 * i, 616, 50);
    scaleSwitch.setBounds (1032, 533, 136, 44);
    patienceSlider.setBounds (545, 479, 142, 48);
    patienceNoteSlider.setBounds (545, 479, 142, 48);
    syncSwitch.setBounds (552, 598, 132, 28);
    cheekSlider.setBounds (705, 479, 142, 48);
    memorySlider.setBounds (865, 479, 142, 48);
    fogSlider.setBounds (1025, 479, 142, 48);
    roomSlider.setBounds (545, 533, 142, 48);
    chatterSlider.setBounds (705, 533, 142, 48);
    mixSlider.setBounds (865, 533, 142, 48);
    freezeButton.setBounds (712, 598, 70, 28);
    forgetButton.setBounds (790, 598, 70, 28);
    // The chip grows to the left: "halo" is 4 * 7 + 14 = 42 px wide, so x is 669 - 28 = 641 and
    // the right edge is 683. That edge stays at 683 for a text of another length.
    const auto haloWidth = chipWidth ("halo");
    haloChip.setBounds (669 - (haloWidth - 14), 536, haloWidth, 20);
    undoButton.setBounds (752, 30, 32, 32);
    redoButton.setBounds (790, 30, 32, 32);
    seedSlider.setBounds (852, 33, 150, 26);
    seedModeSwitch.setBounds (1012, 33, 110, 26);
    voicesSwitch.setBounds (1078, 95, 90, 21);
    presetBar.setBounds (872, 598, 296, 28);
    faceCheekSlider.setBounds (63, 565, 142, 48);
    faceMixSlider.setBounds (315, 565, 142, 48);
    hoodButton.setBounds (474, 30, 32, 32);
    tipsChip.setBounds (14, 33, 46, 26);
    levelRings.setBounds (0, 70, 520, 520);
    const auto limitWidth = chipWidth ("limit");
    limitChip.setBounds (492 - (limitWidth - 14), 612, limitWidth, 20);
    const auto pauseWidth = chipWidth ("pause on stop");
    // Placed from the limit chip, so it moves along when that one changes its width: with limit at
    // x = 457 this gives 457 - 91 - 22 = 344, a right edge of 449 and a gap of 8 px.
    pauseOnStopChip.setBounds (limitChip.getX() - (pauseWidth - 14) - 22, 612, pauseWidth, 20);
    settingsButton.setBounds (436, 30, 32, 32);
    helpButton.setBounds (1134, 30, 32, 32);
}

void QuenbryEditor::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    const auto open = hoodShown;

    g.setColour (p[0]);
    g.fillRect (0, 0, faceWidth, windowHeight);
    g.setColour (p[4]);
    g.setFont ((*fonts)[0]);
    g.drawSingleLineText ("Quenbry", 260, 55, juce::Justification::horizontallyCentred);

    g.setColour (p[5]);
    if (open)
    {
        g.setFont ((*fonts)[1]);
        g.drawSingleLineText (utf8 ("play, then pause \xe2\x80\x94 it talks back"), 260, 594, juce::Justification::horizontallyCentred);
    }
    g.setFont ((*fonts)[2]);
    g.drawSingleLineText ("v1.0", 20, 626);

    if (! open)
    {
        // The status line that tells what learn waits for lives under the hood; the face says it here.
        if (const auto prompt = learnPrompt(); prompt.isNotEmpty())
        {
            g.setColour (p[4]);
            g.setFont ((*fonts)[7]);
            g.drawSingleLineText (prompt, faceWidth / 2, facePromptBaseline, juce::Justification::horizontallyCentred);
        }
        return;
    }

    g.setColour (p[1]);
    g.fillRect (faceWidth, 0, openWidth - faceWidth, windowHeight);
    g.setColour (p[2]);
    g.fillRect (faceWidth, 0, 1, windowHeight);

    g.setColour (p[4]);
    g.setFont ((*fonts)[3]);
    g.drawSingleLineText ("The conversation", 552, 54);
    g.setColour (p[5]);
    g.setFont ((*fonts)[7]);
    g.drawSingleLineText (updateStatusText(), 552, 84);
    g.setFont ((*fonts)[5]);
    g.drawSingleLineText ("TRANSFORMATIONS", 552, 110);
    g.drawSingleLineText ("VOICES", 1024, 110);

    paintTranscript (g);

    juce::Path rule;
    // The half pixel centres the 1 px line on one pixel row, from y = 466 to y = 467; on a whole
    // number it would blur over two rows.
    rule.startNewSubPath (552.0f, 466.5f);
    rule.lineTo (1168.0f, 466.5f);
    juce::Path dashed;
    const float dashes[] = { 4.0f, 4.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, rule, dashes, 2);
    g.setColour (p[3]);
    g.fillPath (dashed);
}

void QuenbryEditor::timerCallback()
{
    // Runs first, so the rest of the tick works with the hood state and the look that the
    // processor holds now.
    followProcessor();
    spiral.repaint();
    levelRings.updateLevels();
    updatePatienceSliders();
    // Whether these two are available depends on the undo histories, which can change without a
    // press on either button, so both are drawn again on each tick.
    undoButton.repaint();
    redoButton.repaint();

    if (const auto shown = tips::areTipsEnabled(); shown != tipsShown)
    {
        tipsShown = shown;
        tipsChip.repaint();
    }

    for (auto& row : rows)
        row->refresh();
    presetBar.refresh();

    if (const auto last = processor.getConversationStatus().lastReplyNumber; last != lastReplyShown)
    {
        lastReplyShown = last;
        // Only the transcript is drawn again, from y = 372 to y = 464. The intersection keeps the
        // strip within the window, which has another width while the hood is closed.
        repaint (juce::Rectangle<int> (552, 372, openWidth - 552, 92).getIntersection (getLocalBounds()));
    }
    // The text is built anew on each tick but drawn only when its words differ from those last
    // shown.
    if (const auto text = updateStatusText(); text != lastStatusText)
    {
        lastStatusText = text;
        repaint (juce::Rectangle<int> (552, 66, openWidth - 552, 26).getIntersection (getLocalBounds()));
    }
    if (const auto prompt = learnPrompt(); prompt != lastLearnPrompt)
    {
        lastLearnPrompt = prompt;
        // With the hood open the prompt is part of the status text, and the comparison above has
        // already taken care of it.
        if (! hoodShown)
            repaint (facePromptStrip);
    }
}

// An empty result means that nothing is being learned; paint, the timer and the status text rely
// on that.
juce::String QuenbryEditor::learnPrompt() const
{
    const auto pending = processor.getPendingLearnTarget();
    if (pending.isEmpty())
        return {};
    return pending == freezeNoteTarget ? juce::String ("MIDI learn: play a note for FREEZE")
                                       : "MIDI learn: move a controller for " + pending;
}

juce::String QuenbryEditor::updateStatusText() const
{
    const auto& memory = processor.memory;
    // The floor of 1 avoids a division by zero while no sample rate is known. At 48000 Hz, 96000
    // valid samples read as "memory 2.0".
    const auto rate = juce::jmax (1.0, memory.sampleRate.load());
    auto text = "memory " + juce::String ((double) memory.validCount.load() / rate, 1) + " / "
                + juce::String (juce::roundToInt (plainValue (processor.parameters, "memory"))) + " s";

    // While learning, the prompt replaces everything after the memory figure, so sync, state and
    // phrase are left out.
    if (const auto prompt = learnPrompt(); prompt.isNotEmpty())
        return text + separator + prompt;

    if (plainValue (processor.parameters, "sync") > 0.5f)
    {
        const auto bpm = processor.hostBpm.load();
        text << separator << (bpm > 0.0 ? "sync " + juce::String (bpm) + " bpm" : juce::String ("sync (stopped: free)"));
    }

    const auto status = processor.getConversationStatus();
    // The first match wins, so the order is the priority: a stopped transport hides "frozen", and
    // a frozen memory hides "answering" even while a voice still plays. If none applies, no state
    // is added.
    if (processor.transportPaused.load())
        text << separator << "paused (transport stopped)";
    else if (processor.frozen.load())
        text << separator << "frozen";
    else if (status.anyVoicePlaying)
        text << separator << "answering";
    else if (status.secondsUntilAnswer >= 0.0)
        text << separator << "answer in " << juce::String (status.secondsUntilAnswer, 1) << " s";
    else if (processor.detector.currentPhraseStart.load() >= 0)
        text << separator << "listening";

    if (const auto count = processor.detector.phraseCount.load(); count > 0)
    {
        // The count is one more than the newest index. At 48000 Hz a phrase from sample 48000 to
        // 120000 reads as "1.5 s".
        const auto phrase = processor.detector.phraseAt (count - 1);
        text << separator << "phrase " << count << separator << phrase.onsetCount
             << (phrase.onsetCount == 1 ? " snippet" : " snippets") << separator
             << juce::String ((double) (phrase.end - phrase.start) / rate, 1) << " s";
    }
    else
    {
        text << separator << "play, pause, then tap the spiral";
    }
    return text;
}

void QuenbryEditor::paintTranscript (juce::Graphics& g)
{
    const auto& p = theme::palette (theme::currentLook.load());
    g.setColour (p[5]);
    g.setFont ((*fonts)[5]);
    g.drawSingleLineText ("TRANSCRIPT", 552, 388);

    // Replies are numbered from 1, so 0 means that there has been none yet.
    const auto last = processor.getConversationStatus().lastReplyNumber;
    if (last == 0)
    {
        g.setFont ((*fonts)[7]);
        g.drawSingleLineText ("nothing said yet", 552, 408);
        return;
    }

    constexpr float opacities[] = { 1.0f, 0.6f, 0.4f };
    // The newest reply stands on top and older ones are fainter, with baselines at 408, 430 and
    // 452. replyIndexAt depends on this spacing of 22 px.
    for (int r = 0; r < 3; ++r)
    {
        const auto n = last - r;
        qnby::dsp::ReplyPlan plan;
        // A reply the audio thread is rewriting ends the transcript; the next repaint tries again.
        if (n < 1 || ! processor.readReply (n, plan))
            return;

        const auto a = opacities[r];
        const auto y = 408 + 22 * r;
        g.setColour (p[4].withAlpha (alphaOf (a)));
        g.setFont (fonts->withHeight (7, 12.0f));
        g.drawSingleLineText ("reply " + juce::String (n), 552, y);

        g.setFont ((*fonts)[7]);
        auto x = 630.0f;
        for (const auto& chip : qnby::ui::describeReply (plan))
        {
            const auto w = 6.8f * (float) chip.text.length() + 14.0f;
            // A chip that would cross the right edge ends the row, and those after it are left out
            // too. A text of five characters takes 6.8 * 5 + 14 = 48 px, plus 6 px before the next
            // chip.
            if (x + w > 1168.0f)
                break;
            const juce::Rectangle<float> area (x, (float) y - 14.0f, w, 19.0f);
            g.setColour (chip.colour.withAlpha (alphaOf (0.18f * a)));
            g.fillRoundedRectangle (area, 9.5f);
            g.setColour (chip.colour.withAlpha (alphaOf (a)));
            g.drawRoundedRectangle (x + 0.5f, (float) y - 13.5f, juce::jmax (w - 1.0f, 0.0f), 18.0f, 9.5f, 1.0f);
            g.setColour (p[4].withAlpha (alphaOf (a)));
            g.drawText (chip.text, area, juce::Justification::centred, false);
            x += w + 6.0f;
        }
    }
}

// Finds the reply painted under a point, or gives 0 when there is none. The rows begin 15 px above
// the baselines of paintTranscript: y = 414 is row 0, and y = 415 gives 22 / 22 = row 1.
std::int64_t QuenbryEditor::replyIndexAt (juce::Point<int> position) const
{
    if (! hoodShown || position.x < 552 || position.x > 1168)
        return 0;
    if (position.y < 393 || position.y >= 459)
        return 0;

    const auto row = (position.y - 393) / 22;
    // With fewer than three replies this can fall to 0 or below; callers accept only results above
    // 0.
    const auto n = processor.getConversationStatus().lastReplyNumber - row;
    qnby::dsp::ReplyPlan plan;
    return processor.readReply (n, plan) ? n : 0;
}

// The status line and the transcript are painted text, not components, so their tips are found by
// position. An empty key is returned for other components, for a closed hood and outside the two
// bands.
juce::String QuenbryEditor::getTipKeyAt (juce::Component& component, juce::Point<int> position) const
{
    if (&component != this || ! hoodShown || position.x < 552 || position.x > 1168)
        return {};
    if (position.y >= 68 && position.y <= 91)
        return "status";
    if (position.y >= 376 && position.y <= 461)
        return "transcript";
    return {};
}

// Presses on these open no undo step here. For undo and redo that matters most: they move through
// the steps themselves and must not add one.
bool QuenbryEditor::isUndoNeutral (const juce::Component* component) const
{
    return component == &undoButton || component == &redoButton || component == &tipsChip || component == this;
}

bool QuenbryEditor::isOnMessage (const juce::Component* component) const
{
    return component == &message || message.isParentOf (component);
}

void QuenbryEditor::handlePress (const juce::MouseEvent& event)
{
    auto* source = event.originalComponent;

    // An open message holds the window: a press on it is neither a gesture nor a menu.
    if (isOnMessage (source))
        return;

    if (event.mods.isPopupMenu())
    {
        // The press may have landed on a child inside a control, so the walk goes up through the
        // parents until it meets a control or the window.
        for (auto* c = source; c != nullptr && c != this; c = c->getParentComponent())
        {
            if (isControl (c))
            {
                if (source != &spiral)
                    processor.beginUndoGesture();
                // The control answers this press with its own menu. For the spiral that is
                // onContextMenu, so going on to showSettingsMenu would ask for a second one.
                return;
            }
        }
        showSettingsMenu (nullptr);
        return;
    }

    // The transcript has no components of its own, so a press on a painted reply arrives as a
    // press on the window.
    if (source == this)
    {
        if (const auto reply = replyIndexAt (event.getPosition()); reply > 0)
            processor.replayRequest = reply;
        return;
    }
    if (! isUndoNeutral (source))
        processor.beginUndoGesture();
}

// JUCE reports the component that took the press even when the pointer has moved away, so these
// tests look at the same component as handlePress did.
void QuenbryEditor::handleRelease (const juce::MouseEvent& event)
{
    if (! isOnMessage (event.originalComponent) && ! isUndoNeutral (event.originalComponent))
        processor.endUndoGesture();
}

void QuenbryEditor::handleMove (const juce::MouseEvent& event)
{
    if (event.originalComponent == this)
        setMouseCursor (replyIndexAt (event.getPosition()) > 0 ? juce::MouseCursor::PointingHandCursor
                                                               : juce::MouseCursor::NormalCursor);
}

void QuenbryEditor::setMenuLauncherForTesting (MenuLauncher launcher) { menuLauncher() = std::move (launcher); }

void QuenbryEditor::launchMenu (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> done)
{
    menu.setLookAndFeel (&menuLook);
    // With a parent component the menu is drawn inside the plug-in window instead of in a desktop
    // window of its own.
    options = options.withParentComponent (getTopLevelComponent());

    // A launcher set for testing gets the finished menu and the callback, so a test can give an
    // answer without a popup on the screen.
    if (menuLauncher())
        menuLauncher() (std::move (menu), std::move (options), std::move (done));
    else
        menu.showMenuAsync (options, std::move (done));
}

juce::PopupMenu QuenbryEditor::makeSettingsMenu() const
{
    const auto frozen = plainValue (processor.parameters, "freeze") > 0.5f;
    const auto look = processor.lookIndex.load();

    juce::PopupMenu looks;
    // These ids are the look's index plus ten, and handleSettingsMenuResult takes the ten off
    // again: 11 becomes look 1. A new look needs its id in both places.
    looks.addItem (10, "Ink", true, look == 0);
    looks.addItem (11, "Glass", true, look == 1);
    looks.addItem (12, "Signal", true, look == 2);

    juce::PopupMenu menu;
    menu.addSubMenu ("Look", looks);
    menu.addItem (1, processor.hoodOpen.load() ? "Close the hood" : "Open the hood");
    menu.addItem (5, "Show tips", true, tips::areTipsEnabled());
    menu.addSeparator();
    menu.addItem (2, frozen ? "Unfreeze" : "Freeze");
    menu.addItem (3, "Forget");
    menu.addSeparator();
    menu.addItem (4, "Manual");
    return menu;
}

void QuenbryEditor::showSettingsMenu (juce::Component* target)
{
    followProcessor(); // the menu's ticks and hood item must match the window it opens over
    theme::useLookOf (this);
    menuLook.refreshColours();
    // Remembered from the moment the menu opens, so the item does what its text said: "Unfreeze"
    // still sends 0 if the host changes freeze while the menu is up.
    const auto wasFrozen = plainValue (processor.parameters, "freeze") > 0.5f;
    auto options = target != nullptr ? juce::PopupMenu::Options().withTargetComponent (target)
                                     : juce::PopupMenu::Options().withMousePosition();
    launchMenu (makeSettingsMenu(), options,
                [safeThis = juce::Component::SafePointer<QuenbryEditor> (this), wasFrozen] (int result)
                {
                    if (safeThis != nullptr)
                        safeThis->handleSettingsMenuResult (result, wasFrozen);
                });
}

void QuenbryEditor::handleSettingsMenuResult (int result, bool wasFrozen)
{
    // A menu closed without a choice answers 0, which ends in the default case and changes
    // nothing.
    switch (result)
    {
        case 10:
        case 11:
        case 12: setLook (result - 10); break;
        case 1: setHoodOpen (! processor.hoodOpen.load()); break;
        case 5: tips::setTipsEnabled (! tips::areTipsEnabled()); break;
        case 2:
            if (auto* freeze = processor.parameters.getParameter ("freeze"))
                tolvane::platform::setPlainValueNotifyingHost (*freeze, wasFrozen ? 0.0f : 1.0f);
            break;
        case 3: processor.forgetRequest = true; break;
        case 4: exportManual(); break;
        default: break;
    }
}

juce::PopupMenu QuenbryEditor::makeLearnMenu (const juce::String& parameterId, const juce::String& title) const
{
    const auto pending = processor.getPendingLearnTarget();
    // A negative number means that no controller is assigned; the header then has no CC part and
    // the item to forget it is left out.
    const auto cc = processor.getControllerFor (parameterId);

    juce::PopupMenu menu;
    auto header = title.toUpperCase();
    if (cc >= 0)
        header << separator << "CC " << cc;
    menu.addSectionHeader (header);

    menu.addItem (1, pending == parameterId ? "Stop MIDI learn" : "MIDI learn (move a controller)");
    if (cc >= 0)
        menu.addItem (2, "Forget CC " + juce::String (cc));

    if (parameterId == "freeze")
    {
        menu.addSeparator();
        menu.addItem (3, pending == freezeNoteTarget ? "Stop learning the note" : "Learn a note (hold it to freeze)");
        // A note below 0 means that none is assigned. The last argument makes middle C, note 60,
        // read as C3.
        if (const auto note = processor.freezeNote.load(); note >= 0)
            menu.addItem (4, "Forget note " + juce::MidiMessage::getMidiNoteName (note, true, true, 3));
    }
    return menu;
}

void QuenbryEditor::showLearnMenu (const juce::String& parameterId, const juce::String& title)
{
    followProcessor();
    theme::useLookOf (this);
    menuLook.refreshColours();
    // Taken when the menu opens: if learning ends while the menu is up, "Stop MIDI learn" still
    // asks for a stop and does not start a new round.
    const auto pending = processor.getPendingLearnTarget();
    launchMenu (makeLearnMenu (parameterId, title), juce::PopupMenu::Options().withMousePosition(),
                [safeThis = juce::Component::SafePointer<QuenbryEditor> (this), parameterId, pending] (int result)
                {
                    if (safeThis != nullptr)
                        safeThis->handleLearnMenuResult (result, parameterId, pending);
                });
}

void QuenbryEditor::handleLearnMenuResult (int result, const juce::String& parameterId, const juce::String& pendingTarget)
{
    switch (result)
    {
        // An empty id is how a stop is requested. Choosing the item for another parameter than the
        // pending one passes that parameter's id instead.
        case 1: processor.startMidiLearn (pendingTarget == parameterId ? juce::String() : parameterId); break;
        case 2: processor.forgetControllerFor (parameterId); break;
        case 3: processor.learningFreezeNote = pendingTarget != freezeNoteTarget; break;
        case 4: processor.freezeNote = -1; break;
        default: break;
    }
}

void QuenbryEditor::exportManual()
{
    int size = 0;
    const auto* data = theme::getNamedResource ("QuenbryManual_pdf", size);
    // The size is floored at 0 before the cast, because a negative int would turn into a huge
    // size_t.
    const tolvane::platform::ManualExport manual (data, (size_t) juce::jmax (size, 0), "Quenbry Manual.pdf",
                                                  tolvane::platform::ManualExport::Copy::rewriteAlways);
    manual.run (*this, manualChooser,
                [] (const juce::File& start) { return tolvane::platform::makePdfSaveChooser ("Save the manual", start); },
                false);
}
