#pragma once

namespace krvn::dsp
{

// What the host told about its transport for one block; built by the processor from the play head.
struct HostTransport
{
    bool ppqValid = false;
    bool isPlaying = false;
    double ppqPosition = 0.0;
    double bpm = 120.0;
    bool barStartValid = false;
    double ppqPositionOfLastBarStart = 0.0;
    int timeSigNumerator = 4;
    int timeSigDenominator = 4;
};

} // namespace krvn::dsp
