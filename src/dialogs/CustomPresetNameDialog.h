#pragma once
// Asks for the name under which the current mix is saved as a custom preset. It closes
// with OK only for a usable name: not empty, free of the characters file names cannot
// hold, not a factory preset's name, and, for an existing custom preset, only once the
// user agreed to replace it. It saves nothing; the caller reads the name afterwards.
// UI thread only.

#include <wx/bitmap.h>
#include <wx/dialog.h>

class wxComboBox;
class wxTextCtrl;

class CCustomPresetNameDialog : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(CCustomPresetNameDialog);
    wxDECLARE_EVENT_TABLE();

public:
    enum { ID_NAME_TEXT = 10021 };

    // Creation by class name.
    CCustomPresetNameDialog();
    // presetChooser: the main window's chooser, whose item texts are every preset's
    // name and whose items carry their CPreset. Not owned. Create makes the window.
    explicit CCustomPresetNameDialog(wxComboBox* presetChooser);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);

    // The accepted name, exactly as typed; meaningful after ShowModal returned wxID_OK.
    const wxString& GetPresetName() const { return name; }

    // "Hushwell.ico" from the resource folder as a bitmap; the null bitmap otherwise.
    wxBitmap GetBitmapResource(const wxString& bitmapName);

private:
    void Init();
    void CreateControls();
    void OnOkClick(wxCommandEvent& event);
    // Why the name cannot be a preset's name, or empty when it can.
    wxString RejectionOf(const wxString& candidate) const;

    wxString name;
    wxComboBox* presetChooser;
    wxTextCtrl* nameBox;
};
