/*
 * Turns an effect type number into a new effect object that the caller owns. The numbers are the
 * row numbers of the table in EffectCatalogue.cpp, so a type added or moved must change in both
 * places. The object comes back unprepared: call prepare with the real sample rate before
 * processing, since that is where buffers are sized.
 */
#include "shared/effects/EffectFactory.h"

#include "shared/effects/CombFx.h"
#include "shared/effects/CrusherFx.h"
#include "shared/effects/DelayFx.h"
#include "shared/effects/DriveFx.h"
#include "shared/effects/FilterFx.h"
#include "shared/effects/FoldFx.h"
#include "shared/effects/ModFx.h"
#include "shared/effects/PhaserFx.h"
#include "shared/effects/PitchFx.h"
#include "shared/effects/ReverbFx.h"
#include "shared/effects/ReverseFx.h"
#include "shared/effects/RingmodFx.h"
#include "shared/effects/ShimmerFx.h"
#include "shared/effects/StutterFx.h"
#include "shared/effects/TapeFx.h"
#include "shared/effects/TremoloFx.h"

namespace brnx
{

std::unique_ptr<Effect> makeEffect (int type)
{
    switch (type)
    {
        case 0: return std::make_unique<DriveFx>();
        case 1: return std::make_unique<CrusherFx>();
        case 2: return std::make_unique<FilterFx>();
        case 3: return std::make_unique<ModFx>();
        case 4: return std::make_unique<TremoloFx>();
        case 5: return std::make_unique<DelayFx>();
        case 7: return std::make_unique<PhaserFx>();
        case 8: return std::make_unique<RingmodFx>();
        case 9: return std::make_unique<PitchFx>();
        case 10: return std::make_unique<StutterFx>();
        case 11: return std::make_unique<TapeFx>();
        case 12: return std::make_unique<CombFx>();
        case 13: return std::make_unique<FoldFx>();
        case 14: return std::make_unique<ReverseFx>();
        case 15: return std::make_unique<ShimmerFx>();
        // Type 6, the reverb, has no case of its own and lands here together with numbers outside
        // 0..15, so the result is never null.
        default: return std::make_unique<ReverbFx>();
    }
}

} // namespace brnx
