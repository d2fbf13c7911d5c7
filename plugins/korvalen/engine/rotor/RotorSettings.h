#pragma once

namespace krvn::dsp
{

// One sub-block's settings of the rotating cabinet. Speeds in rpm, distances as the cabinet's
// 0..100 value (0.01 x value + 0.3 metres), angles as 0..1 (value^0.737 x 80 degrees).
struct RotorSettings
{
    int speedMode = 0; // 0 slow, 1 stop, 2 fast
    float drive = 0.3f;
    float balance = 0.0f; // -1 horn only .. 1 drum only
    float room = 0.2f;
    float mix = 1.0f; // all wet
    float outputGainDb = 0.0f;
    float hornSlowSpeed = 46.0f;
    float hornFastSpeed = 410.0f;
    float hornRampTime = 0.8f;
    float hornMicDistance = 35.0f;
    float hornMicAngle = 0.5f;
    float hornDirection = 1.0f;
    bool hornOff = false;
    float drumSlowSpeed = 41.0f;
    float drumFastSpeed = 400.0f;
    float drumRampTime = 11.0f;
    float drumMicDistance = 35.0f;
    float drumMicAngle = 0.0f;
    float drumDirection = -1.0f; // counter-rotating
    bool drumOff = false;
};

} // namespace krvn::dsp
