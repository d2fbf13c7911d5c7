/*
 * Scans the sources of each product for the characters in its string literals and asks each of its
 * faces whether it draws them itself. The products table pairs source folders with font files;
 * charactersOf walks the folders and collectCharacters picks the characters out of each file. The
 * first test then loads each font as the table describes and lists what drawsItself denies. The
 * second test feeds the scanner a small made-up source, since a scanner that overlooked characters
 * would let the first one pass wrongly.
 */
#include "shared/fonts/EmbeddedTypeface.h"

#include <gtest/gtest.h>

#include <set>

// Every character a product's own texts use (labels, menus, messages, factory preset names,
// parameter value texts: the string literals of its sources) must be drawn by the embedded face
// it is drawn with, never taken from whatever sans the system happens to have.
namespace
{
const juce::File sourceRoot (TOLVANE_SOURCE_DIR);

// The text of every string literal in C++ source, comments left out, escapes decoded (our
// sources write characters beyond ASCII as UTF-8 bytes, "\xe2\x86\x92"), and the characters
// spelled as numbers for juce::String::charToString.
void collectCharacters (const juce::String& source, std::set<juce::juce_wchar>& into)
{
    const auto text = source.toStdString();
    std::string literal;
    size_t i = 0;

    // Gives -1 for anything that is not a hex digit, which is what ends an escape below.
    const auto hexValue = [] (char c) { return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c); };

    while (i < text.size())
    {
        if (text.compare (i, 2, "//") == 0)
        {
            // A comment on a last line without a newline gives npos, the largest size_t, and that
            // ends the outer loop.
            i = text.find ('\n', i);
            continue;
        }
        if (text.compare (i, 2, "/*") == 0)
        {
            i = text.find ("*/", i);
            // npos must stay as it is: adding 2 would wrap round to 1 and scan the file again
            // without end.
            i = i == std::string::npos ? i : i + 2;
            continue;
        }
        if (text[i] == '\'')
        {
            // A plain literal such as 'a' takes three bytes, an escaped one such as '\n' four.
            i += text[i + 1] == '\\' ? 4 : 3; // a character literal: '"' is no string
            continue;
        }
        if (text.compare (i, 21, "charToString ((juce::") == 0)
        {
            // Only the first 0x within 60 bytes is read, up to the first character that is no hex
            // digit: "0x2212) + ..." gives 2212. The scan then moves on by one byte as usual, so a
            // string later on the line is still found.
            const auto number = juce::String (text.substr (i, 60)).fromFirstOccurrenceOf ("0x", false, false);
            into.insert ((juce::juce_wchar) number.initialSectionContainingOnly ("0123456789abcdefABCDEF").getHexValue32());
        }
        if (text[i] != '"')
        {
            ++i;
            continue;
        }

        literal.clear();
        for (++i; i < text.size() && text[i] != '"'; ++i)
        {
            if (text[i] != '\\')
            {
                literal += text[i];
                continue;
            }
            // Taking the next byte here keeps an escaped quote from ending the literal in the loop
            // condition.
            const auto next = text[++i];
            if (next == 'x')
            {
                // Hex digits are taken for as long as they last, as C++ does: \xe2 becomes 14 * 16
                // + 2 = 226, a single byte of the literal.
                int value = 0;
                while (i + 1 < text.size() && hexValue (text[i + 1]) >= 0)
                    value = value * 16 + hexValue (text[++i]);
                literal += (char) value;
            }
            else
            {
                // Any other escaped character stands for itself, which covers the quote and the
                // backslash.
                literal += next == 'n' ? '\n' : next == 't' ? '\t' : next;
            }
        }
        ++i;

        // Decoded only once the literal is complete, because one character may be spread over
        // several escapes: e2, 86, 92 together make 0x2192. Control characters such as newline are
        // dropped, as they need no glyph.
        for (auto c : juce::String::fromUTF8 (literal.data(), (int) literal.size()))
            if (c >= ' ')
                into.insert (c);
    }
}

std::set<juce::juce_wchar> charactersOf (const juce::StringArray& folders)
{
    // One set for all the folders, so a character used in several files is checked once for each
    // face. Folders are searched recursively, and literals under a tests folder do not count.
    std::set<juce::juce_wchar> characters;
    for (const auto& folder : folders)
        for (const auto& entry : juce::RangedDirectoryIterator (sourceRoot.getChildFile (folder), true, "*.cpp;*.h"))
            if (! entry.getFile().getFullPathName().contains ("/tests/"))
                collectCharacters (entry.getFile().loadFileAsString(), characters);
    return characters;
}

struct Face
{
    const char* file; // in shared/fonts
    // The glyphs the product draws itself in this face, as it loads it (none: null).
    tolvane::fonts::OwnGlyph (*ownGlyphs) (const void*, size_t);
};

// Each face of an entry must draw all the characters of all its folders. A face used for only part
// of a product needs an entry of its own with narrower folders, as the serif of Gattery has.
struct Product
{
    const char* name;
    juce::StringArray texts; // the source folders whose texts the faces draw
    std::vector<Face> faces;
};

using tolvane::fonts::drawnArrows;
using tolvane::fonts::drawnInfinity;

// These stand above the table because it copies them: within one source file, such objects are
// initialised in the order they are defined.
const Face latoRegular { "Lato-Regular.ttf", nullptr }, latoBold { "Lato-Bold.ttf", nullptr };
const Face serifItalic { "Fraunces-Italic.ttf", drawnArrows }, sansRegular { "JosefinSans-Regular.ttf", drawnArrows },
    sansSemiBold { "JosefinSans-SemiBold.ttf", drawnArrows }, monoRegular { "IBMPlexMono-Regular.ttf", drawnArrows },
    monoSemiBold { "IBMPlexMono-SemiBold.ttf", drawnArrows };

const Product products[] = {
    { "Wendrick", { "plugins/wendrick", "shared/decks" }, { latoRegular, latoBold } },
    { "Halvesk", { "plugins/halvesk", "shared/decks" }, { latoRegular, latoBold } },
    { "Orlenby", { "plugins/orlenby" }, { latoRegular, latoBold } },
    { "Cresswin", { "plugins/cresswin", "shared/decks" }, { latoRegular, latoBold } },
    { "Korvalen",
      { "plugins/korvalen" },
      { { "Jost-400-Book.ttf", drawnArrows }, { "Jost-500-Medium.ttf", drawnArrows }, { "Jost-600-Semi.ttf", drawnArrows } } },
    // The serif draws the title, the edition line and the help page; every value and menu is mono.
    { "Gattery",
      { "plugins/gattery" },
      { { "IBMPlexMono-Regular.ttf", drawnInfinity }, { "IBMPlexMono-SemiBold.ttf", drawnInfinity } } },
    { "Gattery's serif", { "plugins/gattery/editor" }, { { "Fraunces-Italic.ttf", drawnInfinity } } },
    { "Quenbry",
      { "plugins/quenbry" },
      { { "Fraunces-Italic.ttf", nullptr }, { "IBMPlexMono-Regular.ttf", nullptr }, { "IBMPlexMono-SemiBold.ttf", nullptr },
        { "JosefinSans-Regular.ttf", nullptr }, { "JosefinSans-SemiBold.ttf", nullptr } } },
    { "Brannix Morvel",
      { "plugins/brannix_morvel", "shared/mirror", "shared/effects" },
      { serifItalic, sansRegular, sansSemiBold, monoRegular, monoSemiBold } },
    { "Brannix", { "plugins/brannix", "shared/mirror", "shared/effects" }, { serifItalic, sansRegular, sansSemiBold, monoRegular, monoSemiBold } },
};

// For a failure message: 0xd8 is shown as the character followed by (U+00D8).
juce::String describe (juce::juce_wchar c)
{
    return juce::String::charToString (c) + " (U+" + juce::String::toHexString ((int) c).paddedLeft ('0', 4).toUpperCase() + ")";
}
} // namespace

TEST (ProductTexts, EveryCharacterIsInTheFaceThatDrawsIt)
{
    for (const auto& product : products)
    {
        const auto characters = charactersOf (product.texts);
        // A mistyped or moved folder would give an empty set, and every face would pass without
        // checking anything.
        ASSERT_GT (characters.size(), 40u) << product.name << ": its texts were not found";

        for (const auto& face : product.faces)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (sourceRoot.getChildFile ("shared/fonts").getChildFile (face.file).loadFileAsData (bytes)) << face.file;
            const auto typeface = tolvane::fonts::loadTypeface (bytes.getData(), bytes.getSize(),
                                                                face.ownGlyphs != nullptr ? face.ownGlyphs (bytes.getData(), bytes.getSize())
                                                                                          : tolvane::fonts::OwnGlyph());
            ASSERT_NE (typeface, nullptr) << face.file;

            // All the gaps of a face are gathered into one message, and EXPECT lets the remaining
            // faces and products run.
            juce::String missing;
            for (auto c : characters)
                if (! tolvane::fonts::drawsItself (*typeface, c))
                    missing << describe (c) << " ";
            EXPECT_TRUE (missing.isEmpty()) << product.name << " in " << face.file << " lacks " << missing;
        }
    }
}

TEST (ProductTexts, TheReaderFindsCharactersHoweverTheSourceSpellsThem)
{
    // The doubled backslashes reach the scanner as written escapes, the single ones as raw UTF-8
    // bytes, so both spellings are covered. The two signs inside comments must not turn up in the
    // result.
    std::set<juce::juce_wchar> found;
    collectCharacters (juce::String::fromUTF8 ("// \"\xe2\x88\x9e\" in a comment\n"
                       "/* \"\xc2\xbd\" */ auto quote = '\"'; auto a = \"in \\xe2\\x86\\x92 out\";\n"
                       "auto b = juce::String::charToString ((juce::juce_wchar) 0x2212) + \"\\\"\xc3\x98\";"),
                       found);
    const std::set<juce::juce_wchar> expected { 'i', 'n', ' ', 0x2192, 'o', 'u', 't', 0x2212, '"', 0x00D8 };
    EXPECT_EQ (found, expected);
}
