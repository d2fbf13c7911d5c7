#pragma once

#include "shared/decks/PresetComboBox.h"

namespace dravik::ui
{
using PresetComboBox = ::PresetComboBox;
} // namespace dravik::ui
