#pragma once
// Preferences: whether an unsaved custom mix is asked about before it would be lost
// (the save question's "Do not ask again" turned back on here), whether Hushwell
// starts with the desktop, and whether it starts hidden in the tray. It stores
// nothing: the caller reads the choices after OK. UI thread only.

#include <wx/dialog.h>

class wxCheckBox;

struct PreferenceChoices {
    bool askToSaveCustomPreset = true;
    bool startWithDesktop = false;
    bool startHidden = false;
};

class CPreferencesDialog : public wxDialog {
public:
    enum {
        ID_ASK_TO_SAVE = 10101,
        ID_START_WITH_DESKTOP = 10102,
        ID_START_HIDDEN = 10103,
    };

    CPreferencesDialog(wxWindow* parent, const PreferenceChoices& choices);

    // The boxes as they are now (after OK, as the user left them).
    PreferenceChoices GetChoices() const;

private:
    wxCheckBox* askToSave;
    wxCheckBox* startWithDesktop;
    wxCheckBox* startHidden;
};
