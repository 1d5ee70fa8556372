// Any bytes given to the easy-mode settings parser: no crash, no undefined behaviour, a
// master volume on the slider's scale, and a name that writes back and reads the same.

#include "EasyModeSettings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const EasyModeSettingsText read = ParseEasyModeSettings(std::string(reinterpret_cast<const char*>(data), size));
    if (read.masterVolume < 0 || read.masterVolume > 10)
        std::abort();
    if (read.hasPresetName) {
        const int volume = read.masterVolume == 10 ? 9 : read.masterVolume;
        const EasyModeSettingsText again = ParseEasyModeSettings(FormatEasyModeSettings(read.presetName, volume));
        if (!again.hasPresetName || again.presetName != read.presetName || again.masterVolume != volume)
            std::abort();
    }
    return 0;
}
