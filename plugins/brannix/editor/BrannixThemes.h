#pragma once

#include "shared/mirror/MirrorLooks.h"

#include <memory>

// Brannix's three looks ("Ink", "Glass", "Signal") and the menu look-and-feel: the house looks
// with Brannix's own titles. Message thread.
namespace brnx::theme
{

using namespace tolvane::mirror::names;

std::shared_ptr<Themes> makeThemes();
// The module's one live set: built by the first holder, shared by all, gone with the last.
std::shared_ptr<Themes> getThemes();

} // namespace brnx::theme
