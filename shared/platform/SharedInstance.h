#pragma once

#include "shared/platform/ScopedSpinWait.h"

#include <memory>

namespace tolvane::platform
{
// One object per loaded module while anybody holds it: the first taker builds it, the last
// holder frees it, and a taker after that builds a new one. Editors of several instances of a
// plug-in share their fonts and looks this way without keeping them after the last window.
// Declare it as a function-local static: `static SharedInstance<Fonts> shared; return shared.get();`
template <typename T>
class SharedInstance
{
public:
    template <typename Make>
    std::shared_ptr<T> get (Make&& make)
    {
        const ScopedSpinWait scope (lock);

        if (auto live = holder.lock())
            return live;

        std::shared_ptr<T> made = make();
        holder = made;
        return made;
    }

    std::shared_ptr<T> get()
    {
        return get ([] { return std::make_shared<T>(); });
    }

    // True while some holder keeps the object alive.
    bool isHeld() const
    {
        const ScopedSpinWait scope (lock);
        return ! holder.expired();
    }

private:
    mutable juce::SpinLock lock;
    std::weak_ptr<T> holder;
};
} // namespace tolvane::platform
