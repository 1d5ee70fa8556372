#pragma once
// The question "Save Custom Preset ?" asked before an unsaved custom mix would be lost,
// with Yes, No, Cancel and a "Do not ask again" check box. It saves nothing: the caller
// reads the answer (wxID_YES, wxID_NO, or wxID_CANCEL for Cancel, Escape or the close
// box) and the check box, which counts only when Yes or No was pressed. UI thread only.

#include <wx/bitmap.h>
#include <wx/dialog.h>

class CSaveCustomPresetDialog : public wxDialog {
    wxDECLARE_DYNAMIC_CLASS(CSaveCustomPresetDialog);
    wxDECLARE_EVENT_TABLE();

public:
    enum { ID_DO_NOT_ASK_AGAIN = 10003 };

    // Creation by class name.
    CSaveCustomPresetDialog();
    CSaveCustomPresetDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                            const wxPoint& pos, const wxSize& size, long style);

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                const wxSize& size, long style);

    // Whether the check box was ticked when Yes or No was pressed; false otherwise.
    bool GetDoNotAskAgain() const { return doNotAskAgain; }

    // "Hushwell.ico" from the resource folder as a bitmap; the null bitmap otherwise.
    wxBitmap GetBitmapResource(const wxString& bitmapName);

private:
    void CreateControls();
    void OnYesClick(wxCommandEvent& event);
    void OnNoClick(wxCommandEvent& event);
    void Answer(int code);

    bool doNotAskAgain;
};
