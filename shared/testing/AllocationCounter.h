#pragma once

#include <cstdint>

namespace tolvane::testing
{
// Counts heap allocations made on the constructing thread from construction on. Audio code
// must not allocate after prepareToPlay; a test wraps processBlock calls in one of these.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::int64_t count() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::int64_t start = 0;
    bool wasCounting = false;
};
} // namespace tolvane::testing
