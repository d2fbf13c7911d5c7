/*
 * Turns a rack into a "Rack" tree and back, and wraps it in a tagged tree for preset files and the
 * clipboard. Writing walks the slots in order. Reading sends each number through readFiniteNumber,
 * which replaces what it cannot parse, and fills a local rack that reaches the caller only once it
 * has been sanitised and found large enough. Both directions must agree on the property names, or
 * stored values silently fall back to their defaults.
 */
#include "plugins/brannix_morvel/processor/RackXml.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace morvel
{

namespace
{
const juce::Identifier rackType ("Rack");
const juce::Identifier slotType ("Slot");

// The four knobs of a slot are stored as u0 to u3, and their locks as lock0 to lock3.
juce::Identifier knobValueId (int k) { return juce::Identifier ("u" + juce::String (k)); }
juce::Identifier knobLockId (int k) { return juce::Identifier ("lock" + juce::String (k)); }

// The range is tested on the double, because casting one that does not fit an int is undefined.
// 2.7 is cut to 2, while 3000000000 gives the fallback.
int readInt (const juce::ValueTree& tree, const juce::Identifier& id, int fallback)
{
    const double v = readFiniteNumber (tree, id, fallback);
    if (v < -2147483648.0 || v > 2147483647.0)
        return fallback;
    return (int) v;
}

bool readBool (const juce::ValueTree& tree, const juce::Identifier& id, bool fallback)
{
    return tree.hasProperty (id) ? (bool) tree.getProperty (id) : fallback;
}
} // namespace

double readFiniteNumber (const juce::ValueTree& tree, const juce::Identifier& id, double fallback)
{
    if (! tree.hasProperty (id))
        return fallback;

    const auto& value = tree.getProperty (id);
    double result = fallback;
    // Trees built from XML hold their properties as strings, so loaded documents come through
    // here; the numeric types below serve trees filled in memory.
    if (value.isString())
    {
        const auto text = value.toString().trim();
        // Without this check an empty text would pass as 0, since strtod stops at once on the
        // terminating zero.
        if (text.isEmpty())
            return fallback;
        const auto utf8 = text.toStdString();
        char* end = nullptr;
        result = std::strtod (utf8.c_str(), &end);
        // The whole text must be a number: "0.5" is taken, but "0.5x" stops at the x and gives the
        // fallback.
        if (end == nullptr || *end != '\0')
            return fallback;
    }
    else if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
    {
        result = (double) value;
    }
    else
    {
        return fallback;
    }
    // strtod also accepts "nan" and "inf", and turns "1e999" into infinity; none of them may reach
    // the rack.
    return std::isfinite (result) ? result : fallback;
}

juce::ValueTree writeRack (const RackState& rack, bool withMuteAndSolo)
{
    juce::ValueTree element (rackType);
    // readRack does not use this number; it counts the Slot children instead.
    element.setProperty ("numSlots", rack.numSlots, nullptr);
    element.setProperty ("heat", (double) rack.heat, nullptr);
    element.setProperty ("rollNumber", rack.rollNumber, nullptr);
    element.setProperty ("seed", rack.seed, nullptr);

    // The clamp keeps the index inside the slot array whatever numSlots holds.
    for (int i = 0; i < std::clamp (rack.numSlots, 0, maxSlots); ++i)
    {
        const auto& s = rack.slots[i];
        juce::ValueTree slot (slotType);
        slot.setProperty ("type", s.type, nullptr);
        slot.setProperty ("variant", s.variant, nullptr);
        slot.setProperty ("locked", s.locked, nullptr);
        if (withMuteAndSolo)
        {
            slot.setProperty ("mute", s.mute, nullptr);
            slot.setProperty ("solo", s.solo, nullptr);
        }
        for (int k = 0; k < 4; ++k)
        {
            slot.setProperty (knobValueId (k), (double) s.values[k], nullptr);
            slot.setProperty (knobLockId (k), s.knobLocks[k], nullptr);
        }
        element.appendChild (slot, nullptr);
    }
    return element;
}

bool readRack (const juce::ValueTree& element, RackState& target)
{
    if (! element.isValid() || ! element.hasType (rackType))
        return false;

    RackState rack;
    rack.heat = (float) readFiniteNumber (element, "heat", 0.0);
    rack.rollNumber = readInt (element, "rollNumber", 0);
    rack.seed = readInt (element, "seed", 0);

    for (const auto& child : element)
    {
        if (! child.hasType (slotType))
            continue;
        // Tested before a slot is taken, so numSlots can serve as the write index below without
        // passing the end. Further Slot children are dropped.
        if (rack.numSlots == maxSlots)
            break;

        auto& s = rack.slots[rack.numSlots++];
        s.type = readInt (child, "type", 6);
        s.variant = readInt (child, "variant", 0);
        s.locked = readBool (child, "locked", false);
        // Presets and patches carry neither mute nor solo, so their slots come in with both off.
        s.mute = readBool (child, "mute", false);
        s.solo = readBool (child, "solo", false);
        for (int k = 0; k < 4; ++k)
        {
            s.values[k] = (float) readFiniteNumber (child, knobValueId (k), 0.5);
            s.knobLocks[k] = readBool (child, knobLockId (k), false);
        }
    }

    rack.sanitize();
    // Counted after sanitising, so the test applies to the rack as it would be used. The target is
    // still untouched at this point.
    if (rack.numSlots < minSlots)
        return false;
    target = rack;
    return true;
}

juce::ValueTree makePatchTree (const juce::String& tag, const RackState& rack)
{
    juce::ValueTree tree { juce::Identifier (tag) };
    tree.setProperty ("version", "1.1", nullptr);
    tree.appendChild (writeRack (rack, false), nullptr);
    return tree;
}

// The root tag alone decides whether the document is accepted; the version is not compared. A
// missing "Rack" child comes back as an invalid tree, which readRack refuses.
bool readPatchElement (const juce::ValueTree& tree, const juce::String& tag, RackState& target)
{
    if (! tree.isValid() || tree.getType().toString() != tag)
        return false;
    return readRack (tree.getChildWithName (rackType), target);
}

juce::String treeToXmlText (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return {};
    juce::XmlElement::TextFormat format; // standard declaration, wrap at 60, CR LF
    return xml->toString (format);
}

} // namespace morvel
