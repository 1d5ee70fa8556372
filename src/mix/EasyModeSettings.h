#pragma once
// The easy-mode settings file's text: which preset was shown and where the master volume
// stood. Written as fixed text and read back by plain text search; only the two element
// pairs count. GUI-free and free of file access (the window reads and writes the file).

#include <wx/string.h>

#include <string>

// The exact bytes of the settings file; the root end has no line feed after it.
std::string FormatEasyModeSettings(const wxString& presetName, int masterVolume);

struct EasyModeSettingsText {
    bool hasPresetName = false; // "<preset>" and a "</preset>" after it were found
    wxString presetName;        // the text between them, byte for byte
    int masterVolume = 10;      // 0..9 as stored, 10 for anything else or missing tags, 0 without digits
};

// Takes a settings text apart. The master volume is searched for after "</preset>"
// when the name is complete, after "<preset>" when it is not closed, and from the start
// when there is no "<preset>".
EasyModeSettingsText ParseEasyModeSettings(const std::string& text);
