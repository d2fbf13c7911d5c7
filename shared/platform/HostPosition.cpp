/*
 * Takes one snapshot from the host's play head and copies each field into the result only after
 * its own check, so one bad number does not discard the others.
 */
#include "shared/platform/HostPosition.h"

#include <cmath>

namespace tolvane::platform
{
namespace
{
constexpr double largestPpq = 1.0e9;

std::optional<double> positionFrom (const juce::Optional<double>& value)
{
    // Written as a negated "<=" because every comparison with NaN is false: NaN is refused here
    // along with infinities, while exactly 1.0e9 passes.
    if (! value.hasValue() || ! (std::abs (*value) <= largestPpq))
        return {};
    return *value;
}
} // namespace

HostPosition readHostPosition (juce::AudioPlayHead* playHead)
{
    HostPosition result;
    if (playHead == nullptr)
        return result;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return result;

    result.given = true;

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
        result.bpm = *bpm;

    const auto ppq = position->getPpqPosition();
    result.ppq = positionFrom (ppq);
    if (result.ppq)
        result.lastBarStartPpq = positionFrom (position->getPpqPositionOfLastBarStart());
    // A NaN position has a value but leaves result.ppq empty, so playing becomes false.
    result.playing = position->getIsPlaying() && (result.ppq.has_value() || ! ppq.hasValue());

    if (const auto signature = position->getTimeSignature(); signature.hasValue() && signature->numerator > 0 && signature->denominator > 0)
        result.timeSignature = *signature;

    return result;
}
} // namespace tolvane::platform
