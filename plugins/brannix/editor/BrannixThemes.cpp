/*
 * Supplies the looks as one shared set, so the window and its mirror view hold the same objects.
 */
#include "plugins/brannix/editor/BrannixThemes.h"

#include "shared/platform/SharedInstance.h"

namespace brnx::theme
{

std::shared_ptr<Themes> makeThemes()
{
    return tolvane::mirror::makeThemes ({ { "Brannix", "BRANNIX", "BRANNIX" }, {} });
}

std::shared_ptr<Themes> getThemes()
{
    static tolvane::platform::SharedInstance<Themes> shared;
    return shared.get ([] { return makeThemes(); });
}

} // namespace brnx::theme
