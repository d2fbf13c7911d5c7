#pragma once

#include <juce_core/juce_core.h>

namespace tolvane::platform
{
// Holds a juce::SpinLock for a scope on every thread but the audio thread (which only tries
// it): one try, then up to 20 more, then a yield before each further try. Written on tryEnter
// so the whole wait is visible to the thread sanitizer, like the lock's own header code.
class ScopedSpinWait
{
public:
    explicit ScopedSpinWait (juce::SpinLock& l) : lock (l)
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

    ~ScopedSpinWait() { lock.exit(); }

    ScopedSpinWait (const ScopedSpinWait&) = delete;
    ScopedSpinWait& operator= (const ScopedSpinWait&) = delete;

private:
    juce::SpinLock& lock;
};
} // namespace tolvane::platform
