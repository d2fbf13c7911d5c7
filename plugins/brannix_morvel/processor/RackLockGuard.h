#pragma once

#include "shared/platform/ScopedSpinWait.h"

namespace morvel
{
// The rack lock is waited for like every other hand-over lock.
using RackLockGuard = tolvane::platform::ScopedSpinWait;
} // namespace morvel
