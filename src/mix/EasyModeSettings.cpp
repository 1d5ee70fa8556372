/*
 * Turns the easy-mode state into one fixed text and takes such a text apart again by searching for
 * its tags. Names pass through the byte conversions that presets use. Parsing reports no failure:
 * a damaged text still yields a usable volume, and a flag tells whether a complete name was found.
 */
#include "EasyModeSettings.h"

#include "Preset.h"

#include <string_view>

namespace {

constexpr std::size_t npos = std::string_view::npos;

} // namespace

std::string FormatEasyModeSettings(const wxString& presetName, int masterVolume)
{
    std::string out = "<?xml version=\"1.0\"?>\n"
                      "<HushwellEasyModeSettings version=\"1.0\">\n"
                      "\t<preset>";
    out += NameToBytes(presetName);
    out += "</preset>\n\t<masterVolume>";
    out += std::to_string(masterVolume);
    out += "</masterVolume>\n</HushwellEasyModeSettings>";
    return out;
}

EasyModeSettingsText ParseEasyModeSettings(const std::string& content)
{
    constexpr std::string_view presetOpen = "<preset>";
    constexpr std::string_view presetClose = "</preset>";
    constexpr std::string_view volumeOpen = "<masterVolume>";
    constexpr std::string_view volumeClose = "</masterVolume>";
    const std::string_view text(content);

    EasyModeSettingsText settings;
    // The volume search starts past the name, so a preset name that itself contains the volume's
    // opening tag is not mistaken for the value.
    std::size_t volumeSearch = 0;
    const std::size_t nameOpen = text.find(presetOpen);
    if (nameOpen != npos) {
        const std::size_t nameStart = nameOpen + presetOpen.size();
        const std::size_t nameClose = text.find(presetClose, nameStart);
        if (nameClose != npos) {
            settings.hasPresetName = true;
            settings.presetName = NameFromBytes(text.substr(nameStart, nameClose - nameStart));
            volumeSearch = nameClose + presetClose.size();
        } else {
            volumeSearch = nameStart;
        }
    }

    settings.masterVolume = 10;
    const std::size_t valueOpen = text.find(volumeOpen, volumeSearch);
    if (valueOpen != npos) {
        const std::size_t valueStart = valueOpen + volumeOpen.size();
        const std::size_t valueClose = text.find(volumeClose, valueStart);
        if (valueClose != npos) {
            const std::int32_t value = LeadingInteger(text.substr(valueStart, valueClose - valueStart));
            // "7" gives 7, while "12" and "-1" both give 10. LeadingInteger stops at the first
            // other character, so "7x" also gives 7.
            settings.masterVolume = value >= 0 && value <= 9 ? value : 10;
        }
    }
    return settings;
}
