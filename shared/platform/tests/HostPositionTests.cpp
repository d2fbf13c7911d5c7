/*
 * Feeds readHostPosition play heads with sane and impossible numbers and checks which of them come
 * back as set optionals. Each table row is written into a PositionInfo, handed over by a
 * FakePlayHead and compared field by field with the expected reading. The rows show how far a bad
 * number reaches: a bad tempo or time signature is dropped alone, while a bad position takes the
 * bar start and the playing flag with it. After the table come heads that give little or nothing.
 */
#include "shared/platform/HostPosition.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tolvane::platform;

namespace
{
// NaN equals nothing, itself included, so this marker cannot be compared directly; expectRead asks
// std::isnan first.
constexpr double notGiven = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    // Left unset, this makes getPosition answer with an empty Optional, as `silent` does below.
    juce::Optional<PositionInfo> info;
};
} // namespace

TEST (HostPosition, ImpossibleNumbersReadAsNotGiven)
{
    struct Case
    {
        const char* name;
        double bpm, ppq, barStart;
        int numerator, denominator;
        bool playing;
        // expected; notGiven where the reader must drop the number
        double bpmRead, ppqRead, barStartRead;
        // Differs from `playing` in the three rows with an impossible position: true goes in,
        // false must come out.
        bool playingRead, signatureRead;
    };
    const Case cases[] = {
        { "sane", 120.0, 8.5, 8.0, 3, 4, true, 120.0, 8.5, 8.0, true, true },
        { "pre-roll", 90.0, -2.0, -4.0, 4, 4, true, 90.0, -2.0, -4.0, true, true },
        { "stopped", 120.0, 8.5, 8.0, 4, 4, false, 120.0, 8.5, 8.0, false, true },
        { "position NaN", 120.0, std::numeric_limits<double>::quiet_NaN(), 8.0, 4, 4, true, 120.0, notGiven, notGiven, false, true },
        { "position infinite", 120.0, -inf, 8.0, 4, 4, true, 120.0, notGiven, notGiven, false, true },
        { "position absurd", 120.0, 1.0e300, 8.0, 4, 4, true, 120.0, notGiven, notGiven, false, true },
        { "bar start NaN", 120.0, 8.5, std::numeric_limits<double>::quiet_NaN(), 4, 4, true, 120.0, 8.5, notGiven, true, true },
        { "tempo NaN", std::numeric_limits<double>::quiet_NaN(), 8.5, 8.0, 4, 4, true, notGiven, 8.5, 8.0, true, true },
        { "tempo infinite", inf, 8.5, 8.0, 4, 4, true, notGiven, 8.5, 8.0, true, true },
        { "tempo zero", 0.0, 8.5, 8.0, 4, 4, true, notGiven, 8.5, 8.0, true, true },
        { "tempo negative", -120.0, 8.5, 8.0, 4, 4, true, notGiven, 8.5, 8.0, true, true },
        { "signature zero", 120.0, 8.5, 8.0, 0, 4, true, 120.0, 8.5, 8.0, true, false },
        { "signature over zero", 120.0, 8.5, 8.0, 4, 0, true, 120.0, 8.5, 8.0, true, false },
        { "signature negative", 120.0, 8.5, 8.0, -3, 4, true, 120.0, 8.5, 8.0, true, false },
    };

    // If the reader wrongly drops a number, value_or turns the empty optional into NaN, which
    // fails the comparison. A lost tempo of 120 thus shows as NaN against 120.
    auto expectRead = [] (const std::optional<double>& read, double expected, const char* name, const char* what)
    {
        if (std::isnan (expected))
            EXPECT_FALSE (read.has_value()) << name << ": " << what;
        else
            EXPECT_EQ (read.value_or (notGiven), expected) << name << ": " << what;
    };

    for (const auto& c : cases)
    {
        FakePlayHead head;
        juce::AudioPlayHead::PositionInfo info;
        info.setBpm (c.bpm);
        info.setPpqPosition (c.ppq);
        info.setPpqPositionOfLastBarStart (c.barStart);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { c.numerator, c.denominator });
        info.setIsPlaying (c.playing);
        head.info = info;

        const auto read = readHostPosition (&head);
        // Holds for the rows with bad numbers too: `given` says that the head answered, not that
        // its numbers are usable.
        EXPECT_TRUE (read.given) << c.name;
        EXPECT_EQ (read.playing, c.playingRead) << c.name;
        expectRead (read.bpm, c.bpmRead, c.name, "tempo");
        expectRead (read.ppq, c.ppqRead, c.name, "position");
        expectRead (read.lastBarStartPpq, c.barStartRead, c.name, "bar start");
        EXPECT_EQ (read.timeSignature.has_value(), c.signatureRead) << c.name;
    }

    FakePlayHead tempoOnly;
    // The position is never set here, which is not the same as a NaN one: an absent position
    // leaves `playing` true, an impossible one clears it.
    juce::AudioPlayHead::PositionInfo playingNowhere;
    playingNowhere.setIsPlaying (true);
    tempoOnly.info = playingNowhere;
    EXPECT_TRUE (readHostPosition (&tempoOnly).playing) << "a host may play without naming a position";
    EXPECT_FALSE (readHostPosition (&tempoOnly).ppq.has_value());

    FakePlayHead silent;
    EXPECT_FALSE (readHostPosition (&silent).given) << "a host with no position";
    EXPECT_FALSE (readHostPosition (nullptr).playing) << "no play head";
}
