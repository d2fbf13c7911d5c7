/*
 * Finds the explanation for whatever lies under the mouse and draws it as a speech bubble with a
 * pointer. getTipFor turns a key into a text of three lines; JUCE hands that text to TipLook first
 * for the bounds and then for painting. The bounds step also stores where the pointer goes and
 * painting reads it back, so it has to run first. Margins and text widths in the two steps are
 * paired numbers and must change together.
 */
#include "plugins/quenbry/editor/TipsWindow.h"

#include "plugins/quenbry/editor/Tips.h"

#include <cmath>

namespace qnby::tips
{
namespace
{
struct TipLines
{
    juce::String title, body, manual;
};

// StringArray gives an empty string for an index out of range, so a tip without a manual line gets
// an empty manual. A fourth line would be dropped.
TipLines splitTip (const juce::String& text)
{
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    return { lines[0], lines[1], lines[2] };
}

// Measuring and painting both wrap through here, so the same font and width give the height the
// bubble was sized for.
juce::TextLayout layoutBody (const juce::String& body, const juce::Font& font, juce::Colour colour, float width)
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (body, font, colour);
    juce::TextLayout layout;
    layout.createLayout (attributed, width);
    return layout;
}
} // namespace

class Window::TipLook : public juce::LookAndFeel_V4
{
public:
    explicit TipLook (Window& w) : window (w) {}

    juce::Rectangle<int> getTooltipBounds (const juce::String& tip, juce::Point<int> mouse,
                                           juce::Rectangle<int> parentArea) override
    {
        const auto lines = splitTip (tip);
        const auto widest = juce::jmax (fonts->withHeight (6, 11.5f).getStringWidthFloat (lines.title),
                                        fonts->withHeight (7, 10.5f).getStringWidthFloat (lines.manual),
                                        juce::jmin ((*fonts)[8].getStringWidthFloat (lines.body), 276.0f));
        const auto m = (int) std::ceil (widest);
        // Between 150 and 300. The text column is 24 narrower than w, so m + 26 leaves 2 pixels
        // spare and a body that fits on one line doesn't wrap: m = 200 gives w = 226 and a column
        // of 202.
        const auto w = m >= 124 ? juce::jmin (m + 26, 300) : 150;

        const auto bodyHeight = (int) std::ceil (layoutBody (lines.body, (*fonts)[8], juce::Colours::black, (float) (w - 24)).getHeight());
        // The body has 30 above it and 10 below, or 32 below with the rule and the manual line.
        // The extra 24 of bubbleH is a margin of 8 on one side and 16 on the side that holds the
        // pointer.
        const auto h = bodyHeight + (lines.manual.isNotEmpty() ? 62 : 40);
        const auto bubbleW = w + 16, bubbleH = h + 24;

        const auto left = parentArea.getX() + 2, top = parentArea.getY() + 2;
        const auto usableW = juce::jmax (parentArea.getWidth() - 4, 0);
        const auto usableH = juce::jmax (parentArea.getHeight() - 4, 0);

        // Above the mouse first, with the pointer's tip 10 pixels over it; flips below when that
        // would cross the top.
        auto y = mouse.y - h - 26;
        arrowBelow = y < top;
        if (arrowBelow)
            y = mouse.y + 14;

        auto x = mouse.x - bubbleW / 2;
        // In an area narrower than the bubble the left edge wins.
        x = x >= left ? juce::jmin (x, juce::jmax (left, left + usableW - bubbleW)) : left;
        y = juce::jmin (y, top + usableH - bubbleH);
        // 23 is the margin of 8, the corner radius of 7 and half the pointer's base, 8, so the
        // pointer stays clear of the corners. With the mouse at x = 10, left = 2 and a bubble 166
        // wide, x becomes 2 and the raw 8 is raised to 23.
        arrowX = juce::jlimit (23, bubbleW - 23, mouse.x - x);

        return { x, y, bubbleW, bubbleH };
    }

    void drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height) override
    {
        theme::useLookOf (&window);
        const auto& p = theme::palette (theme::currentLook.load());
        const auto lines = splitTip (text);
        const auto W = (float) width;
        const auto top = arrowBelow ? 16.0f : 8.0f;
        const auto bottom = arrowBelow ? (float) height - 8.0f : (float) height - 16.0f;

        const auto outline = bubbleOutline (8.0f, top, W - 8.0f, bottom);
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 41), 9, { 0, 3 }).drawForPath (g, outline);
        g.setColour (p[7]);
        g.fillPath (outline);
        g.setColour (p[2]);
        g.strokePath (outline, juce::PathStrokeType (1.0f));

        g.setColour (p[4]);
        g.setFont (fonts->withHeight (6, 11.5f));
        g.drawText (lines.title, juce::Rectangle<float> (20.0f, top + 10.0f, W - 40.0f, 16.0f),
                    juce::Justification::centredLeft, false);

        const auto body = layoutBody (lines.body, (*fonts)[8], p[4], W - 40.0f);
        body.draw (g, { 20.0f, top + 30.0f, W - 40.0f, (float) height + 1.0f });

        if (lines.manual.isNotEmpty())
        {
            const auto ruleY = top + 30.0f + body.getHeight() + 7.0f;
            g.setColour (p[2]);
            g.fillRect (juce::Rectangle<float> (20.0f, ruleY, W - 40.0f, 1.0f));
            g.setColour (p[6]);
            g.setFont (fonts->withHeight (7, 10.5f));
            g.drawText (lines.manual, juce::Rectangle<float> (20.0f, ruleY + 3.0f, W - 40.0f, 14.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    int arrowX = 23;
    bool arrowBelow = false;

private:
    juce::Path bubbleOutline (float left, float top, float right, float bottom) const
    {
        constexpr float radius = 7.0f, halfPointer = 8.0f, pointer = 8.0f;
        const auto tipX = (float) arrowX;
        juce::Path path;
        path.startNewSubPath (left + radius, top);
        if (arrowBelow)
        {
            path.lineTo (tipX - halfPointer, top);
            path.lineTo (tipX, top - pointer);
            path.lineTo (tipX + halfPointer, top);
        }
        path.lineTo (right - radius, top);
        path.quadraticTo (right, top, right, top + radius);
        path.lineTo (right, bottom - radius);
        path.quadraticTo (right, bottom, right - radius, bottom);
        // The bottom edge runs right to left, so the pointer's points come in reverse order.
        if (! arrowBelow)
        {
            path.lineTo (tipX + halfPointer, bottom);
            path.lineTo (tipX, bottom + pointer);
            path.lineTo (tipX - halfPointer, bottom);
        }
        path.lineTo (left + radius, bottom);
        path.quadraticTo (left, bottom, left, bottom - radius);
        path.lineTo (left, top + radius);
        path.quadraticTo (left, top, left + radius, top);
        path.closeSubPath();
        return path;
    }

    Window& window;
    std::shared_ptr<theme::Fonts> fonts = theme::getSharedFonts();
};

Window::Window (juce::Component* parent) : juce::TooltipWindow (parent, delayMs), look (std::make_unique<TipLook> (*this))
{
    setOpaque (false);
    setLookAndFeel (look.get());
}

Window::~Window()
{
    // The look must be detached before it is destroyed, since the component keeps using it until
    // then.
    setLookAndFeel (nullptr);
    look.reset();
    keyProvider = nullptr;
}

juce::String Window::getTipFor (juce::Component& component)
{
    if (! areTipsEnabled() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        return {};

    if (keyProvider)
        if (const auto key = keyProvider (component, component.getMouseXYRelative()); key.isNotEmpty())
            return formatTip (key);

    // Climbs to the nearest component with a key and stops short of this window's own parent. An
    // unknown key ends the search with an empty tip instead of trying further up.
    for (auto* c = &component; c != nullptr && c != getParentComponent(); c = c->getParentComponent())
        if (const auto* key = c->getProperties().getVarPointer ("qnbyTip"))
            return formatTip (key->toString());

    return {};
}

// Also updates the stored pointer position, so getArrowX and isArrowBelow describe the latest
// bounds call.
juce::Rectangle<int> Window::boundsFor (const juce::String& tip, juce::Point<int> mouse, juce::Rectangle<int> area)
{
    return look->getTooltipBounds (tip, mouse, area);
}

int Window::getArrowX() const { return look->arrowX; }
bool Window::isArrowBelow() const { return look->arrowBelow; }
} // namespace qnby::tips
