#include "plugins/gattery/editor/ManualExport.h"

#include "shared/platform/DefaultApplication.h"

#include <BinaryData.h>

namespace gtry::ui
{
namespace
{
struct Resource
{
    const char* data = nullptr;
    int size = 0;
};

Resource findManual()
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (juce::String (BinaryData::originalFilenames[i]) != "Gattery-Manual.pdf")
            continue;

        Resource r;
        r.data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], r.size);
        return r;
    }

    return {};
}

const Resource& manual()
{
    static const Resource resource = findManual();
    return resource;
}
} // namespace

const void* ManualExport::data() { return manual().data; }

size_t ManualExport::size() { return manual().data != nullptr && manual().size > 0 ? (size_t) manual().size : 0; }

juce::File ManualExport::temporaryCopy()
{
    const auto folder = tolvane::platform::privateTempFolder ("Tolvane");
    return folder == juce::File() ? juce::File() : folder.getChildFile (fileName);
}

bool ManualExport::writeTo (const juce::File& target)
{
    if (target == juce::File() || size() == 0)
        return false;

    juce::TemporaryFile temporary (target);
    if (! temporary.getFile().replaceWithData (data(), size()))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

bool ManualExport::refresh (const juce::File& target)
{
    if (target == juce::File())
        return false;

    if (! (target.existsAsFile() && target.getSize() == (juce::int64) size()))
        writeTo (target);

    return target.existsAsFile();
}
} // namespace gtry::ui
