#pragma once

#include "plugins/gattery/editor/Riso.h"

namespace gtry::ui
{
// The round "?" button that opens the help menu (its onClick is set by the editor). Message thread.
class Help : public juce::Button
{
public:
    explicit Help (const theme::Riso& theme);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    const theme::Riso& theme;
};
} // namespace gtry::ui
