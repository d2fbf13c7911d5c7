#pragma once

namespace morvel
{

// The user's roll and cross-fade settings; copied in and out whole.
struct Settings
{
    bool keepLockedFx = true;
    bool keepLockedValues = true;
    bool keepOrder = false;
    int heatMode = 0;   // 0 auto, 1 soft, 2 medium, 3 carnage
    float glide = 1.5f; // seconds: fade time of rolls and mutations
    float tail = 4.0f;  // seconds: tail of a cross-fade after a replaced or restructured rack
};

} // namespace morvel
