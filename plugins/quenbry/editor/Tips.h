#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

namespace qnby::tips
{
struct TipEntry
{
    const char* key;
    const char* title;
    const char* text;
    const char* topic;
};

// Every explanation, in the order of the window's controls.
const std::vector<TipEntry>& getTipTable();

// Marks a component with the key of its explanation; children without one inherit it.
void attachTip (juce::Component& component, const juce::String& key);

// Title, text and "Manual: topic · p. N" on three lines; empty for an unknown key.
juce::String formatTip (const juce::String& key);

using ManualPages = std::map<juce::String, int>;

// Manual topic -> page, from a JSON object; empty for anything else (then tips show no pages).
ManualPages parseManualPages (const juce::String& json);
// The embedded manual's index, read once per process.
const ManualPages& loadManualPages();
int getManualPage (const juce::String& topic);
// Tests give formatTip another index; nullptr restores the embedded one.
void setManualPagesForTesting (const ManualPages* pages);

// The settings file that keeps "tips".
juce::PropertiesFile::Options makeSettingsOptions();

// One switch for every Quenbry of the process; read from the settings file at first use and
// written to it at once when it changes. Message thread.
void setTipsEnabled (bool on);
bool areTipsEnabled();
// Makes the next areTipsEnabled read the settings file again.
void forgetTipsSettingForTesting();
} // namespace qnby::tips
