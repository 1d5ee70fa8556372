/*
 * Builds a modal question and turns the pressed button into ShowModal's return code. Create makes
 * the window, fills it through CreateControls and then settles its size and place. Yes and No go
 * through Answer, which copies the check box into doNotAskAgain by way of a validator before
 * closing. Cancel has no handler here: wxDialog ends the dialog itself and does not run that copy.
 */
#include "SaveCustomPresetDialog.h"

#include "DialogSupport.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/valgen.h>

wxIMPLEMENT_DYNAMIC_CLASS(CSaveCustomPresetDialog, wxDialog);

// wxDialog closes by itself for OK and Cancel but not for Yes and No, so without these entries the
// two buttons would do nothing.
wxBEGIN_EVENT_TABLE(CSaveCustomPresetDialog, wxDialog)
    EVT_BUTTON(wxID_YES, CSaveCustomPresetDialog::OnYesClick)
    EVT_BUTTON(wxID_NO, CSaveCustomPresetDialog::OnNoClick)
wxEND_EVENT_TABLE()

CSaveCustomPresetDialog::CSaveCustomPresetDialog() : doNotAskAgain(false) {}

CSaveCustomPresetDialog::CSaveCustomPresetDialog(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                 const wxPoint& pos, const wxSize& size, long style)
    : doNotAskAgain(false)
{
    Create(parent, id, caption, pos, size, style);
}

// An object made by the default constructor has no window until this is called; the other
// constructor calls it itself, so it must not be called again there.
bool CSaveCustomPresetDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                     const wxPoint& pos, const wxSize& size, long style)
{
    // Keeps command events from the dialog's controls from travelling on to the parent window's
    // handlers.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, wxS("dialog"));
    CreateControls();
    // The order matters from here: the sizer sets the fitted size, FitDialogToTitle compares that
    // size with the title, and centring needs the final width.
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    FitDialogToTitle(this);
    Centre(wxBOTH);
    return true;
}

void CSaveCustomPresetDialog::CreateControls()
{
    SetBackgroundColour(wxColour(255, 255, 255));
    // Inherited by the texts made below.
    SetForegroundColour(dialogText);

    auto* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);

    auto* questionRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(questionRow, 0, wxEXPAND | wxALL, 5);
    auto* icon = new wxStaticBitmap(this, wxID_STATIC, GetBitmapResource(wxS("Hushwell.ico")),
                                    wxDefaultPosition, wxSize(32, 32), 0, wxS("staticBitmap"));
    questionRow->Add(icon, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* question = new wxStaticText(this, wxID_STATIC, _("Save Custom Preset ?"), wxDefaultPosition,
                                      wxDefaultSize, 0, wxS("staticText"));
    questionRow->Add(question, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The only item in the row with a stretch factor, so it takes up spare width and keeps the
    // buttons at the right edge when the dialog is widened for its title.
    questionRow->Add(5, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* answers = new wxBoxSizer(wxVERTICAL);
    questionRow->Add(answers, 0, wxEXPAND | wxALL, 5);
    auto* yes = new wxButton(this, wxID_YES, _("&Yes"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, wxS("button"));
    answers->Add(yes, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT, 5);
    auto* no = new wxButton(this, wxID_NO, _("&No"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, wxS("button"));
    answers->Add(no, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxTOP, 5);
    // Cancel keeps the mix and gives up what would have lost it; Escape and the
    // title bar's close box mean the same.
    auto* cancel = new wxButton(this, wxID_CANCEL, _("&Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, wxS("button"));
    answers->Add(cancel, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxTOP, 5);

    auto* check = new wxCheckBox(this, ID_DO_NOT_ASK_AGAIN, _("Do not ask again for unsaved custom presets."),
                                 wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, wxS("check"));
    check->SetValue(false);
    column->Add(check, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    // The control keeps its own copy of the validator, but the copy points at the same
    // doNotAskAgain. Showing the dialog loads the flag into the box, and TransferDataFromWindow
    // writes the box back.
    check->SetValidator(wxGenericValidator(&doNotAskAgain));
}

wxBitmap CSaveCustomPresetDialog::GetBitmapResource(const wxString& bitmapName)
{
    return LoadDialogBitmap(bitmapName);
}

void CSaveCustomPresetDialog::OnYesClick(wxCommandEvent&)
{
    Answer(wxID_YES);
}

void CSaveCustomPresetDialog::OnNoClick(wxCommandEvent&)
{
    Answer(wxID_NO);
}

void CSaveCustomPresetDialog::Answer(int code)
{
    // Only Yes and No take the check box; closing the window leaves the flag false.
    TransferDataFromWindow();
    // Comes after the transfer so the flag is settled when ShowModal returns: a ticked box and Yes
    // give wxID_YES with doNotAskAgain true.
    EndDialog(code);
}
