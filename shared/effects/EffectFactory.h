#pragma once

#include "shared/effects/Effect.h"

#include <memory>

namespace brnx
{

// A new effect of the type's class in its reset state at 48000 Hz, buffers empty until prepare.
// Type 6 and every type outside 0..15 give the reverb. Allocates: never on the audio thread.
std::unique_ptr<Effect> makeEffect (int type);

} // namespace brnx
