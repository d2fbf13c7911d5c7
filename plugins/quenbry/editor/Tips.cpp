/*
 * Holds the explanation texts of the controls, finds the manual page that belongs to each, and
 * remembers whether tips are shown. A control carries just a key as a component property;
 * formatTip looks the key up in the table and adds the manual topic, with a page number when the
 * embedded page list has one. The on/off choice lives in a flag for the process, filled from the
 * settings file on first use and written back on each change.
 */
#include "plugins/quenbry/editor/Tips.h"

#include "plugins/quenbry/editor/Theme.h"
#include "shared/decks/SettingsFile.h"

#include <atomic>
#include <vector>

namespace qnby::tips
{
namespace
{
// Names the settings file wherever it is opened here and in makeSettingsOptions, so they all have
// to use this constant to reach the same file.
constexpr auto productName = "Quenbry";
// The name under which the choice is saved. Changing it would make existing settings files look as
// if nothing had been chosen, and tips would come back on.
constexpr auto tipsKey = "tips";

// -1 until the settings file was read, then 0 or 1.
std::atomic<int> tipsFlag { -1 };
// While set, these pages replace the embedded ones. The pointer is not owned, so the map has to
// live until it is replaced or set back to null.
const ManualPages* testPages = nullptr;
} // namespace

// Each entry is a key, a title, a text and a manual topic, in that order. Keys must match what
// attachTip stores: RoundButton passes its icon name, TipsChip passes "tips". A row's name uses
// "row.shuffle" while the bare "shuffle" belongs to its WEIGHT, so the two must not be mixed up.
// The topic has to match a name in the page list letter for letter, or the tip appears without a
// page number.
const std::vector<TipEntry>& getTipTable()
{
    // Built on the first call and kept until the module unloads, so references to the table and
    // its entries stay valid.
    static const std::vector<TipEntry> table {
        { "spiral",
          "The spiral",
          "Your memory: what you played in the last seconds. The newest sound is at the top, older sound winds inwards. Click: answer now. Hold: freeze while held. Right-click: menu.",
          "The spiral in detail" },
        { "status",
          "Status line",
          "What is happening right now: how much is in the memory, whether it listens, waits or answers, and how long your last phrase was.",
          "The window at a glance" },
        { "tips",
          "Tips",
          "Switches these explanations on and off, for every Quenbry at once. Right-click on a control: MIDI learn.",
          "The window at a glance" },
        { "settings",
          "Settings",
          "Look, open or close the hood, tips, freeze, forget and the manual. The same menu opens with a right-click anywhere that is not a control.",
          "The window at a glance" },
        { "help",
          "Manual",
          "Opens the manual of Quenbry as a PDF.",
          "The window at a glance" },
        { "undo",
          "Undo",
          "Takes back your last change in the hood. Up to a hundred steps.",
          "Presets, chance and undo" },
        { "redo",
          "Redo",
          "Brings back what you just undid.",
          "Presets, chance and undo" },
        { "seed",
          "SEED",
          "The number behind the dice. The same number and the same playing give the same answers. Every number is another version of your track.",
          "Like the result? Keep it." },
        { "randomSeed",
          "fixed / random",
          "fixed: the dice follow SEED and fall the same way every time. random: new dice on every start.",
          "Like the result? Keep it." },
        { "close",
          "Close the hood",
          "Hides the settings. The spiral, CHEEK and MIX stay.",
          "Closing the hood and looks" },
        { "open",
          "Open the hood",
          "Shows all the settings again.",
          "Closing the hood and looks" },
        { "voices",
          "VOICES",
          "How many answers sound at once: 1, 2 or 3. Each voice picks its own snippets and has its own place in the stereo image.",
          "Transcript, voices and repeat" },
        { "row.shuffle",
          "Shuffle",
          "Changes the order of your snippets. The notes themselves stay the same.",
          "What the transformations do" },
        { "row.reverse",
          "Reverse",
          "Plays snippets backwards, like a tape turned round: the note swells in and stops suddenly.",
          "What the transformations do" },
        { "row.pitch",
          "Pitch",
          "Moves single snippets up or down. Tempo and length stay the same.",
          "What the transformations do" },
        { "row.stretch",
          "Stretch",
          "Plays single snippets slower or faster, without changing their pitch.",
          "What the transformations do" },
        { "row.shape",
          "Shape",
          "Changes the tone or the volume curve of single snippets.",
          "What the transformations do" },
        { "mute",
          "M (mute)",
          "Switches this transformation off. The row turns pale.",
          "The transformations" },
        { "solo",
          "S (solo)",
          "Only rows with S stay on. You can solo several rows.",
          "The transformations" },
        { "shuffle",
          "WEIGHT",
          "How often this transformation turns up in the answers. At 0 % never. How often exactly also depends on CHEEK.",
          "CHEEK and WEIGHT" },
        { "reverse",
          "WEIGHT",
          "How often this transformation turns up in the answers. At 0 % never. How often exactly also depends on CHEEK.",
          "CHEEK and WEIGHT" },
        { "pitch",
          "WEIGHT",
          "How often this transformation turns up in the answers. At 0 % never. How often exactly also depends on CHEEK.",
          "CHEEK and WEIGHT" },
        { "stretch",
          "WEIGHT",
          "How often this transformation turns up in the answers. At 0 % never. How often exactly also depends on CHEEK.",
          "CHEEK and WEIGHT" },
        { "shape",
          "WEIGHT",
          "How often this transformation turns up in the answers. At 0 % never. How often exactly also depends on CHEEK.",
          "CHEEK and WEIGHT" },
        { "shuffleOrder",
          "order",
          "Snippets come in a new order. Example: C D E G becomes E C G D. The more CHEEK, the more is swapped.",
          "What the transformations do" },
        { "shuffleDrop",
          "drop",
          "Single snippets are left out. Never all of them.",
          "What the transformations do" },
        { "shuffleDouble",
          "double",
          "Single snippets come twice in a row, like a stutter.",
          "What the transformations do" },
        { "shuffleKeepFirst",
          "keep 1st",
          "The first snippet always stays in front. The answer then starts like your phrase.",
          "What the transformations do" },
        { "reverseSnippets",
          "snippets",
          "Single snippets play backwards, the order stays.",
          "What the transformations do" },
        { "reversePhrase",
          "phrase",
          "The whole phrase plays backwards, from your last note to your first.",
          "What the transformations do" },
        { "pitchThird",
          "3rd",
          "A third up. Major or minor: SCALE. Off at first, because a third does not fit every note.",
          "What the transformations do" },
        { "pitchFifth",
          "5th",
          "A fifth up. Fits nearly always.",
          "What the transformations do" },
        { "pitchOctaveUp",
          "8ve",
          "An octave up: the same note, one floor higher.",
          "What the transformations do" },
        { "pitchOctaveDown",
          "−8ve",
          "An octave down.",
          "What the transformations do" },
        { "stretchHalf",
          "½×",
          "Half speed: the snippet lasts twice as long.",
          "What the transformations do" },
        { "stretchDouble",
          "2×",
          "Double speed: the snippet lasts half as long.",
          "What the transformations do" },
        { "stretchFree",
          "free",
          "Odd speeds between 0.66 and 1.5 times. Only in free mode: with sync it stays at half and double, so the answer stays in time.",
          "What the transformations do" },
        { "shapeFilter",
          "filter",
          "The snippet sounds duller or thinner, as through a wall or from an old radio.",
          "What the transformations do" },
        { "shapeSwell",
          "swell",
          "The snippet swells in instead of dying away, as with a volume knob.",
          "What the transformations do" },
        { "transcript",
          "Transcript",
          "What the last three answers did, in short words: #2 is snippet 2. Click a line to hear that answer again.",
          "Transcript, voices and repeat" },
        { "patience",
          "PATIENCE",
          "How long it waits after your phrase before it answers. Play on within that time and it waits for your new phrase.",
          "When does it answer?" },
        { "patienceNote",
          "PATIENCE",
          "With sync: the waiting time as a note value of your song, from 1/16 to two bars. The answer starts on a beat.",
          "Freeze, forget and tempo" },
        { "cheek",
          "CHEEK",
          "How cheeky the answers are. Far left: your phrase comes back almost unchanged. Further right: more transformations join in, and each one goes further.",
          "CHEEK and WEIGHT" },
        { "memory",
          "MEMORY",
          "How far back it remembers: 10 to 60 seconds. Answers and fog only use what is in there.",
          "Fog, room and chatter" },
        { "fog",
          "FOG",
          "A quiet, blurred carpet of tiny fragments of your playing, with reverb. At 0 % no fog and no reverb.",
          "Fog, room and chatter" },
        { "inputGain",
          "INPUT",
          "How loud Quenbry hears you, and lets you through. Drag the triangle up or down (shift: finer). The left half of the ring shows the level coming in. Double-click: 0 dB.",
          "Levels: IN, OUT and limit" },
        { "outputGain",
          "OUTPUT",
          "How loud everything comes out. Drag the triangle up or down (shift: finer). The right half shows the level: yellow, orange, red as the headroom shrinks; the tick holds the peak. Double-click: 0 dB.",
          "Levels: IN, OUT and limit" },
        { "limit",
          "limit",
          "At the very end: a gentle compressor from -6 dBFS and a limiter at -1 dBFS. Nothing goes above 0 dBFS, however loud the answers and the reverb get. Quieter than -9 dBFS it does nothing.",
          "Levels: IN, OUT and limit" },
        { "pauseOnStop",
          "pause on stop",
          "While your DAW stands, Quenbry rests: the answers and the fog fade out, nothing new is recorded, the reverb rings out. Press play and it goes on where it was.",
          "Freeze, forget and tempo" },
        { "halo",
          "halo",
          "Turns the space into a shimmering plate: denser, brighter, floating, with an octave above. FOG then pulls the answers deep into it. Off: the room as before.",
          "halo: the floating space" },
        { "room",
          "ROOM",
          "How long the reverb rings: from a small room to twenty seconds.",
          "Fog, room and chatter" },
        { "chatter",
          "CHATTER",
          "How much of each answer it hears again. Then it answers itself, quieter every round. At 0 % it never talks to itself, at 100 % it never stops.",
          "Fog, room and chatter" },
        { "mix",
          "MIX",
          "Your original against the answers. 0 %: only the original. 10 to 30 %: answers quietly in the background. 50 %: both. 100 %: only answers and fog.",
          "Fog, room and chatter" },
        { "pitchMinor",
          "SCALE",
          "Whether the 3rd chip makes a major or a minor third.",
          "What the transformations do" },
        { "sync",
          "free / sync",
          "free: PATIENCE in seconds. sync: in note values of your song, and a fresh start on every Play, so a bounce always sounds the same.",
          "Freeze, forget and tempo" },
        { "freeze",
          "freeze",
          "Holds the memory: nothing new goes in, answers and fog keep using what is there. Right-click: learn a MIDI note for it.",
          "Freeze, forget and tempo" },
        { "forget",
          "forget",
          "Empties the memory at once. Then it listens as if just switched on.",
          "Freeze, forget and tempo" },
        { "presetPrev",
          "Previous preset",
          "Steps back through the presets: first the factory ones, then your own.",
          "Presets, chance and undo" },
        { "presetNext",
          "Next preset",
          "Steps on through the presets: first the factory ones, then your own.",
          "Presets, chance and undo" },
        { "presetBox",
          "Presets",
          "All presets in one list. At the bottom: copy the sound to another Quenbry, or paste it.",
          "Presets, chance and undo" },
        { "presetSave",
          "save",
          "Saves the sound as your own preset.",
          "Presets, chance and undo" },
    };
    return table;
}

// Stores the key alone, not the text, so the tip is put together when it is needed. A second call
// replaces the first key, which is what RoundButton::setIcon relies on when "open" becomes
// "close".
void attachTip (juce::Component& component, const juce::String& key) { component.getProperties().set ("qnbyTip", key); }

// Returns three parts separated by newlines: title, explanation and manual reference. Code that
// splits the result can rely on this order, as long as no title in the table contains a newline.
juce::String formatTip (const juce::String& key)
{
    // A linear search in which the first match wins, so a second entry with the same key would
    // never be shown.
    for (const auto& entry : getTipTable())
    {
        // The table's strings are decoded as UTF-8 throughout. Titles such as "½×" and "−8ve" hold
        // characters outside ASCII, which the plain String constructor does not accept.
        if (key != juce::String::fromUTF8 (entry.key))
            continue;

        const auto topic = juce::String::fromUTF8 (entry.topic);
        auto manual = "Manual: " + topic;
        // Page 0 stands for unknown, and the reference then ends after the topic. With page 12,
        // "CHEEK and WEIGHT" becomes "Manual: CHEEK and WEIGHT", a middle dot and "p. 12". In the
        // literal, the space after \xb7 also ends the escape; a hex digit there would be read as
        // part of it.
        if (const auto page = getManualPage (topic); page > 0)
            manual << juce::String::fromUTF8 (" \xc2\xb7 p. ") << page;

        return juce::String::fromUTF8 (entry.title) + "\n" + juce::String::fromUTF8 (entry.text) + "\n" + manual;
    }
    // An unknown key gives an empty string, so callers can tell that there is nothing to show.
    return {};
}

// Expects one JSON object that maps each topic to its page, such as {"CHEEK and WEIGHT": 12}. Text
// that does not parse, or a top level that is not an object, gives an empty map and no error.
ManualPages parseManualPages (const juce::String& json)
{
    ManualPages pages;
    const auto parsed = juce::JSON::parse (json);

    // A value that does not convert to a number becomes 0, which formatTip treats the same as a
    // missing topic.
    if (auto* object = parsed.getDynamicObject(); object != nullptr && parsed.isObject())
        for (const auto& property : object->getProperties())
            pages.emplace (property.name.toString(), (int) property.value);

    return pages;
}

// Reads and parses the embedded list on the first call and keeps the result, so later tips cost a
// map lookup. A failure is kept as well: the map then stays empty for the life of the module.
const ManualPages& loadManualPages()
{
    static const ManualPages pages = []
    {
        int size = 0;
        const auto* data = theme::getNamedResource ("manualpages_json", size);
        // Checked before the data is decoded. A module without the page list still shows its tips,
        // just without page numbers.
        if (data == nullptr || size <= 0)
            return ManualPages {};
        return parseManualPages (juce::String::fromUTF8 (data, size));
    }();
    return pages;
}

// Returns 0 for a topic that is not listed. The lookup is exact, including case and punctuation,
// as in "Like the result? Keep it."
int getManualPage (const juce::String& topic)
{
    // Test pages are used in place of the embedded list and not merged with it, so a topic missing
    // from them gives 0 even if the embedded list has it. The embedded list is not even loaded
    // while they are set.
    const auto& pages = testPages != nullptr ? *testPages : loadManualPages();
    const auto found = pages.find (topic);
    return found != pages.end() ? found->second : 0;
}

// Takes effect with the next lookup, because formatTip does not cache its result. Null brings back
// the embedded list.
void setManualPagesForTesting (const ManualPages* pages) { testPages = pages; }

juce::PropertiesFile::Options makeSettingsOptions() { return getSettingsFileOptions (productName); }

// Changes the flag before touching the file, so areTipsEnabled gives the new answer at once,
// whatever happens to the file. If this runs before the first read, the saved value is not read
// any more in this process, as the flag is no longer negative.
void setTipsEnabled (bool on)
{
    tipsFlag = on ? 1 : 0;

    // A file that cannot be written leaves the choice for this process only.
    if (auto settings = openSettingsFile (productName))
    {
        settings->setValue (tipsKey, on);
        // Writes straight away instead of leaving it to a later save, so that a process started
        // afterwards finds the new choice. One that has already read the setting keeps its own
        // flag.
        settings->saveIfNeeded();
    }
}

// The first call opens the settings file and later ones read just the flag, which makes it cheap
// enough for TipsChip to ask in every paint.
bool areTipsEnabled()
{
    if (tipsFlag.load() < 0)
    {
        // Tips are on unless the file says otherwise: a file that cannot be opened and one without
        // the key both give true.
        auto on = true;
        if (auto settings = openSettingsFile (productName))
            on = settings->getBoolValue (tipsKey, true);
        // Stored even when the file could not be opened, so the attempt is not repeated with every
        // paint.
        tipsFlag = on ? 1 : 0;
    }
    return tipsFlag.load() == 1;
}

// Puts the flag back to unread, so the next areTipsEnabled goes to the settings file again. The
// file itself is left as it is, which lets a test check that a choice was really saved.
void forgetTipsSettingForTesting() { tipsFlag = -1; }
} // namespace qnby::tips
