#include "shared/platform/ProgramChangeAnnouncer.h"

#include <algorithm>

namespace tolvane::platform
{
ProgramChangeAnnouncer::Scope::Scope (ProgramChangeAnnouncer& announcer) : owner (announcer)
{
    for (auto* parameter : owner.processor.getParameters())
        before.push_back (parameter->getValue());
}

ProgramChangeAnnouncer::Scope::~Scope()
{
    const auto& parameters = owner.processor.getParameters();
    bool any = false;
    {
        const std::lock_guard<std::mutex> l (owner.lock);
        for (int i = 0; i < std::min ((int) before.size(), parameters.size()); ++i)
        {
            if (parameters[i]->getValue() == before[(size_t) i]
                || std::find (owner.moved.begin(), owner.moved.end(), i) != owner.moved.end())
                continue;
            owner.moved.push_back (i);
            any = true;
        }
    }

    if (any)
        owner.triggerAsyncUpdate();
}

void ProgramChangeAnnouncer::handleAsyncUpdate()
{
    std::vector<int> indices;
    {
        const std::lock_guard<std::mutex> l (lock);
        indices.swap (moved);
    }

    const auto& parameters = processor.getParameters();
    for (auto index : indices)
    {
        if (index >= parameters.size())
            continue;
        auto* parameter = parameters[index];
        parameter->beginChangeGesture();
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
        parameter->endChangeGesture();
    }
}
} // namespace tolvane::platform
