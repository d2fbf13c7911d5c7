#pragma once

#include "shared/testing/GuiTestSupport.h"

namespace editortest
{
using tolvane::testing::ensureGui;
using tolvane::testing::pump;
} // namespace editortest
