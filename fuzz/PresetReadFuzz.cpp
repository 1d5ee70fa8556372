// Any bytes given to the preset reader: no crash, no read past the text (AddressSanitizer
// sees the input at exactly its size), no undefined behaviour; and whatever reads
// writes back to bytes that read as the same record.

#include "Preset.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool Same(const CPreset& a, const CPreset& b)
{
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        if (a.Cluster(cluster)->fileNames != b.Cluster(cluster)->fileNames ||
            a.Cluster(cluster)->volume != b.Cluster(cluster)->volume)
            return false;
    }
    return a.reverbLevel == b.reverbLevel;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CPreset preset;
    if (!preset.ReadText(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    CPreset again;
    if (!again.ReadText(preset.Text()) || again.isFactoryPreset || !Same(preset, again))
        std::abort();
    return 0;
}
