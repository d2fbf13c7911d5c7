/*
 * Supplies the colours, fonts and embedded files that the drawing code shares. A window's look is
 * found by walking up from the component being painted and is kept in one global, which the colour
 * lookups then read; useLookOf therefore has to run before colours are taken. Fonts are built from
 * embedded typefaces found by name and handed out as one shared set.
 */
#include "plugins/quenbry/editor/Theme.h"

#include "shared/fonts/EmbeddedTypeface.h"
#include "shared/platform/SharedInstance.h"

#include <BinaryData.h>
#include <HouseFonts.h>

#include <cstring>

namespace qnby::theme
{
std::atomic<int> currentLook { 0 };

// The order of this list defines the entry numbers used throughout the drawing code, so p[4] is
// ink and p[2] is line. An index out of range takes the nearest end.
juce::Colour Palette::operator[] (int entry) const
{
    const juce::uint32 entries[] = { background, panel, line, rule, ink, softInk, faintInk, well, track };
    return juce::Colour (entries[juce::jlimit (0, 8, entry)]);
}

// The initialisers follow the declaration order of Palette's members; a new member in the middle
// would shift every colour after it.
const Palette& palette (int look)
{
    static const std::array<Palette, numLooks> looks {
        Palette { 0xFFEFE9DE, 0xFFF4EFE6, 0xFFD8CFC0, 0xFFC9BFAE, 0xFF2B2622, 0xFF6B6258, 0xFF9A9184, 0xFFFBF8F2, 0xFFD8CFC0 },
        Palette { 0xFF16151B, 0xFF1B1A21, 0xFF302E37, 0xFF45424D, 0xFFE9E4D8, 0xFF8D8778, 0xFF6C675D, 0xFF0E0D12, 0xFF35323D },
        Palette { 0xFF070B16, 0xFF0A1020, 0xFF1B2640, 0xFF2A3858, 0xFFDCE6F5, 0xFF7D8AA3, 0xFF56627A, 0xFF060A14, 0xFF1F2C48 }
    };
    return looks[(size_t) juce::jlimit (0, numLooks - 1, look)];
}

juce::Colour colour (int entry) { return palette (currentLook.load())[entry]; }

void useLookOf (const juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        if (const auto* look = c->getProperties().getVarPointer ("qnbyLook"))
        {
            // The number is stored as found, and palette clamps it when it is used.
            currentLook = (int) *look;
            return;
        }
    }
}

// Size is zeroed first, so each path that returns null also reports 0. The data is embedded in the
// module, and callers must not free it.
const char* getNamedResource (const char* name, int& size)
{
    size = 0;
    if (name == nullptr || *name == 0)
        return nullptr;

    // The house faces are shared by several modules; the editor knows them by their kind.
    struct HouseFace
    {
        const char* name;
        const char* data;
        int size;
    };
    static const HouseFace faces[] = {
        { "DisplayItalic_ttf", HouseFonts::FrauncesItalic_ttf, HouseFonts::FrauncesItalic_ttfSize },
        { "MonoRegular_ttf", HouseFonts::IBMPlexMonoRegular_ttf, HouseFonts::IBMPlexMonoRegular_ttfSize },
        { "MonoSemiBold_ttf", HouseFonts::IBMPlexMonoSemiBold_ttf, HouseFonts::IBMPlexMonoSemiBold_ttfSize },
        { "SansRegular_ttf", HouseFonts::JosefinSansRegular_ttf, HouseFonts::JosefinSansRegular_ttfSize },
        { "SansSemiBold_ttf", HouseFonts::JosefinSansSemiBold_ttf, HouseFonts::JosefinSansSemiBold_ttfSize },
    };

    for (const auto& face : faces)
    {
        if (std::strcmp (face.name, name) == 0)
        {
            size = face.size;
            return face.data;
        }
    }

    // Only these two names are passed on; other entries in BinaryData stay unreachable from here.
    if (std::strcmp (name, "QuenbryManual_pdf") == 0 || std::strcmp (name, "manualpages_json") == 0)
        return BinaryData::getNamedResource (name, size);

    return nullptr;
}

juce::Typeface::Ptr loadTypeface (const void* data, size_t size) { return tolvane::fonts::loadTypeface (data, size); }

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float kerning)
{
    return tolvane::fonts::fontFor (typeface, height).withExtraKerningFactor (kerning);
}

namespace
{
// Returns null when the name has no data.
juce::Typeface::Ptr embeddedTypeface (const char* name)
{
    int size = 0;
    const auto* data = getNamedResource (name, size);
    return data != nullptr ? loadTypeface (data, (size_t) size) : nullptr;
}
} // namespace

Fonts::Fonts()
{
    const auto display = embeddedTypeface ("DisplayItalic_ttf");
    const auto monoSemiBold = embeddedTypeface ("MonoSemiBold_ttf");
    const auto mono = embeddedTypeface ("MonoRegular_ttf");
    const auto sans = embeddedTypeface ("SansRegular_ttf");

    // The position here is the index callers use: RoundButton takes 4 for its question mark and
    // TipsChip 7 for its label. Reordering would silently swap fonts. The 0.08 is a share of the
    // font height, so it adds 0.8 units between characters at height 10.
    fonts = { makeFont (display, 34.0f), makeFont (display, 17.0f),      makeFont (display, 12.0f),
              makeFont (display, 28.0f), makeFont (display, 19.0f),      makeFont (mono, 10.0f, 0.08f),
              makeFont (monoSemiBold, 12.0f), makeFont (mono, 11.0f), makeFont (sans, 13.5f) };
}

// Callers keep the returned pointer as a member, as RoundButton does, which keeps the set alive
// between paints.
std::shared_ptr<Fonts> getSharedFonts()
{
    static tolvane::platform::SharedInstance<Fonts> shared;
    return shared.get();
}
} // namespace qnby::theme
