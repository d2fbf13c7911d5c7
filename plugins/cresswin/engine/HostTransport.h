#pragma once

// What the host's play head said about one block.
struct HostTransport
{
    bool positionKnown = false; // the host gave a quarter-note position
    bool playing = false;
    double ppqPosition = 0.0;
    double bpm = 120.0;
    double lastBarStart = 0.0;
    int numerator = 4;
    int denominator = 4;
};
