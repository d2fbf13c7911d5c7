/*
 * Builds and runs the plugin's editor window: widgets sit on one surface laid out in fixed design
 * coordinates, and a transform scales that surface to the window. The constructor ties widget
 * callbacks to the processor's parameters, presets, undo and morph auto. A 50 ms timer then pulls
 * the other way, reading parameters and the engine's atomic readout to update key states, the
 * limiter lamp, ghost values and the info line. Mouse presses on child widgets are also heard by
 * the editor, which brackets them as undo gestures. Menus answer later through safe pointers,
 * since the editor may be gone by then.
 */
#include "KorvalenEditor.h"

#include "plugins/korvalen/engine/morph/ChainOrder.h"
#include "plugins/korvalen/presets/SoundText.h"
#include "plugins/korvalen/processor/ParameterText.h"
#include "plugins/korvalen/engine/SoundSettings.h"

#include "shared/decks/SettingsMenu.h"
#include "shared/decks/WindowScale.h"

#include <cmath>

namespace
{
using namespace krvn;

// The key under which the window scale is both read and stored; the two must match or a chosen
// scale is not found again.
const juce::String productName = "Korvalen";
const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 ");

// The id must name a parameter in the tree, because the result is dereferenced; jassert checks
// this in debug builds only.
juce::RangedAudioParameter& parameterOf (KorvalenProcessor& processor, const char* id)
{
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
    return *parameter;
}

// The morphed sound; the module weights it also gives are not wanted here.
krvn::SoundSettings morphedSettings (const KorvalenProcessor& processor)
{
    float weights[8] {};
    return processor.getMorphedSettings (weights);
}

// Relaxed loads make each field whole in itself but give no order between fields, so two values
// read one after the other may belong to different moments of the engine.
template <typename T>
T load (const std::atomic<T>& field)
{
    return field.load (std::memory_order_relaxed);
}
} // namespace

// Wires everything before the first refresh() and before the timer starts, so no tick meets an
// empty callback or a widget without bounds.
KorvalenEditor::KorvalenEditor (KorvalenProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      theme (krvn::theme::getSharedRiso()),
      look (theme.get()),
      presetStrip (theme.get(), p.presetManager, p.stateProperties),
      inputMeter (p, 0),
      outputMeter (p, 1),
      inputLevelMeter (theme.get(), inputMeter, "IN"),
      outputLevelMeter (theme.get(), outputMeter, "OUT"),
      spectrum (theme.get(), p),
      scope (theme.get(), p),
      correlation (theme.get(), p),
      infoLine (theme.get(), p),
      heatMeter (theme.get(), p),
      accidentsSwitch (theme.get(), parameterOf (p, "accidents"), { "NEVER", "RARE", "OFTEN" }),
      lens (theme.get(), p),
      chainList (theme.get(), p),
      inputKnob (theme.get(), p.parameters, "input", "Input", true),
      outputKnob (theme.get(), p.parameters, "output", "Output", true),
      mixKnob (theme.get(), p.parameters, "mix", "Mix", false),
      mixLock (parameterOf (p, "mixMorph")),
      kaputtFader (theme.get(), parameterOf (p, "kaputt"), "Kaputt"),
      usualOrderKey (theme.get(), "usual order", false),
      allOnKey (theme.get(), "all on", false),
      allOffKey (theme.get(), "all off", false),
      limitKey (theme.get(), "limit", false),
      monoKey (theme.get(), "mono", false),
      matchKey (theme.get(), "match", false),
      saveKey (theme.get(), "save", true),
      morphSlider (theme.get(), p.parameters),
      copyKey (theme.get(), "copy", true),
      pasteKey (theme.get(), "paste", true),
      undoKey ("undo"),
      redoKey ("redo"),
      helpKey (theme.get())
{
    // Neither the editor nor the surface takes keyboard focus, so a click on the panel background
    // does not pull it from whatever holds it.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    surface.setWantsKeyboardFocus (false);
    surface.setMouseClickGrabsKeyboardFocus (false);
    setLookAndFeel (&look);
    addAndMakeVisible (surface);
    surface.painter = [this] (juce::Graphics& g) { paintSurface (g); };

    // Widgets become children of the surface, not of the editor, so its one transform scales them
    // together and their bounds stay in design units. The help key and the message are added later
    // and so lie above these.
    for (auto* widget : std::initializer_list<juce::Component*> {
             &inputLevelMeter, &spectrum, &scope, &correlation, &outputLevelMeter, &infoLine, &chainList, &inputKnob,
             &outputKnob, &usualOrderKey, &allOnKey, &allOffKey, &lens, &heatMeter, &kaputtFader, &morphSlider, &mixKnob,
             &accidentsSwitch, &presetStrip, &saveKey, &copyKey, &pasteKey, &undoKey, &redoKey, &mixLock, &limitKey,
             &monoKey, &matchKey })
        surface.addAndMakeVisible (widget);

    limitKey.onClick = [this] { toggleParameter ("outLimit"); };
    matchKey.onClick = [this] { toggleParameter ("outMatch"); };
    // Mono is an atomic flag on the processor rather than a parameter, so it is flipped here
    // directly and does not go through toggleParameter().
    monoKey.onClick = [this]
    {
        processor.mono.store (! processor.mono.load());
        refresh();
    };
    limitKey.lamp = [this] { return limiterLamp; };
    lens.onMenu = [this] { showAccidentsMenu(); };
    chainList.onModuleMenu = [this] (int module) { showModuleMenu (module); };
    presetStrip.onMenu = [this] { showPresetMenu(); };
    presetStrip.onStep = [this] (int direction) { stepPreset (direction); };

    // Makes a ghost callback for one field of the sound, picked by a member pointer. The field is
    // captured by value because the callback outlives this constructor.
    const auto morphedGhost = [this] (float krvn::SoundSettings::*field)
    {
        return [this, field]
        {
            // NaN stands for "no ghost": the knob draws only a finite ghost and falls back to its
            // own value. The negated test also takes this path if the morph itself is NaN.
            if (! (processor.getDisplayMorph() > 0.0f))
                return std::numeric_limits<float>::quiet_NaN();
            return morphedSettings (processor).*field;
        };
    };
    kaputtFader.ghostValue = morphedGhost (&krvn::SoundSettings::kaputt);
    kaputtFader.formatValue = [] (float value) { return krvn::formatParameterValue ("kaputt", value); };
    mixKnob.ghostValue = morphedGhost (&krvn::SoundSettings::mix);
    accidentsSwitch.shownIndex = [this] { return juce::roundToInt (processor.getMorphedValue ("accidents")); };

    copyKey.onClick = [this] { copySound(); };
    pasteKey.onClick = [this] { pasteSound(); };
    saveKey.onClick = [this] { showSavePresetDialog (false); };
    undoKey.onClick = [this] { undo(); };
    redoKey.onClick = [this] { redo(); };
    usualOrderKey.onClick = [this] { toggleUsualOrder(); };
    allOnKey.onClick = [this] { toggleAllModules (true); };
    allOffKey.onClick = [this] { toggleAllModules (false); };

    auto& engine = processor.engine;
    morphSlider.getEditedSlot = [this] { return processor.presetManager.getSlot(); };
    morphSlider.onSettled = [this] (int side) { processor.presetManager.switchToSlot (side); };
    // A glide opens and closes an undo gesture just as a mouse press does, so the many small
    // changes it makes lie between one begin and one end.
    morphSlider.onGlideGesture = [this] (bool begin)
    {
        if (begin)
            processor.beginUndoGesture();
        else
            processor.endUndoGesture();
    };
    morphSlider.onKeysMenu = [this] { showSlotMenu(); };
    morphSlider.onAutoMenu = [this] { showMorphAutoMenu(); };
    morphSlider.getSecondsPerBar = [&engine]
    {
        // At 4 beats and 120 bpm this gives 4 x 60 / 120 = 2 seconds. The floor of 20 bpm keeps a
        // tempo of zero from dividing by zero, so 4 beats never exceed 12 seconds.
        return (double) load (engine.readout.beatsPerBar) * 60.0 / juce::jmax ((double) load (engine.readout.bpm), 20.0);
    };
    morphSlider.getAutoPosition = [this, &engine]
    {
        // While auto runs, the engine moves the morph and the parameter does not show where it is,
        // so the readout is used instead. The clamp keeps either source within 0 to 1.
        const auto position = rawValue ("morphAuto") > 0.5f ? load (engine.readout.morph) : rawValue ("morph");
        return juce::jlimit (0.0f, 1.0f, position);
    };
    morphSlider.getAutoState = [this] { return processor.getMorphAutoState(); };
    morphSlider.onAutoHoldSide = [this] (int side) { processor.pinMorphAuto (side); };
    morphSlider.onAutoStart = [this] { processor.startMorphAutoFreeRun(); };
    morphSlider.onAutoChanging = [this] { processor.stopMorphAutoFreeRun(); };
    morphSlider.getAutoHoldSide = [&engine] { return load (engine.autoHoldEnd); };
    morphSlider.onAutoRelease = [this] { processor.releaseMorphAuto(); };

    // The second argument includes nested children, so mouseDown() and mouseUp() below also hear
    // presses on the widgets.
    addMouseListener (this, true);

    surface.addAndMakeVisible (helpKey);
    helpKey.onClick = [this] { showSettingsMenu(); };
    // Added without being made visible, so it stays hidden until there is something to say.
    surface.addChildComponent (message);

    // The surface needs its design size before the children are placed, and both must be done
    // before the scale is applied to the window.
    surface.setSize (designWidth, designHeight);
    layoutChildren();

    // False keeps the scale that was just read from being written straight back.
    setWindowScale (windowScale::read (productName), false);
    refresh();
    // Twenty ticks a second. The lamp's fade and the release count in timerCallback() are measured
    // in ticks, so another interval changes their length too.
    startTimer (50);
}

// Closing the window ends what was started from it: an auto hold is released and mono is switched
// off, so neither stays on with no editor to show it.
KorvalenEditor::~KorvalenEditor()
{
    stopTimer();
    processor.releaseMorphAuto();
    processor.mono.exchange (false);
    // The look is a member and is destroyed before the Component base, so it must be detached
    // first.
    setLookAndFeel (nullptr);
}

// Positions are in design units and have to agree with the rules and captions drawn in
// paintSurface(). The meter row, for example, runs from y 60 to 228, inside the band painted from
// 56 to 232.
void KorvalenEditor::layoutChildren()
{
    presetStrip.setBounds (592, 12, 280, 28);
    saveKey.setBounds (876, 12, 60, 28);
    copyKey.setBounds (948, 12, 60, 28);
    pasteKey.setBounds (1012, 12, 60, 28);
    undoKey.setBounds (1084, 12, 28, 28);
    redoKey.setBounds (1116, 12, 28, 28);
    helpKey.setBounds (1156, 12, 28, 28);
    inputLevelMeter.setBounds (22, 60, 60, 168);
    spectrum.setBounds (95, 60, 446, 168);
    scope.setBounds (552, 62, 164, 164);
    correlation.setBounds (726, 60, 91, 168);
    outputLevelMeter.setBounds (830, 60, 60, 168);
    infoLine.setBounds (95, 236, 722, 28);
    chainList.setBounds (82, 270, 748, 314);
    inputKnob.setBounds (16, 454, 72, 87);
    outputKnob.setBounds (824, 454, 72, 87);
    usualOrderKey.setBounds (18, 354, 68, 24);
    allOnKey.setBounds (18, 382, 68, 24);
    allOffKey.setBounds (18, 410, 68, 24);
    limitKey.setBounds (826, 354, 68, 24);
    monoKey.setBounds (826, 382, 68, 24);
    matchKey.setBounds (826, 410, 68, 24);
    lens.setBounds (909, 57, 94, 98);
    heatMeter.setBounds (1012, 60, 172, 88);
    kaputtFader.setBounds (912, 177, 112, 293);
    morphSlider.setBounds (1018, 177, 160, 293);
    mixKnob.setBounds (912, 492, 80, 87);
    // Derived from the knob's bounds, so it must follow them. The knob ends at 992 by 579, which
    // puts the lock at 973, 561 in its lower right corner.
    mixLock.setBounds (mixKnob.getRight() - 19, mixKnob.getBottom() - 18, 16, 16);
    accidentsSwitch.setBounds (1012, 524, 172, 28);
}

void KorvalenEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (krvn::theme::mist));
}

// The surface keeps its design size at every scale; only the transform changes. Child bounds
// therefore need no new layout when the window is resized.
void KorvalenEditor::resized()
{
    surface.setBounds (0, 0, designWidth, designHeight);
    surface.setTransform (juce::AffineTransform::scale (scale));
}

// The scale is set before it is applied, because a change of size runs resized(), which reads it.
// What gets stored is the clamped value, not the one asked for.
void KorvalenEditor::setWindowScale (float newScale, bool store)
{
    scale = windowScale::clamp (newScale);

    if (store)
        windowScale::store (productName, scale);

    windowScale::apply (*this, { designWidth, designHeight }, scale);
}

void KorvalenEditor::showSettingsMenu()
{
    // The menu answers after this function has returned, and the editor may have been closed
    // meanwhile; the safe pointer is null in that case.
    launchMenu (settingsMenu::make (scale), juce::PopupMenu::Options().withTargetComponent (&helpKey).withParentComponent (&surface),
                [safe = juce::Component::SafePointer<KorvalenEditor> (this)] (int id)
                {
                    if (safe != nullptr)
                        safe->handleSettingsMenuResult (id);
                });
}

void KorvalenEditor::handleSettingsMenuResult (int id)
{
    settingsMenu::dispatch (id, [this] { exportManual(); }, [this] (float chosen) { setWindowScale (chosen, true); });
}

// A popup click opens the accidents menu only on the bare background. On a widget it is left to
// that widget, and it never begins an undo gesture.
void KorvalenEditor::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        if (e.eventComponent == &surface || e.eventComponent == this)
            showAccidentsMenu();
        return;
    }

    // The undo and redo keys are left out, since their own click must not be recorded as a new
    // step.
    if (e.eventComponent != &undoKey && e.eventComponent != &redoKey)
        processor.beginUndoGesture();
}

// A button's onClick runs in its own mouseUp, before listeners hear the event, so what a click
// changes still falls inside the gesture closed here.
void KorvalenEditor::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent != &undoKey && e.eventComponent != &redoKey)
        processor.endUndoGesture();
}

void KorvalenEditor::undo()
{
    processor.undo();
    refresh();
}

void KorvalenEditor::redo()
{
    processor.redo();
    refresh();
}

// Despite its name this is the value in the parameter's own range, not the 0 to 1 form, read from
// the atomic the tree keeps. An unknown id reads as 0, which for a switch means off.
float KorvalenEditor::rawValue (const char* id) const
{
    if (auto* value = processor.parameters.getRawParameterValue (id))
        return value->load();

    return 0.0f;
}

// Goes through the parameter object instead of the tree's atomic; an unknown id gives 0 here as
// well.
float KorvalenEditor::plainValue (const char* id) const
{
    if (auto* parameter = processor.parameters.getParameter (id))
        return krvn::presets::getPlainValue (*parameter);

    return 0.0f;
}

// Works on the normalised value, so it suits two-state parameters only: above 0.5 becomes 0,
// anything else becomes 1. The change gesture tells the host where the edit begins and ends, which
// it needs to record automation.
void KorvalenEditor::toggleParameter (const char* id)
{
    if (auto* parameter = processor.parameters.getParameter (id))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
        parameter->endChangeGesture();
    }

    refresh();
}

void KorvalenEditor::copySound()
{
    juce::SystemClipboard::copyTextToClipboard (processor.presetManager.getCurrentSoundText());
}

void KorvalenEditor::pasteSound()
{
    processor.presetManager.loadSoundText (juce::SystemClipboard::getTextFromClipboard(), "pasted sound");
}

void KorvalenEditor::stepPreset (int direction)
{
    // The question before a morph preset replaces both sounds is about the preset the step comes
    // to, past any that cannot be loaded.
    runPresetAction (processor.presetManager.isNeighbourMorph (direction), [this, direction] {
        if (! processor.presetManager.loadNeighbourPreset (direction))
            showMessage ("This preset could not be loaded.");
    });
}

juce::String KorvalenEditor::moduleName (int module) const
{
    // getRow() is not const, hence the cast; nothing is changed through it. The index must be a
    // valid row, so callers check values from the readout first.
    return const_cast<krvn::ui::ChainList&> (chainList).getRow (module).getDisplayName();
}

// Brings the widgets in line with state that can change without them, through the host, the engine
// or undo. Nearly every step compares before it sets or repaints, which keeps an idle editor
// cheap.
void KorvalenEditor::timerCallback()
{
    refreshChainButtons();
    processor.clearUndoIfRequested();

    // Enabled should be the opposite of empty, so the two being equal means that the key is out of
    // date.
    if (undoKey.isEnabled() == processor.undoStack.empty())
        undoKey.setEnabled (! processor.undoStack.empty());
    if (redoKey.isEnabled() == processor.redoStack.empty())
        redoKey.setEnabled (! processor.redoStack.empty());

    chainList.refresh();

    // Sent without notification, because a notified change would run onClick and toggle the
    // parameter back.
    const auto setToggle = [] (juce::Button& key, bool on)
    {
        if (key.getToggleState() != on)
            key.setToggleState (on, juce::dontSendNotification);
    };
    setToggle (limitKey, rawValue ("outLimit") > 0.5f);
    setToggle (monoKey, processor.mono.load());
    setToggle (matchKey, rawValue ("outMatch") > 0.5f);

    auto& engine = processor.engine;
    // Reading also resets the value to zero, so this must stay its only consumer; a second reader
    // would take reductions away from the lamp.
    const auto reduction = engine.readout.limiterReductionDb.exchange (0.0f, std::memory_order_relaxed);
    // More than 0.05 dB of reduction lights the lamp fully. It then loses 0.2 a tick and is dark
    // after about five ticks, a quarter of a second.
    limiterLamp = reduction > 0.05f ? 1.0f : juce::jmax (limiterLamp - 0.2f, 0.0f);
    if (limiterLamp != shownLimiterLamp)
    {
        shownLimiterLamp = limiterLamp;
        limitKey.repaint();
    }

    // A negative hold end means that nothing is held. Otherwise the hold lasts while the pointer
    // is over the editor or a button is down, and is released after 20 ticks without either, about
    // one second.
    if (load (engine.autoHoldEnd) < 0 || isMouseOver (true) || isMouseButtonDown (true))
    {
        autoHoldTicks = 0;
    }
    else if (++autoHoldTicks >= 20)
    {
        processor.releaseMorphAuto();
        autoHoldTicks = 0;
        morphSlider.repaint();
    }

    // When the morph comes to rest at an end, the sound at that end becomes the edited one:
    // 0.99995 picks slot 1, 0.00005 picks slot 0, and 0.9998 changes nothing. Auto, a drag, a
    // glide or any pressed mouse button puts this off, so the slot does not change in the middle
    // of a gesture.
    const auto morph = rawValue ("morph");
    if ((morph < 0.0001f || morph > 0.9999f) && processor.getDisplayMorph() > 0.0f && ! (rawValue ("morphAuto") > 0.5f)
        && ! morphSlider.isDraggingFader() && ! morphSlider.isGliding()
        && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        processor.presetManager.switchToSlot (morph >= 0.5f ? 1 : 0);

    if (const auto slot = processor.presetManager.getSlot(); slot != shownSlot)
    {
        shownSlot = slot;
        morphSlider.repaint();
    }

    // These three draw morphed values, which can move without their own parameter changing, so
    // nothing else would prompt them to repaint.
    if (const auto displayMorph = processor.getDisplayMorph(); ! (displayMorph == shownDisplayMorph))
    {
        shownDisplayMorph = displayMorph;
        kaputtFader.repaint();
        mixKnob.repaint();
        accidentsSwitch.repaint();
    }

    auto text = getEventText();
    const auto active = text.isNotEmpty();
    if (! active)
        text = getStatusText();
    infoLine.setStatus (text, active);
}

// Joins whatever is happening right now into one line, such as "shake", then a swap, then "tape
// drags", and returns an empty string when nothing is. Callers use that emptiness to tell events
// from status.
juce::String KorvalenEditor::getEventText() const
{
    const auto& readout = processor.engine.readout;
    juce::StringArray parts;
    const auto accident = load (readout.accidentIntensity) > 0.05f;

    if (accident)
    {
        // An index outside 0 to 7 names no module; the accident is then described by its tape
        // event alone.
        if (const auto module = load (readout.accidentModule); module >= 0 && module <= 7)
            parts.add (moduleName (module) + " took it");

        static const char* const tapeEvents[] = { "tape drags", "tape jolts", "tape warbles" };
        // The clamp keeps an unexpected kind from reading past the three texts.
        parts.add (tapeEvents[juce::jlimit (0, 2, load (readout.tapeAccidentKind))]);
    }

    // The value is the first of two neighbouring places, so it stops at 6, which pairs the places
    // with index 6 and 7. The order turns places into modules.
    if (const auto swap = load (readout.swapPosition); swap >= 0 && swap <= 6)
    {
        const auto order = krvn::decodeOrder (processor.getMorphedOrder());
        parts.add (moduleName (order.modules[(size_t) swap]) + juce::String::fromUTF8 (" \xe2\x86\x94 ")
                   + moduleName (order.modules[(size_t) swap + 1]));
    }

    // A knock inverts the module's switch, so one that is switched on is reported as off, and one
    // that is off as on.
    for (int m = 0; m < 8; ++m)
        if (load (readout.knockedOut[(size_t) m]))
            parts.add (moduleName (m) + (plainValue (krvn::getModuleOnParameterId (m)) > 0.5f ? " off" : " on"));

    if (parts.isEmpty())
        return {};

    // Only an audible accident that the engine marks as scheduled is called one; a swap or a knock
    // by itself reads as a shake.
    const auto prefix = accident && load (readout.scheduledAccident) ? "accident" : "shake";
    return prefix + separator + parts.joinIntoString (separator);
}

// Builds the resting line from left to right, adding a part only when it has something to tell.
// Current events take its place altogether.
juce::String KorvalenEditor::getStatusText() const
{
    if (auto events = getEventText(); events.isNotEmpty())
        return events;

    const auto& readout = processor.engine.readout;
    int lit = 0;

    for (int m = 0; m < 8; ++m)
    {
        // A knock turns the weight round before it is counted: 0.3 becomes 0.7 and counts as lit.
        // Exactly 0.5 does not.
        auto weight = processor.getMorphedModuleWeight (m);
        if (load (readout.knockedOut[(size_t) m]))
            weight = 1.0f - weight;
        lit += weight > 0.5f ? 1 : 0;
    }

    auto text = juce::String (lit) + " of 8 lit" + separator + juce::String::fromUTF8 ("in \xe2\x86\x92 out");

    if (const auto soloed = processor.solo.load(); soloed >= 0)
        text << separator << "solo: " << moduleName (soloed);
    else
        text << separator << "drag a plate to re-patch";

    // The threshold hides amounts that would round to 0 %.
    if (const auto kaputt = morphedSettings (processor).kaputt; kaputt > 0.005f)
        text << separator << "kaputt " << juce::roundToInt (kaputt * 100.0f) << " %";

    if (rawValue ("morphAuto") > 0.5f)
    {
        const auto& engine = processor.engine;
        // Auto waits when it is held at an end, or when the host reports a position but is stopped
        // and no free run was started. Without a host position, a stopped transport does not count
        // as waiting.
        const auto waits = load (engine.autoHoldEnd) >= 0
                           || (load (readout.ppqValid) && ! load (readout.isPlaying) && ! load (engine.autoFreeRun));
        text << separator << (waits ? "morph auto waits" : "morph auto");

        // Exactly zero means no offset, the same test that ticks the last entry of the auto menu.
        if (const auto origin = load (engine.autoOrigin); ! (origin == 0.0))
            text << " (A at " << formatBarPosition (origin) << ")";
    }
    else if (const auto morph = rawValue ("morph"); morph > 0.005f && morph < 0.995f && processor.getDisplayMorph() > 0.0f)
    {
        text << separator << "morph " << juce::roundToInt (morph * 100.0f) << " %";
    }

    if (rawValue ("outMatch") > 0.5f)
    {
        const auto gain = load (readout.matchGainDb);
        // Gains within 0.05 dB get no sign. The sign is written by hand before the absolute value:
        // -3.24 shows a true minus sign and 3.2, while 0.04 shows plain 0.0.
        text << separator << "match " << (gain > 0.05f ? "+" : gain < -0.05f ? juce::String::fromUTF8 ("\xe2\x88\x92") : "")
             << juce::String (std::abs (gain), 1) << " dB";
    }

    if (processor.mono.load())
        text << separator << "mono";

    return text;
}

// Each sound has its own memory for each chain key, so what was remembered for one is not restored
// into the other. The reference points into the editor's own array, and writing to it changes that
// memory.
KorvalenEditor::ChainReset& KorvalenEditor::editedReset (int kind)
{
    return chainResets[(size_t) (processor.presetManager.getSlot() & 1)][(size_t) kind];
}

bool KorvalenEditor::allModulesAre (bool on) const
{
    for (int m = 0; m < 8; ++m)
        if ((plainValue (krvn::getModuleOnParameterId (m)) > 0.5f) != on)
            return false;

    return true;
}

// The first press remembers the order and sets the usual one; the second brings it back. From
// order 5, say, it stores 5 and sets the usual index, then restores 5 and forgets it. With the
// usual order already set and nothing remembered, a press does nothing.
void KorvalenEditor::toggleUsualOrder()
{
    const auto current = juce::roundToInt (plainValue ("order"));
    const auto usual = krvn::getDefaultOrderIndex();
    auto& memory = editedReset (orderReset);

    if (memory.valid && current == usual)
    {
        memory.valid = false;
        processor.setParameterValue ("order", (float) memory.order);
    }
    else if (memory.valid || current != usual)
    {
        memory.valid = true;
        memory.order = current;
        processor.setParameterValue ("order", (float) usual);
    }

    refreshChainButtons();
}

// Follows the same two-press pattern as toggleUsualOrder(), with eight switches in place of one
// index. If all modules already stand as asked and nothing is remembered, there is nothing to do.
void KorvalenEditor::toggleAllModules (bool on)
{
    auto& memory = editedReset (on ? allOnReset : allOffReset);

    if (memory.valid && allModulesAre (on))
    {
        memory.valid = false;
        for (int m = 0; m < 8; ++m)
            processor.setParameterValue (krvn::getModuleOnParameterId (m), memory.on[(size_t) m] ? 1.0f : 0.0f);
    }
    else if (! allModulesAre (on))
    {
        // All eight states are taken before the first is overwritten, otherwise there would be
        // nothing to go back to.
        for (int m = 0; m < 8; ++m)
            memory.on[(size_t) m] = plainValue (krvn::getModuleOnParameterId (m)) > 0.5f;
        memory.valid = true;
        for (int m = 0; m < 8; ++m)
            processor.setParameterValue (krvn::getModuleOnParameterId (m), on ? 1.0f : 0.0f);
    }

    refreshChainButtons();
}

// Drops a memory as soon as the chain no longer stands as its key left it, whoever changed it. The
// modules cannot be all on and all off at once, so for one sound at most one of those two memories
// survives.
void KorvalenEditor::refreshChainButtons()
{
    auto& order = editedReset (orderReset);
    auto& allOn = editedReset (allOnReset);
    auto& allOff = editedReset (allOffReset);

    if (order.valid && juce::roundToInt (plainValue ("order")) != krvn::getDefaultOrderIndex())
        order.valid = false;
    if (allOn.valid && ! allModulesAre (true))
        allOn.valid = false;
    if (allOff.valid && ! allModulesAre (false))
        allOff.valid = false;

    // Text and lit state both follow from the memory, so a key reads "as before" exactly while a
    // press would restore something.
    const auto show = [] (krvn::ui::SmallButton& key, const ChainReset& memory, const char* ownText)
    {
        const juce::String text = memory.valid ? "as before" : ownText;
        if (key.getButtonText() != text)
            key.setButtonText (text);
        if (key.getToggleState() != memory.valid)
            key.setToggleState (memory.valid, juce::dontSendNotification);
    };
    show (usualOrderKey, order, "usual order");
    show (allOnKey, allOn, "all on");
    show (allOffKey, allOff, "all off");
}

// The floor of 1 protects the callers that divide by this, for instance while the readout still
// holds zero.
double KorvalenEditor::getQuarterNotesPerBar() const
{
    return juce::jmax (1.0, (double) load (processor.engine.readout.beatsPerBar));
}

// Uses the host's position if it is valid, else the engine's own beat count, and prefers the bar
// start the host reports to one worked out from zero, since bars need not line up with zero after
// a change of metre.
double KorvalenEditor::getNearestBarStart() const
{
    const auto& readout = processor.engine.readout;
    const auto qpb = getQuarterNotesPerBar();
    const auto position = load (readout.ppqValid) ? load (readout.ppqPosition) : load (readout.beatPosition);

    if (load (readout.barStartValid))
    {
        const auto start = load (readout.ppqPositionOfLastBarStart);
        // The reported start counts only if the position lies inside its bar, with a little room
        // for rounding. With 4 quarters and a start at 8, position 9.5 gives 8, 10 and 10.5 give
        // 12, and 13 falls through to the rounding below.
        if (position >= start - 0.000001 && qpb + 0.000001 > position - start)
            return position - start < qpb * 0.5 ? start : start + qpb;
    }

    return std::round (position / qpb) * qpb;
}

// Counts bars and beats from 1. With 4 quarters to the bar, 9 reads "bar 3, beat 2", 9.5 reads
// "bar 3, beat 2.50" and 8 just "bar 3". Flooring keeps earlier positions in order: -1 is "bar 0,
// beat 4".
juce::String KorvalenEditor::formatBarPosition (double position) const
{
    const auto qpb = getQuarterNotesPerBar();
    // The small addition lets a position a hair below a bar line, such as 7.9999999, count as the
    // new bar instead of the end of the old one.
    const auto bars = std::floor (position / qpb + 0.000001);
    auto text = "bar " + juce::String ((juce::int64) bars + 1);

    if (const auto rest = position - bars * qpb; rest > 0.001)
    {
        const auto whole = std::abs (rest - std::round (rest)) <= 0.001;
        text << ", beat " << (whole ? juce::String ((juce::int64) std::round (rest) + 1) : juce::String (rest + 1.0, 2));
    }

    return text;
}

// The engine keeps only the start of sound A. To have B start at the position, A is placed one
// full glide earlier: with a 4 second glide, 2 seconds per bar and 4 quarters, that is 8 quarters,
// so B at 16 puts A at 8.
void KorvalenEditor::placeAutoOrigin (int which, double position)
{
    auto origin = position;

    if (which == 1)
    {
        const auto secondsPerBar = morphSlider.getSecondsPerBar ? morphSlider.getSecondsPerBar() : 2.0;
        const auto glide = morphSlider.fullGlideSeconds();
        origin = position - glide / juce::jmax (secondsPerBar, 0.001) * getQuarterNotesPerBar();
    }

    processor.setAutoOrigin (origin);
    refresh();
}

// The positions in the labels come from the same bar start and bar length that are later handed to
// the result handler, so an entry for "here" does what it said. The item numbers must match the
// cases there.
juce::PopupMenu KorvalenEditor::makeMorphAutoMenu (double here, double qpb) const
{
    const auto origin = load (processor.engine.autoOrigin);
    const auto at = [this] (double position) { return " (" + formatBarPosition (position) + ")"; };

    juce::PopupMenu menu;
    menu.addSectionHeader ("Auto: sound A at " + formatBarPosition (origin));
    menu.addItem (1, "Sound A starts here" + at (here));
    menu.addItem (2, "Sound B starts here" + at (here));
    menu.addSeparator();
    menu.addItem (3, "One bar later" + at (origin + qpb));
    menu.addItem (4, "One bar earlier" + at (origin - qpb));
    menu.addItem (5, "One beat later" + at (origin + 1.0));
    menu.addItem (6, "One beat earlier" + at (origin - 1.0));
    menu.addSeparator();
    menu.addItem (7, "Sound A at bar 1 (no offset)", true, origin == 0.0);
    return menu;
}

void KorvalenEditor::showMorphAutoMenu()
{
    // Taken once as the menu opens, because the transport may run on while it is showing.
    const auto here = getNearestBarStart();
    const auto qpb = getQuarterNotesPerBar();

    // The auto key is drawn by the slider just below its sync switch.
    const auto& sync = morphSlider.syncSwitch;
    // The bounds are relative to the slider, so the area is moved down past the switch and then
    // converted to screen coordinates from the slider.
    const auto key = sync.getBounds().translated (0, sync.getHeight() + 4);
    const auto target = morphSlider.localAreaToGlobal (key);

    launchMenu (makeMorphAutoMenu (here, qpb), juce::PopupMenu::Options().withParentComponent (&surface).withTargetScreenArea (target),
                [safe = juce::Component::SafePointer<KorvalenEditor> (this), here, qpb] (int id)
                {
                    if (safe != nullptr)
                        safe->handleMorphAutoMenuResult (id, here, qpb);
                });
}

void KorvalenEditor::handleMorphAutoMenuResult (int id, double here, double qpb)
{
    // A menu closed without a choice returns 0 and must leave the origin alone. The check also
    // means that only 7 can reach the default case.
    if (id < 1 || id > 7)
        return;

    {
        // Lives just inside these braces, so the step is finished before refresh() runs.
        const UndoStep step (&processor);
        // Read again at the moment of choice, so a shift of a bar or beat starts from the origin
        // as it is now.
        const auto origin = load (processor.engine.autoOrigin);

        switch (id)
        {
            case 1: placeAutoOrigin (0, here); break;
            case 2: placeAutoOrigin (1, here); break;
            case 3: processor.setAutoOrigin (origin + qpb); break;
            case 4: processor.setAutoOrigin (origin - qpb); break;
            case 5: processor.setAutoOrigin (origin + 1.0); break;
            case 6: processor.setAutoOrigin (origin - 1.0); break;
            default: processor.setAutoOrigin (0.0); break;
        }
    }

    refresh();
}

// Paints only what does not move, in the surface's design units and beneath the child widgets.
// Fixed captions and rules have to be moved by hand along with layoutChildren().
void KorvalenEditor::paintSurface (juce::Graphics& g)
{
    using namespace krvn::theme;

    g.fillAll (colour (mist));
    g.setColour (colour (fog));
    g.fillRect (0, 56, 904, 176);
    g.setColour (colour (stone));
    g.fillRect (0, 56, 904, 1);
    g.fillRect (0, 232, 904, 1);
    g.fillRect (904, 56, 1, 544);
    g.fillRect (912, 484, 272, 1);

    g.setColour (colour (ink));
    g.setFont (font (theme->book, 26.0f, 0.005f));
    g.drawText ("Kor & Valen", juce::Rectangle<float> (20, 9, 152, 32), juce::Justification::centredLeft, false);

    g.setColour (colour (inkSoft));
    g.setFont (font (theme->medium, 9.5f, 0.12f));
    g.drawText (juce::String::fromUTF8 ("TOLVANE \xc2\xb7 HALDRIC \xc2\xb7 v") + "1.0", juce::Rectangle<float> (176, 23, 410, 12),
                juce::Justification::centredLeft, false);

    g.setColour (colour (ink));
    g.setFont (font (theme->semi, 13.0f, 0.15f));
    drawTrackedText (g, "IN", { 16, 286, 64, 14 }, juce::Justification::centred);
    drawTrackedText (g, "OUT", { 832, 286, 64, 14 }, juce::Justification::centred);

    g.setColour (colour (inkSoft));
    g.setFont (font (theme->semi, 10.5f, 0.1f));
    // Placed from the key below it, so the caption follows if the keys are moved up or down: with
    // the key at 354 it sits at 336.
    drawTrackedText (g, "CHAIN", { 16.0f, (float) usualOrderKey.getY() - 18.0f, 72.0f, 12.0f }, juce::Justification::centred);
    drawTrackedText (g, "MASTER", { 824.0f, (float) limitKey.getY() - 18.0f, 72.0f, 12.0f }, juce::Justification::centred);

    g.setFont (font (theme->book, 11.5f, 0.02f));
    g.drawText (juce::String::fromUTF8 ("tap for one shake \xe2\x80\x94 hold to keep shaking"),
                juce::Rectangle<float> (912, 154, 272, 14), juce::Justification::centred, false);

    g.setColour (colour (ink));
    g.setFont (font (theme->semi, 10.5f, 0.1f));
    const auto accidents = accidentsSwitch.getBounds().toFloat();
    g.drawText ("ACCIDENTS", juce::Rectangle<float> (accidents.getX(), accidents.getY() - 20.0f, accidents.getWidth(), 12.0f),
                juce::Justification::centredLeft, false);
}
