/*
 * Paints the recent sound as a spiral around a glowing centre and turns presses on it into
 * requests to the processor. Each paint loads the published positions and counts once, converts
 * sample positions to an age between 0 and 1, and maps age to a point through pointAt. Layers go
 * from back to front: guide, level ticks, phrase arcs, onsets, fog grains, voice lines, centre. A
 * press starts a timer, and whether it fires before the release decides between freezing and
 * asking for an answer.
 */
#include "plugins/quenbry/editor/SpiralView.h"

#include "plugins/quenbry/editor/TransformRow.h"
#include "plugins/quenbry/processor/QuenbryProcessor.h"
#include "shared/platform/ParameterValues.h"

#include <array>
#include <cmath>
#include <vector>

namespace qnby::ui
{
namespace
{
using theme::pi;

// Clamping before the cast matters: a fraction above 1 would otherwise wrap round in the 8-bit
// alpha and turn nearly transparent. 0.45 gives 115.
juce::Colour withAlphaFraction (juce::Colour c, float alpha)
{
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f)));
}

// A null status means the voice is not drawn. Otherwise it points into the conversation status
// that paint holds as a local, so a DrawnVoice must not outlive that paint.
struct DrawnVoice
{
    const QuenbryProcessor::VoiceStatus* status = nullptr;
    qnby::dsp::ReplyPlan plan;
};

// Keeps every loop over the snippets inside the fixed array, whatever count holds.
int snippetsOf (const qnby::dsp::ReplyPlan& plan) { return juce::jlimit (0, qnby::dsp::ReplyPlan::maxSnippets, plan.count); }
} // namespace

// The first match wins, so a snippet both pitched and reversed gets the pitch colour.
// SpiralView::paint compares the result with ink to recognise an unchanged snippet, so the
// fallback must stay the ink entry.
juce::Colour snippetColour (const qnby::dsp::SnippetSpec& snippet)
{
    if (snippet.pitch != 0.0f)
        return rowColour (qnby::dsp::rowPitch);
    if (snippet.rate != 1.0f)
        return rowColour (qnby::dsp::rowStretch);
    if (snippet.filterMode != 0 || snippet.swell)
        return rowColour (qnby::dsp::rowShape);
    if (snippet.reversed)
        return rowColour (qnby::dsp::rowReverse);
    if (snippet.moved)
        return rowColour (qnby::dsp::rowShuffle);
    return theme::colour (4);
}

SpiralView::SpiralView (QuenbryProcessor& p) : processor (p)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Radius falls from 196 at age 0 to 44 at age 1, while the angle starts at the top and runs
// counterclockwise on screen. With 3 turns, age 0.5 gives radius 120 after one and a half turns,
// at the bottom. Ages outside 0 to 1 stick to the ends.
juce::Point<float> SpiralView::pointAt (juce::Point<float> centre, float turns, float age, float offset)
{
    const auto a = juce::jlimit (0.0f, 1.0f, age);
    const auto r = outerRadius - radiusSpan * a + offset;
    const auto theta = -pi / 2.0f - turns * 2.0f * pi * a;
    return centre + juce::Point<float> (std::cos (theta), std::sin (theta)) * r;
}

// Without the parameter the view assumes 30 seconds, which makes three turns.
float SpiralView::memorySeconds() const
{
    auto* memory = processor.parameters.getParameter ("memory");
    return memory != nullptr ? tolvane::platform::plainValueOf (*memory) : 30.0f;
}

// Only the disc takes the mouse; clicks in the corners of the bounds fall through to whatever lies
// behind.
bool SpiralView::hitTest (int x, int y)
{
    return juce::Point<float> ((float) x, (float) y).getDistanceFrom (getLocalBounds().toFloat().getCentre()) <= borderRadius;
}

void SpiralView::paint (juce::Graphics& g)
{
    theme::useLookOf (this);
    const auto& p = theme::palette (theme::currentLook.load());
    const auto ink = p[4];
    const auto c = juce::Point<float> ((float) getWidth() / 2.0f, (float) getHeight() / 2.0f);

    const auto seconds = memorySeconds();
    const auto turns = turnsFor (seconds);
    const auto F = processor.memory.validCount.load();
    // At least 1, because the sample rate ends up in a divisor below.
    const auto sr = juce::jmax (1.0, processor.memory.sampleRate.load());
    const auto now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    const auto point = [&] (float age, float offset) { return pointAt (c, turns, age, offset); };

    // A forget of a memory that held something plays the collapse; an almost empty one does not.
    if ((double) F < 0.1 * sr && (double) lastFilledSamples > 0.5 * sr)
        forgetFlashStart = now;
    // Kept from paint to paint, since a forget shows only as a drop between two of them. At 48 kHz
    // that means from above 24000 samples to below 4800.
    lastFilledSamples = F;

    // The collapse lasts 0.7 s and is drawn from the clock, so its speed does not depend on how
    // often paint runs.
    if (const auto s = (float) ((now - forgetFlashStart) / 0.7); s >= 0.0f && s < 1.0f)
    {
        g.setColour (withAlphaFraction (ink, (1.0f - s) * 0.45f));
        for (int k = 0; k < 6; ++k)
        {
            const auto rk = outerRadius - (float) k * radiusSpan / 6.0f;
            // Each ring shrinks from its own radius to 22, slowly at first because s is squared.
            // Halfway through, the outermost is at 196 - 174 * 0.25 = 152.5.
            const auto radius = (22.0f - rk) * s * s + rk;
            g.drawEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c), 1.2f);
        }
    }

    if (processor.frozen.load())
    {
        g.setColour (juce::Colour (0xFF9FC3D6).withAlpha ((juce::uint8) 41));
        g.fillEllipse (juce::Rectangle<float> (borderRadius * 2.0f, borderRadius * 2.0f).withCentre (c));
    }

    g.setColour (ink);
    g.drawEllipse (juce::Rectangle<float> (borderRadius * 2.0f, borderRadius * 2.0f).withCentre (c), 2.0f);

    {
        const auto segments = guideSegments (turns);
        juce::Path guide;
        guide.startNewSubPath (point (0.0f, 0.0f));
        for (int k = 1; k <= segments; ++k)
            guide.lineTo (point ((float) k / (float) segments, 0.0f));
        g.setColour (ink.withAlpha ((juce::uint8) 31));
        g.strokePath (guide, juce::PathStrokeType (1.0f));
    }

    // The voices' plans, read once for the bars and the lines.
    const auto status = processor.getConversationStatus();
    // A voice whose plan readReply cannot deliver keeps its null status and is left out of
    // everything below.
    std::array<DrawnVoice, QuenbryProcessor::numVoices> voices {};
    for (size_t v = 0; v < voices.size(); ++v)
        if (status.voices[v].playing && processor.readReply (status.voices[v].replyNumber, voices[v].plan))
            voices[v].status = &status.voices[v];

    // These values are loaded one after another while the audio thread may move on, so they need
    // not belong to the same instant. The clamps in the two age functions absorb a position that
    // is slightly ahead.
    const auto W = processor.memory.writePosition.load();
    const auto S = (std::int64_t) juce::jmax (1, processor.memory.samplesPerLevel.load());
    const auto C = processor.memory.levelWriteIndex.load();
    const auto V = processor.memory.validLevelCount.load();
    // The number of levels that fill the spiral, at 0.02 s each: 1500 for 30 seconds.
    const auto M = (double) seconds / 0.02;
    // The longest half tick. Neighbouring turns lie radiusSpan / turns apart, so 0.36 of that
    // leaves a gap between their ticks: 18.24 of 50.7 at 3 turns. The cap of 20 takes over for
    // short memories.
    const auto Z = juce::jmin (0.36f * radiusSpan / turns, 20.0f);
    const auto memoryLength = (double) seconds * sr;

    const auto sampleAge = [&] (std::int64_t position) { return (float) juce::jlimit (0.0, 1.0, (double) (W - position) / memoryLength); };
    // Measures age from the last finished level instead of the write position, which puts grains
    // and voice lines on the same grid as the ticks. The start of level C - 1 gives 1 / M, exactly
    // the age of the first tick.
    const auto cellAge = [&] (std::int64_t position) { return (float) juce::jlimit (0.0, 1.0, (double) (S * C - position) / (double) S / M); };

    {
        std::array<juce::Path, 8> bands;
        // One path per snippet of each voice, so that all ticks of a snippet can be stroked
        // together in its colour.
        std::array<std::array<juce::Path, qnby::dsp::ReplyPlan::maxSnippets>, QuenbryProcessor::numVoices> snippetPaths;

        // Finds the first snippet that overlaps the samples from "from" up to, but not including,
        // "to". Lower voices win, then lower snippets, so a stretch used by two voices is coloured
        // for one of them.
        const auto snippetOver = [&voices] (std::int64_t from, std::int64_t to, size_t& voiceOut, int& snippetOut)
        {
            for (size_t v = 0; v < voices.size(); ++v)
            {
                if (voices[v].status == nullptr)
                    continue;
                for (int s = 0; s < snippetsOf (voices[v].plan); ++s)
                {
                    const auto& snippet = voices[v].plan.snippets[(size_t) s];
                    if (snippet.start < to && from < snippet.end)
                    {
                        voiceOut = v;
                        snippetOut = s;
                        return true;
                    }
                }
            }
            return false;
        };

        // Walks from the newest level inwards, two levels to a tick. The condition on l + 1 leaves
        // out a last level without a partner.
        for (std::int64_t l = 0; l + 1 < V; l += 2)
        {
            const auto i1 = C - l - 1, i0 = C - l - 2;
            const auto level = juce::jmax (processor.memory.levelAt (i0), processor.memory.levelAt (i1));
            if (! (level >= 0.003f) || ! std::isfinite (level)) // also a level that cannot be read
                continue;

            const auto a = (float) ((double) (l + 1) / M);
            // The power of 0.7 lifts quiet sound: level 0.1 draws about 0.2 of the full length,
            // not 0.1. The lower limit of 0.6 keeps faint sound visible.
            const auto half = juce::jlimit (0.6f, Z, std::pow (level, 0.7f) * Z);
            juce::Path* target = nullptr;
            size_t voice = 0;
            int snippet = 0;
            // The pair is tested newer level first, so where two snippets meet inside a tick the
            // newer half decides its colour. Ticks without a snippet go into one of eight age
            // bands, each needing just one stroke call.
            if (snippetOver (i1 * S, i1 * S + S, voice, snippet) || snippetOver (i0 * S, i1 * S, voice, snippet))
                target = &snippetPaths[voice][(size_t) snippet];
            else
                target = &bands[(size_t) juce::jlimit (0, 7, (int) (a * 8.0f))];

            target->startNewSubPath (point (a, -half));
            target->lineTo (point (a, half));
        }

        for (size_t b = 0; b < bands.size(); ++b)
        {
            // Uses the middle of the band as its age: alpha is about 0.83 for the newest band and
            // 0.12 for the oldest.
            const auto alpha = std::pow (1.0f - ((float) b + 0.5f) / 8.0f, 1.4f) * 0.8f + 0.1f;
            g.setColour (withAlphaFraction (ink, alpha));
            g.strokePath (bands[b], juce::PathStrokeType (1.1f));
        }
        for (size_t v = 0; v < voices.size(); ++v)
        {
            for (int s = 0; s < snippetsOf (voices[v].plan); ++s)
            {
                if (snippetPaths[v][(size_t) s].isEmpty())
                    continue;
                g.setColour (snippetColour (voices[v].plan.snippets[(size_t) s]));
                g.strokePath (snippetPaths[v][(size_t) s], juce::PathStrokeType (1.8f));
            }
        }
    }

    // Phrase arcs and onset dots run 4 units outside the longest possible tick, so they do not
    // cross the ticks of their own turn.
    const auto rho = Z + 4.0f;
    const auto oldest = W - F;
    // Starts at p1, the newer end, and goes back in time. An empty or reversed range draws
    // nothing, as when clipping to the oldest sample has used it up.
    const auto drawArc = [&] (std::int64_t p0, std::int64_t p1)
    {
        if (p0 >= p1)
            return;
        const auto a1 = sampleAge (p1);
        const auto span = sampleAge (p0) - a1;
        // Segments follow the length of the arc: a tenth of the spiral at 3 turns takes 120. Very
        // short arcs still get two.
        auto n = (int) (span * 400.0f * turns);
        if (n < 3)
            n = 2;
        juce::Path arc;
        arc.startNewSubPath (point (a1, rho));
        for (int i = 1; i <= n; ++i)
            arc.lineTo (point (a1 + (float) i * span / (float) n, rho));
        g.setColour (withAlphaFraction (ink, (std::pow (1.0f - a1, 1.4f) * 0.75f + 0.15f) * 0.8f));
        g.strokePath (arc, juce::PathStrokeType (1.2f));
    };

    const auto phraseCount = processor.detector.phraseCount.load();
    // Goes back from the newest phrase and at most one ring length, since older entries have been
    // overwritten.
    for (std::int64_t k = phraseCount - 1; k >= 0 && k >= phraseCount - qnby::dsp::PhraseDetector::phraseRingSize; --k)
    {
        const auto phrase = processor.detector.phraseAt (k);
        // The phrases come in time order, so once one has left the memory the earlier ones have
        // too.
        if (phrase.end <= oldest)
            break;
        drawArc (juce::jmax (phrase.start, oldest), phrase.end);
    }
    // A phrase still being played has no end yet, so its arc runs up to the write position. A
    // negative start means that none is open.
    if (const auto open = processor.detector.currentPhraseStart.load(); open >= 0)
        drawArc (juce::jmax (open, oldest), W);

    const auto onsetCount = processor.detector.onsetCount.load();
    for (std::int64_t k = onsetCount - 1; k >= 0 && k >= onsetCount - qnby::dsp::PhraseDetector::onsetRingSize; --k)
    {
        const auto position = processor.detector.onsetAt (k);
        if (position < oldest)
            break;
        const auto age = sampleAge (position);
        g.setColour (withAlphaFraction (ink, std::pow (1.0f - age, 1.4f) * 0.75f + 0.15f));
        g.fillEllipse (juce::Rectangle<float> (3.6f, 3.6f).withCentre (point (age, rho)));
    }

    for (size_t i = 0; i < processor.fog.grainPositions.size(); ++i)
    {
        const auto position = processor.fog.grainPositions[i].load();
        const auto level = processor.fog.grainLevels[i].load();
        // Skips slots with a negative position, positions not yet written or already out of the
        // memory, and grains too quiet to see. Writing the level test as a negation also drops a
        // NaN.
        if (position < 0 || position >= W || W - position > F || ! (level > 0.01f))
            continue;
        // The root makes soft grains easier to see: level 0.25 gives a diameter of 7.5, against 11
        // at full level. The slot number spreads the dots over five tracks across the spiral, so
        // grains of similar age do not all overlap.
        const auto grain = std::sqrt (juce::jmin (level, 1.0f));
        const auto diameter = 2.0f * (3.5f * grain + 2.0f);
        g.setColour (withAlphaFraction (p[5], 0.55f * grain + 0.35f));
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter)
                           .withCentre (point (cellAge (position), (float) ((int) (i % 5) - 2) * Z * 0.45f)));
    }

    // A voice line bows to one side of the straight way into the centre.
    const auto voiceLine = [&] (std::int64_t sample, juce::Colour colour, float width)
    {
        const auto from = point (cellAge (sample), 0.0f);
        // Adds to the midpoint a vector at right angles to the line, 0.35 of its length. The curve
        // itself bows out half as far as its control point.
        const auto control = (from + c) / 2.0f + juce::Point<float> (from.y - c.y, -(from.x - c.x)) * 0.35f;
        juce::Path line;
        line.startNewSubPath (from);
        line.quadraticTo (control, c);
        g.setColour (colour);
        g.strokePath (line, juce::PathStrokeType (width));
    };

    for (const auto& voice : voices)
    {
        if (voice.status == nullptr)
            continue;
        const auto count = snippetsOf (voice.plan);
        // Clamped because the index and the plan are read separately and might not match; an empty
        // plan gives 0.
        const auto current = juce::jlimit (0, juce::jmax (count - 1, 0), (int) voice.status->snippetIndex);
        for (int s = 0; s < count; ++s)
        {
            const auto& snippet = voice.plan.snippets[(size_t) s];
            const auto colour = snippetColour (snippet);
            // The current snippet gets the stronger line below, drawn from the actual play
            // position. Unchanged snippets get no line of their own, as their colour is ink.
            if (s == current || colour == ink)
                continue;
            voiceLine ((snippet.start + snippet.end) / 2, colour.withAlpha ((juce::uint8) 77), 1.0f);
        }
        const auto colour = count > 0 ? snippetColour (voice.plan.snippets[(size_t) current]) : ink;
        voiceLine (voice.status->memoryPosition, withAlphaFraction (colour, colour == ink ? 0.55f : 0.85f), 1.4f);
    }

    const auto answerLevel = processor.voiceLevel.load();
    // The root widens the response to quiet answers: level 0.25 already gives a glow of 0.5. A
    // level that is not finite counts as silence.
    const auto glow = std::isfinite (answerLevel) ? juce::jlimit (0.0f, 1.0f, std::sqrt (juce::jmax (answerLevel, 0.0f))) : 0.0f;
    const auto circle = [c] (float radius) { return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c); };
    g.setColour (withAlphaFraction (ink, 0.12f + 0.3f * glow));
    g.drawEllipse (circle (44.0f + 20.0f * glow), 1.0f);
    g.setColour (withAlphaFraction (ink, 0.25f + 0.5f * glow));
    g.drawEllipse (circle (34.0f + 12.0f * glow), 1.0f);
    // The background disc covers the inner ends of the voice lines, which all run to the centre,
    // so it must be painted after them.
    g.setColour (p[0]);
    g.fillEllipse (circle (24.0f));
    g.setColour (ink);
    g.drawEllipse (circle (24.0f), 2.0f);
    g.fillEllipse (circle (9.0f + 4.0f * glow));
}

void SpiralView::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
    {
        if (onContextMenu)
            onContextMenu (event);
        return;
    }
    // Set for presses that are not popup clicks, so the release after a context menu does nothing.
    pressed = true;
    startTimer (holdMs);
}

// Fires once per press. If freeze is already on, held stays false: the release then leaves freeze
// alone and asks for an answer like a tap.
void SpiralView::timerCallback()
{
    stopTimer();
    auto* freeze = processor.parameters.getParameter ("freeze");
    if (pressed && freeze != nullptr && freeze->getValue() < 0.5f)
    {
        held = true;
        tolvane::platform::setPlainValueNotifyingHost (*freeze, 1.0f);
    }
}

// Undoes only a freeze that this press switched on. The timer stops first, so that a short tap
// cannot freeze the memory after its release.
void SpiralView::mouseUp (const juce::MouseEvent&)
{
    stopTimer();
    if (! pressed)
        return;
    pressed = false;
    if (held)
    {
        held = false;
        if (auto* freeze = processor.parameters.getParameter ("freeze"))
            tolvane::platform::setPlainValueNotifyingHost (*freeze, 0.0f);
    }
    else
    {
        processor.answerNowRequest = true;
    }
}
} // namespace qnby::ui
