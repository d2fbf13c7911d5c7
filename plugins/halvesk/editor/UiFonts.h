#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The two embedded Lato faces every editor text is drawn in. A deliverable compiles UiFonts.cpp (listed in
// UI_FONTS_SOURCES of UiFontsSources.cmake) and provides:
//   - the binary resources LatoRegular_ttf and LatoBold_ttf in its <BinaryData.h> (list ${TOLVANE_LATO_FILES}
//     in its tolvane_add_resources);
//   - the value below, defined once in its own editor sources:
//         const bool uiFontsClearTypefaceCache = false;
//     true when fonts resolved before its first editor opened must be resolved again through the Lato faces.
extern const bool uiFontsClearTypefaceCache;

// Owns the two faces and, while it exists, is JUCE's default look-and-feel: JUCE 7 resolves a font without a
// typeface only through that one, so every default sans-serif text of the module then draws in Lato.
// Message thread.
class UiFonts : public juce::LookAndFeel_V4
{
public:
    UiFonts();
    ~UiFonts() override;

    // Default sans-serif fonts get Lato Bold when they ask for bold (or a "bold"/"semi" style), else Lato
    // Regular; any other family is JUCE's usual look-up.
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr bold;
};

// The module's live UiFonts, made (and the faces loaded) when none is alive. Each product look-and-feel holds
// a share; the last one to let go frees it and hands JUCE its own default look-and-feel back.
std::shared_ptr<UiFonts> getSharedUiFonts();

// The font for every editor text: the default sans-serif family, "Bold" or "Regular", so that a look-and-feel
// forwarding to UiFonts draws it in Lato.
juce::Font uiFont (float height, bool bold);
