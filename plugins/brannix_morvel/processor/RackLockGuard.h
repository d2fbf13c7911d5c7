#pragma once

#include <juce_core/juce_core.h>

namespace morvel
{

// Holds the rack lock for a scope, for every thread but the audio thread (which only tries it).
// One try, then up to 20 more, then a yield before each further try. Written on tryEnter so the
// whole wait is visible to the thread sanitizer, like the lock's own header code.
class RackLockGuard
{
public:
    explicit RackLockGuard (juce::SpinLock& l) : lock (l)
    {
        if (lock.tryEnter())
            return;
        for (int i = 0; i < 20; ++i)
            if (lock.tryEnter())
                return;
        for (;;)
        {
            juce::Thread::yield();
            if (lock.tryEnter())
                return;
        }
    }

    ~RackLockGuard() { lock.exit(); }

    RackLockGuard (const RackLockGuard&) = delete;
    RackLockGuard& operator= (const RackLockGuard&) = delete;

private:
    juce::SpinLock& lock;
};

} // namespace morvel
