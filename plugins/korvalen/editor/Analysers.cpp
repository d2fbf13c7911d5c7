/*
 * Turns the engine's three sample rings into live pictures: a spectrum, a stereo trace and a
 * correlation meter. On a timer tick a view runs update, which copies recent frames through
 * readScopeBuffers and folds them into the view's own smoothed state, then asks for a repaint.
 * Painting works from that state and does not read the rings. The views share nothing but the
 * processor they refer to, which must outlive them. Smoothing is computed from the elapsed seconds
 * in dt, so its speed does not depend on the tick rate.
 */
#include "plugins/korvalen/editor/Analysers.h"

#include "plugins/korvalen/editor/Meters.h"
#include "plugins/korvalen/processor/KorvalenProcessor.h"

#include <cmath>

namespace krvn::ui
{
namespace
{
// A one-pixel outline centred on the rectangle's edges.
void strokeRectangle (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::Path path;
    path.addRectangle (area);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

// The clip stays in force until the graphics state is restored, so callers open a ScopedSaveState
// first.
void clipToRoundedRectangle (juce::Graphics& g, juce::Rectangle<float> area, float corner)
{
    juce::Path path;
    path.addRoundedRectangle (area, corner);
    g.reduceClipRegion (path);
}
} // namespace

void readScopeBuffers (const krvn::dsp::ScopeBuffers& scope, std::uint32_t writeCount, int count,
                       float* out0, float* out1, float* out2)
{
    using Scope = krvn::dsp::ScopeBuffers;
    float* outputs[3] = { out0, out1, out2 };
    for (int ring = 0; ring < 3; ++ring)
    {
        if (outputs[ring] == nullptr)
            continue;
        const auto& source = scope.rings[(size_t) ring];
        // Unsigned arithmetic lets the start lie before zero: with writeCount 10 and count 16,
        // first is 2^32 - 6, and the mask turns that into the last six slots of the ring, followed
        // by slots 0 to 9. A count longer than the ring would read slots twice.
        const std::uint32_t first = writeCount - (std::uint32_t) std::max (count, 0);
        for (int i = 0; i < count; ++i)
        {
            // A sample that is no number would stay in every sum and curve; it reads as silence.
            const float value = source[(first + (std::uint32_t) i) & Scope::ringMask];
            outputs[ring][i] = std::isfinite (value) ? value : 0.0f;
        }
    }
}

void readScopeBuffers (const krvn::dsp::ScopeBuffers& scope, int count, float* out0, float* out1, float* out2)
{
    // The acquire load keeps the sample reads from being moved ahead of the read of the count.
    readScopeBuffers (scope, scope.writeCount.load (std::memory_order_acquire), count, out0, out1, out2);
}

//==============================================================================
SpectrumView::SpectrumView (const theme::Riso* r, KorvalenProcessor& p)
    : LiveDisplay ("Spectrum", false), riso (r), processor (p)
{
    // A Hann window: zero at both ends, near one in the middle, with an average of about one half.
    // The level scale in analyse relies on that average.
    for (int i = 0; i < fftSize; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (fftSize - 1));
    // The curves start at the floor that analyse returns for silence, so the first frame can only
    // rise or stay.
    inputCurve.fill (-120.0f);
    outputCurve.fill (-120.0f);
    peakCurve.fill (-120.0f);
}

SpectrumView::~SpectrumView() = default;

void SpectrumView::analyse (const float* x, float* levels)
{
    // The mean is removed before windowing, because the window spreads a constant offset into the
    // neighbouring bins. The lowest band sits at bin 1.7 at 48 kHz, close enough to pick it up.
    double sum = 0.0;
    for (int i = 0; i < fftSize; ++i)
        sum += x[i];
    const float mean = (float) (sum / fftSize);
    for (int i = 0; i < fftSize; ++i)
        work[(size_t) i] = (x[i] - mean) * window[(size_t) i];
    std::fill (work.begin() + fftSize, work.end(), 0.0f);

    // The transform works in place and needs room for 2 * fftSize floats. Magnitudes come back in
    // work, with bin 2048 at half the frame rate.
    fft.performFrequencyOnlyForwardTransform (work.data());

    const double hostRate = processor.getSampleRate();
    const int decimation = std::max (1, processor.engine.scope.decimation.load (std::memory_order_relaxed));
    // The rings run at the host rate divided by the decimation, so 96 kHz with a decimation of 2
    // gives 48 kHz. A host rate not yet set counts as 48 kHz, and the decimation is held at 1 or
    // more to keep the division valid.
    const double frameRate = (hostRate > 0.0 ? hostRate : 48000.0) / decimation;

    // Ninety-five equal ratios of about 1.075 lead from 20 Hz in band 0 to 20 kHz in band 95. A
    // band reaches half a step, in ratio, to either side of its centre.
    const double q = std::pow (1000.0, 1.0 / 95.0);
    const double halfStep = std::sqrt (q);
    for (int j = 0; j < numBands; ++j)
    {
        // The band's centre as a fractional bin: 20 Hz at 48 kHz gives 20 * 4096 / 48000, about
        // 1.7.
        const double l = 20.0 * std::pow (q, (double) j) * fftSize / frameRate;
        const double lo = l / halfStep, hi = l * halfStep;
        double magnitude = 0.0;
        // Low bands are narrower than the bin spacing and may contain no bin at all, so they
        // interpolate between two neighbours. At 48 kHz this holds up to about 240 Hz; from there
        // on a band spans at least 1.5 bins and so includes a whole one.
        if (hi - lo < 1.5)
        {
            const int i = juce::jlimit (0, fftSize / 2 - 1, (int) l);
            magnitude = work[(size_t) i] + (l - i) * (work[(size_t) i + 1] - work[(size_t) i]);
        }
        else
        {
            // Wide bands take their strongest bin, so a single tone keeps its level however many
            // bins share the band. Bands wholly above half the frame rate get last below first,
            // skip the loop and end at the floor.
            const int first = std::max ((int) std::ceil (lo), 1);
            const int last = std::min ((int) hi, fftSize / 2);
            for (int bin = first; bin <= last; ++bin)
                magnitude = std::max (magnitude, (double) work[(size_t) bin]);
        }
        // A full-scale sine peaks at 4096 * 0.5 * 0.5 = 1024: one half is the window's average,
        // the other the share of a real sine that falls in the positive frequencies.
        const double level = magnitude / 1024.0;
        // Zero and non-finite levels skip the logarithm and read as -120 dB, which keeps them out
        // of the running curves.
        levels[j] = std::isfinite (level) && level > 0.0 ? (float) std::max (20.0 * std::log10 (level), -120.0) : -120.0f;
    }
}

// A weighted average with triangular weights: width 1 gives 1, 2, 1 divided by 4. Past either end
// the outermost band is repeated. Source and destination must be different arrays, since later
// bands still need the unsmoothed values of earlier ones.
void SpectrumView::smoothBands (const float* source, float* destination, int width)
{
    for (int i = 0; i < numBands; ++i)
    {
        float sum = 0.0f, weights = 0.0f;
        for (int j = i - width; j <= i + width; ++j)
        {
            const float weight = (float) (width + 1 - std::abs (j - i));
            sum += weight * source[juce::jlimit (0, numBands - 1, j)];
            weights += weight;
        }
        destination[i] = sum / weights;
    }
}

void SpectrumView::update (float dt)
{
    // One array holds three blocks of fftSize: input, left output and right output. The mono mix
    // then overwrites the left block, so the output curve shows the sum of the channels and
    // opposite signals cancel in it.
    float* input = samples.data();
    float* output = samples.data() + fftSize;
    float* outputRight = samples.data() + 2 * fftSize;
    readScopeBuffers (processor.engine.scope, fftSize, input, output, outputRight);
    for (int i = 0; i < fftSize; ++i)
        output[i] = (output[i] + outputRight[i]) * 0.5f;

    Bands newInput, newOutput;
    analyse (input, newInput.data());
    analyse (output, newOutput.data());

    // The share of the remaining distance covered in dt: after 0.07 seconds a rising curve has
    // closed about 63 percent of it. On the first frame the share is 1, so the curves jump to the
    // signal instead of climbing from the floor.
    const float attack = firstFrame ? 1.0f : 1.0f - std::exp (-dt / 0.07f);
    const float release = firstFrame ? 1.0f : 1.0f - std::exp (-dt / 0.45f);
    for (size_t k = 0; k < (size_t) numBands; ++k)
    {
        // The input falls at 0.6 of the output's share, so its fill lingers behind the output
        // curve.
        inputCurve[k] += (newInput[k] - inputCurve[k]) * (newInput[k] > inputCurve[k] ? attack : 0.6f * release);
        outputCurve[k] += (newOutput[k] - outputCurve[k]) * (newOutput[k] > outputCurve[k] ? attack : release);
        // The peak sinks by a steady 9 dB per second and is held up by the smoothed output curve,
        // not by the raw level.
        peakCurve[k] = firstFrame ? outputCurve[k] : std::max (peakCurve[k] - 9.0f * dt, outputCurve[k]);
    }
    firstFrame = false;
}

void SpectrumView::timerCallback()
{
    update (tickSeconds);
    repaint();
}

void SpectrumView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float b = h - 18.0f;
    // Frequency runs logarithmically, 20 Hz at 0 and 20 kHz at w, so 200 Hz lands on a third of
    // the width.
    const auto xOfFrequency = [w] (float f) { return std::log (f / 20.0f) / std::log (1000.0f) * w; };
    // Maps -84 dB to the baseline b and -12 dB to 8 pixels from the top, with -48 dB halfway.
    // Levels outside that range are pinned to the nearer end.
    const auto yOf = [b] (float v) { return b - (juce::jlimit (-84.0f, -12.0f, v) + 84.0f) / 72.0f * (b - 8.0f); };

    theme::drawWell (g, getLocalBounds().toFloat(), 6.0f);
    {
        juce::Graphics::ScopedSaveState wellClip (g);
        clipToRoundedRectangle (g, box (1, 1, w - 2, h - 2), 5.0f);

        g.setFont (theme::font (riso->book, 9.0f));
        for (const int frequency : { 50, 100, 200, 500, 1000, 2000, 5000, 10000 })
        {
            const float x = (float) juce::roundToInt (xOfFrequency ((float) frequency)) + 0.5f;
            g.setColour (theme::colour (theme::wellLine));
            g.fillRect (box (x - 0.5f, 8, 1, b - 4));
            const auto text = frequency < 1000 ? juce::String (frequency) : juce::String (frequency / 1000) + "k";
            g.setColour (theme::colour (theme::sage));
            g.drawText (text, box (x - 16, h - 14, 32, 11), juce::Justification::centred, false);
        }

        g.setColour (theme::colour (theme::wellLine));
        for (const int level : { -24, -48, -72 })
        {
            const float y = (float) juce::roundToInt (yOf ((float) level)) + 0.5f;
            // The top line stops earlier because its label carries the unit and is wider.
            g.fillRect (box (0, y - 0.5f, level == -24 ? w - 46 : w - 30, 1));
        }

        Bands input, output, peak;
        smoothBands (inputCurve.data(), input.data(), 3);
        smoothBands (outputCurve.data(), output.data(), 1);
        smoothBands (peakCurve.data(), peak.data(), 2);
        // The peak line stays at least 1 dB above the drawn output. The two are smoothed with
        // different widths, so without this they could cross or cover each other.
        for (size_t j = 0; j < (size_t) numBands; ++j)
            peak[j] = std::max (peak[j], output[j] + 1.0f);

        juce::Graphics::ScopedSaveState plotClip (g);
        // Keeps the curves and their strokes out of the label strip below the baseline.
        g.reduceClipRegion (box (0, 0, w, b).toNearestInt());

        const auto curve = [&] (const Bands& levels) {
            std::vector<juce::Point<float>> points;
            points.reserve ((size_t) numBands);
            // Bands are evenly spaced in log frequency, so even steps in x agree with
            // xOfFrequency.
            for (int j = 0; j < numBands; ++j)
                points.emplace_back ((float) j / 95.0f * w, yOf (levels[(size_t) j]));
            return theme::makeSmoothPath (points);
        };
        // Takes its path by value: the closing edges go into a copy, and outputPath stays open for
        // its stroke later.
        const auto area = [&] (juce::Path path) {
            path.lineTo (w, b);
            path.lineTo (0, b);
            path.closeSubPath();
            return path;
        };

        g.setGradientFill (juce::ColourGradient (theme::withAlpha (theme::slate, 0x80), 0, 8, theme::withAlpha (theme::slate, 0x38), 0, b, false));
        g.fillPath (area (curve (input)));
        const auto outputPath = curve (output);
        g.setGradientFill (juce::ColourGradient (theme::withAlpha (theme::cream, 0x57), 0, 8, theme::withAlpha (theme::cream, 0x08), 0, b, false));
        g.fillPath (area (outputPath));
        g.setColour (theme::withAlpha (theme::amber, 0x8c));
        g.strokePath (curve (peak), roundStroke (1.1f));
        g.setColour (theme::colour (theme::cream));
        g.strokePath (outputPath, roundStroke (2.0f));
    }

    g.setColour (juce::Colour (0xff3a433e));
    g.fillRect (box (0, b, w, 1));
    g.setColour (theme::colour (theme::sage));
    g.setFont (theme::font (riso->book, 9.0f));
    for (const int level : { -24, -48, -72 })
    {
        const auto text = minusSign + juce::String (-level) + (level == -24 ? " dB" : "");
        g.drawText (text, box (w - 60, (float) juce::roundToInt (yOf ((float) level)) - 5.5f, 51, 12), juce::Justification::centredRight, false);
    }

    g.setFont (theme::font (riso->semi, 9.5f, 0.12f));
    g.drawText ("SPECTRUM", box (11, 7, 120, 13), juce::Justification::centredLeft, false);
    g.setColour (theme::colour (theme::pewter));
    g.setFont (theme::font (riso->book, 9.0f));
    g.drawText ("Hz", box (9, h - 14, 20, 11), juce::Justification::centredLeft, false);

    // The legend's samples repeat the colours and line widths of the curves, so a change to either
    // belongs in both places.
    const float o = w - 152.0f;
    g.setColour (theme::withAlpha (theme::slate, 0x99));
    g.fillRoundedRectangle (box (o, 7, 12, 7), 1.5f);
    g.setColour (theme::colour (theme::cream));
    g.drawLine (o + 40, 10.5f, o + 52, 10.5f, 2.0f);
    g.setColour (theme::withAlpha (theme::amber, 0xb2));
    g.drawLine (o + 88, 10.5f, o + 100, 10.5f, 1.1f);
    g.setColour (theme::colour (theme::sage));
    g.setFont (theme::font (riso->semi, 9.0f, 0.07f));
    g.drawText ("IN", box (o + 17, 4, 22, 13), juce::Justification::centredLeft, false);
    g.drawText ("OUT", box (o + 57, 4, 30, 13), juce::Justification::centredLeft, false);
    g.drawText ("PEAK", box (o + 105, 4, 40, 13), juce::Justification::centredLeft, false);
}

//==============================================================================
ScopeView::ScopeView (const theme::Riso* r, KorvalenProcessor& p)
    : LiveDisplay ("Stereo scope", false), riso (r), processor (p)
{
}

ScopeView::~ScopeView() = default;

void ScopeView::update (float dt)
{
    // The square image has twice the component's shorter side in pixels, for a finer trace, and at
    // least 16. A change of size starts an empty image and drops the trail.
    const int side = 2 * std::max (std::min (getWidth(), getHeight()), 8);
    if (! image.isValid() || image.getWidth() != side)
        image = juce::Image (juce::Image::ARGB, side, side, true);

    // Old traces fade to about 37 percent in 0.1 seconds, also on ticks that draw nothing new.
    image.multiplyAllAlphas (std::exp (-dt / 0.1f));

    // The count wraps at 2^32; the signed difference keeps counting across the wrap, and a count
    // that went back (a reset engine) still reads as negative.
    const auto& scope = processor.engine.scope;
    const std::uint32_t writeCount = scope.writeCount.load (std::memory_order_acquire);
    const auto n = (std::int32_t) (writeCount - lastWriteCount);
    // Stored ahead of the early returns, so a count that went back costs one tick and the next
    // measures from the new value. Batches under 16 frames are dropped, not carried over.
    lastWriteCount = writeCount;
    framesDrawn = 0;
    if (n < 0)
        return;
    const int count = std::min ((int) n, maxFramesPerTick);
    if (count < 16)
        return;

    // Reads up to the same count that n was measured from. Loading it again could bring in newer
    // frames, which the next tick would draw a second time.
    readScopeBuffers (scope, writeCount, count, nullptr, left.data(), right.data());

    float loudest = 0.0f;
    for (int k = 0; k < count; ++k)
        loudest = std::max (loudest, std::abs (left[(size_t) k]) + std::abs (right[(size_t) k]));
    // The sum of both magnitudes is the larger of |l + r| and |l - r|, so the furthest excursion
    // lands at 0.66 of the half side. A loudest value of 1 gives a gain of about 0.93; the 0.003
    // limit caps the gain at 220, so near silence stays small.
    const float target = 0.66f / std::max (0.003f, 0.7071f * loudest);
    // The gain drops quickly when the signal grows and recovers slowly. Zero marks a gain not yet
    // set, which takes the target at once.
    if (gain > 0.0f)
        gain += (target - gain) * (gain > target ? 1.0f - std::exp (-dt / 0.08f) : 1.0f - std::exp (-dt / 0.6f));
    else
        gain = target;

    const float a = (float) side / 2.0f;
    const float scale = gain * 0.7071f * a;
    juce::Path path;
    // Every second frame becomes a point, which halves the path to stroke. Equal channels give a
    // vertical line, while left alone moves up and to the left, towards the L label.
    for (int k = 0; k < count; k += 2)
    {
        const float l = left[(size_t) k], r = right[(size_t) k];
        const juce::Point<float> point (a + (r - l) * scale, a - (r + l) * scale);
        if (k == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    }

    juce::Graphics g (image);
    // A wide faint stroke gives the glow and a narrow brighter one the trace; both add to what is
    // left of earlier ticks.
    g.setColour (theme::withAlpha (theme::cream, 0x08));
    g.strokePath (path, roundStroke (7.0f));
    g.setColour (theme::withAlpha (theme::cream, 0x33));
    g.strokePath (path, roundStroke (1.3f));
    framesDrawn = count;
}

void ScopeView::timerCallback()
{
    update (tickSeconds);
    repaint();
}

void ScopeView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float e = w / 2.0f, f = h / 2.0f, c = std::min (w, h) / 2.0f, d = 0.7071f * c;

    g.setColour (theme::withAlpha (0xffffffff, 0x73));
    g.fillRect (box (0, 1, w, h));
    g.setColour (theme::colour (theme::well));
    g.fillRect (box (0, 0, w, h));
    g.setColour (theme::colour (theme::wellEdge));
    strokeRectangle (g, box (0.5f, 0.5f, w - 1, h - 1));
    strokeRectangle (g, box (4.5f, 4.5f, w - 9, h - 9));

    g.setColour (theme::colour (theme::wellLine));
    g.drawLine (e, f - c + 18, e, f + c - 6, 1.0f);
    g.drawLine (e - c + 6, f, e + c - 6, f, 1.0f);
    g.drawLine (e - d + 12, f - d + 12, e + d - 5, f + d - 5, 1.0f);
    g.drawLine (e + d - 12, f - d + 12, e - d + 5, f + d - 5, 1.0f);

    if (image.isValid())
    {
        juce::Graphics::ScopedSaveState saved (g);
        // The inner outline covers the pixel from 4 to 5, so the trace is clipped from 5 inwards.
        g.reduceClipRegion (box (5, 5, w - 10, h - 10).toNearestInt());
        // Images are drawn with the opacity of the current fill, so it is reset here.
        g.setOpacity (1.0f);
        g.drawImage (image, box (0, 0, w, h), juce::RectanglePlacement::stretchToFit);
    }

    g.setColour (theme::colour (theme::sage));
    g.setFont (theme::font (riso->semi, 9.5f));
    g.drawText ("M", box (e - 8, f - c + 5, 16, 13), juce::Justification::centred, false);
    g.drawText ("L", box (e - d - 1, f - d - 1, 16, 13), juce::Justification::centred, false);
    g.drawText ("R", box (e + d - 15, f - d - 1, 16, 13), juce::Justification::centred, false);
}

//==============================================================================
CorrelationView::CorrelationView (const theme::Riso* r, KorvalenProcessor& p)
    : LiveDisplay ("Correlation", false), riso (r), processor (p)
{
}

CorrelationView::~CorrelationView() = default;

void CorrelationView::update (float dt)
{
    readScopeBuffers (processor.engine.scope, numFrames, nullptr, left.data(), right.data());
    double s = 0.0, a = 0.0, b = 0.0;
    for (size_t i = 0; i < (size_t) numFrames; ++i)
    {
        const double l = left[i], r = right[i];
        s += l * r;
        a += l * l;
        b += r * r;
    }
    // The products are divided by both channels' energy, so a level difference does not count: r =
    // 0.5 * l still gives +1, and r = -l gives -1. Under a mean energy of 1e-7 per frame the meter
    // reads 0 instead of following noise. The tiny addend avoids 0 / 0 when one channel is silent.
    const float c = a + b < 0.0004096 ? 0.0f : (float) (s / std::sqrt (a * b + 1e-20));
    shown = firstFrame ? c : shown + (c - shown) * (1.0f - std::exp (-4.0f * dt));
    firstFrame = false;
}

juce::String CorrelationView::formatValue (float value)
{
    const float x = juce::jlimit (-1.0f, 1.0f, value);
    const auto digits = juce::String (std::abs (x), 2);
    // The minus appears only if a digit other than zero survives rounding: -0.004 becomes +0.00,
    // while -0.25 keeps its sign.
    return (x < 0.0f && digits.containsAnyOf ("123456789") ? minusSign : juce::String ("+")) + digits;
}

void CorrelationView::timerCallback()
{
    update (tickSeconds);
    repaint();
}

void CorrelationView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float x = juce::jlimit (-1.0f, 1.0f, shown);
    // +1 maps to 52, 0 to 88 and -1 to 124, the ends and middle of the column drawn below.
    const float y = 88.0f - 36.0f * x;
    const auto valueColour = theme::colour (x < 0.0f ? theme::orange : theme::cream);

    theme::drawWell (g, getLocalBounds().toFloat(), 6.0f);

    g.setColour (theme::colour (theme::sage));
    g.setFont (theme::font (riso->semi, 9.5f, 0.12f));
    g.drawText ("STEREO", box (11, 7, w - 12, 13), juce::Justification::centredLeft, false);
    g.setColour (theme::colour (theme::pewter));
    g.setFont (theme::font (riso->medium, 9.0f, 0.05f));
    g.drawText ("CORRELATION", box (11, 23, w - 12, 13), juce::Justification::centredLeft, false);

    {
        juce::Graphics::ScopedSaveState saved (g);
        clipToRoundedRectangle (g, box (21, 52, 7, 72), 3.0f);
        g.setColour (theme::colour (theme::wellGrid));
        g.fillRect (box (21, 52, 7, 72));
        g.setColour (theme::withAlpha (theme::red, 0x4c));
        g.fillRect (box (21, 88, 7, 36));
        g.setColour (valueColour);
        // The bar grows from the middle in either direction: 0.5 fills 70 to 88, and -0.5 fills 88
        // to 106.
        g.fillRect (box (21, std::min (y, 88.0f), 7, std::abs (y - 88.0f)));
    }

    g.setColour (theme::colour (theme::sage));
    g.fillRect (box (18, 87.5f, 13, 1));
    g.setFont (theme::font (riso->book, 9.0f));
    g.drawText ("+1", box (35, 48, 18, 12), juce::Justification::centredLeft, false);
    g.drawText ("0", box (35, 82, 18, 12), juce::Justification::centredLeft, false);
    g.drawText (minusSign + "1", box (35, 116, 18, 12), juce::Justification::centredLeft, false);
    g.setColour (theme::colour (theme::pewter));
    g.drawText ("mono", box (56, 48, 34, 12), juce::Justification::centredLeft, false);
    g.drawText ("wide", box (56, 82, 34, 12), juce::Justification::centredLeft, false);

    g.setColour (valueColour);
    g.setFont (theme::font (riso->medium, 17.0f));
    g.drawText (formatValue (shown), box (0, h - 31, w, 22), juce::Justification::centred, false);
}
} // namespace krvn::ui
