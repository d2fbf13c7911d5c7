/*
 * Replaces the global operator new and delete so that a test can count the heap allocations of its
 * own thread. Each form of new goes through allocate or allocateAligned, which add to a per-thread
 * tally unless the malloc hooks already do. An AllocationCounter switches the tally on for its
 * lifetime and reports the growth since its construction.
 */
#include "shared/testing/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Never set back to zero: each counter subtracts the value it started from, so nested counters
// don't disturb each other.
thread_local std::int64_t allocationsOnThisThread = 0;
thread_local bool countingOnThisThread = false;
} // namespace

// MallocHooks.cpp counts at malloc level (so JUCE's HeapBlock is seen too) and then claims this;
// sanitizer builds leave malloc to the sanitizer and count here, at operator new.
extern "C" __attribute__ ((weak)) bool tolvaneMallocIsCounted() { return false; }

extern "C" void tolvaneNoteAllocation()
{
    if (countingOnThisThread)
        ++allocationsOnThisThread;
}

namespace
{
void* allocate (std::size_t size)
{
    // Where malloc itself is counted, noting the request here too would count it twice.
    if (! tolvaneMallocIsCounted())
        tolvaneNoteAllocation();

    // malloc may return null for zero bytes, which would be mistaken for running out of memory.
    if (size == 0)
        size = 1;

    if (void* p = std::malloc (size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (! tolvaneMallocIsCounted())
        tolvaneNoteAllocation();

    auto align = static_cast<std::size_t> (alignment);
    // Rounded up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 become (100 +
    // 63) / 64 * 64 = 128.
    auto rounded = (size + align - 1) / align * align;

    if (void* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so failure becomes null.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// free takes memory from both malloc and aligned_alloc, so every form of delete can share it.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace tolvane::testing
{
AllocationCounter::AllocationCounter()
    : start (allocationsOnThisThread), wasCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

// Puts back the earlier state instead of switching off, so an outer counter goes on counting.
AllocationCounter::~AllocationCounter() { countingOnThisThread = wasCounting; }

// Reads the calling thread's tally, so it must be called on the thread that constructed the
// counter.
std::int64_t AllocationCounter::count() const { return allocationsOnThisThread - start; }
} // namespace tolvane::testing
