/*
 * Processor members for the MIDI side of a block, for mix and clipping arithmetic, and for reading
 * playback state. The status and row queries read atomics one by one, so a result is not a single
 * frozen moment.
 */
#include "plugins/quenbry/QuenbryProcessor.h"

void QuenbryProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    handleMidi (midi);
    midi.clear();
}

std::pair<float, float> QuenbryProcessor::computeMixGains (float mix)
{
    const float m = juce::jlimit (0.0f, 1.0f, mix);
    // Spreads the mix over -36 to +36 dB, and only the quieter side is turned down. At 0.5 both
    // gains are 1; at 0.75, d is 18, so dry is about 0.126 and wet stays 1.
    const float d = (m - 0.5f) * 72.0f;
    auto gain = [] (float db) { return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f); };
    float dry = d <= 0.0f ? 1.0f : gain (-d);
    float wet = d >= 0.0f ? 1.0f : gain (d);
    // 36 dB down is still audible, so the last twentieth at each end fades linearly to exact zero.
    if (m < 0.05f)
        wet *= m / 0.05f;
    if (m > 0.95f)
        dry *= (1.0f - m) / 0.05f;
    return { dry, wet };
}

float QuenbryProcessor::softClip (float x)
{
    const float a = std::abs (x);
    if (a <= 0.9f)
        return x;
    // The curve leaves 0.9 with slope 1, so there is no kink, and it levels off at 0.98. An input
    // of 1.0 gives about 0.968.
    return std::copysign (0.9f + 0.08f * std::tanh ((a - 0.9f) / 0.08f), x);
}

std::int64_t QuenbryProcessor::alignToBeatGrid (std::int64_t due) const
{
    return due;
}

QuenbryProcessor::ConversationStatus QuenbryProcessor::getConversationStatus() const
{
    ConversationStatus status;
    for (int i = 0; i < numVoices; ++i)
    {
        status.voices[(size_t) i] = { voicePosition[(size_t) i].load(), voiceSnippet[(size_t) i].load(),
                                      voicePlaying[(size_t) i].load(), voiceReplyNumber[(size_t) i].load() };
        status.anyVoicePlaying = status.anyVoicePlaying || status.voices[(size_t) i].playing;
    }
    // Loaded once, so the sign test and the division use the same value.
    const auto countdown = replyCountdown.load();
    status.secondsUntilAnswer = countdown < 0 ? -1.0 : (double) countdown / memory.sampleRate.load();
    status.lastReplyNumber = lastReplyNumber.load();
    return status;
}

bool QuenbryProcessor::readReply (std::int64_t, qnby::dsp::ReplyPlan&) const
{
    return false;
}

bool QuenbryProcessor::isRowActive (int row) const
{
    bool anySolo = false;
    for (const auto& solo : rowSoloed)
        anySolo = anySolo || solo.load();
    // One solo anywhere makes the mutes irrelevant: a row both soloed and muted is active.
    return anySolo ? rowSoloed[(size_t) row].load() : ! rowMuted[(size_t) row].load();
}
