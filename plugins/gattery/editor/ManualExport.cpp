/*
 * Finds the manual among the embedded resources and offers its bytes for a private copy or a file
 * the user chose. All the methods go through manual(), which searches once and keeps the result.
 */
#include "plugins/gattery/editor/ManualExport.h"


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

        // getNamedResource fills r.size through its reference parameter.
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

// A missing manual counts as zero bytes, which makes writeTo return false before it touches the
// target.
size_t ManualExport::size() { return manual().data != nullptr && manual().size > 0 ? (size_t) manual().size : 0; }

tolvane::platform::ManualExport ManualExport::exporter() { return { data(), size(), fileName }; }

juce::File ManualExport::temporaryCopy() { return exporter().privateCopy(); }

bool ManualExport::writeTo (const juce::File& target)
{
    return size() > 0 && tolvane::platform::writeWholeFile (target, data(), size());
}
} // namespace gtry::ui
