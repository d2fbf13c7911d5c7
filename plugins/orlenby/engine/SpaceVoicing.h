#pragma once

// Every constant of the reverb's three engines for one "space" amount: room at the bottom,
// through chamber and hall, to a plate at the top.
struct SpaceVoicing
{
    float preDelayMs = 0.0f;
    float earlyLevel = 0.0f;
    float spread = 0.0f;
    float fdnSize = 0.0f;
    float decaySeconds = 0.0f;
    float dampingHz = 0.0f;
    float highPassHz = 0.0f;
    float modulation = 0.0f;
    float plateBlend = 0.0f;
    float plateDecay = 0.0f;
    float plateDampingHz = 0.0f;
    float wetDb = 0.0f;
    float fdnDb = 0.0f;
    float earlyDb = 0.0f;
};

SpaceVoicing computeSpaceVoicing (float amount);
