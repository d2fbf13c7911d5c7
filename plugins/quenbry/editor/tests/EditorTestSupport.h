#pragma once

#include "plugins/quenbry/editor/QuenbryEditor.h"
#include "plugins/quenbry/processor/QuenbryProcessor.h"
#include "shared/platform/ManualExport.h"
#include "shared/testing/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace qnby::testing
{
using tolvane::testing::mouseAt;
using tolvane::testing::pump;
using tolvane::testing::snapshotOf;

// The look's ink and a control's track, as drawn in the first look.
inline const auto ink = juce::Colour (0xFF2B2622);
inline const auto track = juce::Colour (0xFFD8CFC0);

// The buttons of a click.
inline const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
inline const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

// A text of ours written as UTF-8 in the source.
inline juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// The items of a menu in order, submenus flattened after their parent item.
struct MenuLine
{
    int id = 0;
    juce::String text;
    bool header = false, separator = false, ticked = false, hasSubMenu = false;
};

inline std::vector<MenuLine> linesOf (const juce::PopupMenu& menu, bool recurse = false)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu, recurse); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back ({ item.itemID, item.text, item.isSectionHeader, item.isSeparator, item.isTicked,
                           item.subMenu != nullptr });
    }
    return lines;
}

// Menus the editor would show, caught instead of opened.
struct CaughtMenus
{
    struct Caught
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void (int)> done;
    };
    std::vector<Caught> menus;

    CaughtMenus()
    {
        QuenbryEditor::setMenuLauncherForTesting ([this] (juce::PopupMenu menu, juce::PopupMenu::Options options,
                                                          std::function<void (int)> done)
                                                  { menus.push_back ({ std::move (menu), std::move (options), std::move (done) }); });
    }
    ~CaughtMenus() { QuenbryEditor::setMenuLauncherForTesting ({}); }
};

// File choosers launched while it lives, caught instead of shown: the last one's flags and completion.
struct CaughtChooser
{
    int flags = 0;
    std::function<void (const juce::File&)> completion;

    CaughtChooser()
    {
        tolvane::platform::setChooserLauncherForTesting ([this] (juce::FileChooser&, int f, std::function<void (const juce::File&)> done)
                                                         {
                                                             flags = f;
                                                             completion = std::move (done);
                                                         });
    }
    ~CaughtChooser() { tolvane::platform::setChooserLauncherForTesting ({}); }
};

// Counts the change gestures a parameter reports to the host.
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float value) override
    {
        values.push_back (value);
        sequence.add ("value");
    }
    void parameterGestureChanged (int, bool starting) override
    {
        (starting ? begun : ended)++;
        sequence.add (starting ? "begin" : "end");
    }

    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0;
    std::vector<float> values;
    // Every report in the order the host sees them: "begin", "value", "end".
    juce::StringArray sequence;
};

struct EditorFixture : tolvane::testing::GuiFirst, ::testing::Test
{
    QuenbryProcessor processor;
    juce::AudioProcessorValueTreeState& state = processor.parameters;

    juce::RangedAudioParameter& parameter (const juce::String& id) { return *state.getParameter (id); }
    float plain (const juce::String& id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }
    void setPlain (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }
};

// A host state as another instance would store it, with the hood and the look given.
inline juce::MemoryBlock hostStateWith (bool hoodOpen, int look, const juce::String& presetName = "Conversation")
{
    QuenbryProcessor other;
    other.hoodOpen = hoodOpen;
    other.lookIndex = look;
    other.setCurrentPresetName (presetName);
    juce::MemoryBlock block;
    other.getStateInformation (block);
    return block;
}

inline void loadHostState (QuenbryProcessor& processor, const juce::MemoryBlock& state)
{
    processor.setStateInformation (state.getData(), (int) state.getSize());
}

// The colour a snapshot shows at a point.
inline juce::Colour pixelAt (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y); }

// True when the colours differ by at most `tolerance` in every channel.
inline bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Writes a PNG of what a component draws when QUENBRY_SNAPSHOT_DIR names a folder, for a person to look at.
inline void writeSnapshotForReview (juce::Component& component, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("QUENBRY_SNAPSHOT_DIR", {});
    if (folder.isEmpty())
        return;
    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (snapshotOf (component), out);
}
} // namespace qnby::testing

namespace qnby::testing
{
// Real mouse input through the window's peer, so the window sees the press on its way down the
// hierarchy as a host's mouse would deliver it. The window must be on the desktop.
struct PeerMouse
{
    juce::Component& window;

    juce::ComponentPeer& peer() const { return *window.getPeer(); }

    void send (juce::Point<int> position, juce::ModifierKeys mods) const
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis());
    }
    void press (juce::Point<int> position, bool rightButton = false) const
    {
        send (position, juce::ModifierKeys (rightButton ? juce::ModifierKeys::rightButtonModifier
                                                        : juce::ModifierKeys::leftButtonModifier));
    }
    void drag (juce::Point<int> position) const { send (position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)); }
    void release (juce::Point<int> position) const { send (position, {}); }
    void click (juce::Point<int> position, bool rightButton = false) const
    {
        press (position, rightButton);
        release (position);
        // Keeps the next click from counting as a double-click.
        juce::Thread::sleep (juce::MouseEvent::getDoubleClickTimeout() + 20);
    }
};

// A window of its own on the desktop for an editor under test.
inline void putOnDesktop (juce::Component& editor)
{
    editor.setTopLeftPosition (0, 0);
    editor.addToDesktop (0);
    editor.setVisible (true);
    pump (50);
}

// A reply in the log as the audio thread would leave it.
inline void logReply (QuenbryProcessor& processor, std::int64_t number, const qnby::dsp::ReplyPlan& plan)
{
    processor.replyLog[(size_t) (number % 8)].write (number, plan);
    processor.lastReplyNumber = juce::jmax (processor.lastReplyNumber.load(), number);
}
} // namespace qnby::testing
