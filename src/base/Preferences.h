#pragma once
// The one preference kept outside Hushwell's data files: whether closing or switching
// presets offers to save an unsaved custom mix. Stored by wxFileConfig in a per-user
// file that is read and written, over a machine-wide file that is only read.
// No long-lived object: each call opens the store, does one thing and closes it.

#include <map>

#include <wx/string.h>

struct PreferenceFiles {
    wxString userFile;    // read and written
    wxString globalFile;  // read only; supplies values the user file lacks

    // The toolkit's names: $XDG_CONFIG_HOME/Hushwell.conf (or ~/.config/Hushwell.conf)
    // and /etc/Hushwell.conf. Read from the environment at every call.
    static PreferenceFiles Default();
};

// "AskToSaveCustomPreset"; true when neither file holds a readable value. Each file is
// read only when it is a regular file of at most 64 KB; the first one ignored for that
// is named with the reason in `ignored` (when given).
bool ReadAskToSaveCustomPreset(const PreferenceFiles& files = PreferenceFiles::Default(),
                               wxString* ignored = nullptr);

// Stores "AskToSaveCustomPreset" in the user file, keeping the other entries Hushwell
// owns there and dropping any it does not, and replaces the file atomically. Returns false when the file could not be written;
// the previous file is then left as it was.
bool WriteAskToSaveCustomPreset(bool value,
                                const PreferenceFiles& files = PreferenceFiles::Default());

// The other preferences kept there (none of them in the data files): "StartHidden",
// "AdvancedMode", "WindowX", "WindowY". Booleans are stored as the toolkit stores
// them, 1 or 0.
long ReadPreference(const wxString& key, long fallback, const PreferenceFiles& files = PreferenceFiles::Default());
// Stores every value at once, keeping the file's other entries; atomic as above.
bool WritePreferences(const std::map<wxString, long>& values,
                      const PreferenceFiles& files = PreferenceFiles::Default());
