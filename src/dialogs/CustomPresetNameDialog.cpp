/*
 * Asks for the name of a custom preset and closes with OK once the name can be used. OnOkClick
 * copies the text into the name, has RejectionOf check it as a file name, and then looks for the
 * same name in the preset chooser. A factory preset of that name refuses it, while a custom one
 * needs the user's consent to be replaced. Nothing is saved here: the result is the return code
 * and the name.
 */
#include "CustomPresetNameDialog.h"

#include "AccessibleName.h"
#include "DialogSupport.h"
#include "Preset.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

wxIMPLEMENT_DYNAMIC_CLASS(CCustomPresetNameDialog, wxDialog);

wxBEGIN_EVENT_TABLE(CCustomPresetNameDialog, wxDialog)
    EVT_BUTTON(wxID_OK, CCustomPresetNameDialog::OnOkClick)
wxEND_EVENT_TABLE()

namespace {

// The preset file is the name followed by this; a file name holds at most 255 bytes.
const char presetExtension[] = ".hwp";
// The extension takes 4 of these bytes, which leaves 251 for the name.
const std::size_t maxFileNameBytes = 255;

} // namespace

CCustomPresetNameDialog::CCustomPresetNameDialog()
{
    Init();
}

// The chooser is borrowed, not owned, and must outlive the dialog. It is set after Init, which
// would reset it to null.
CCustomPresetNameDialog::CCustomPresetNameDialog(wxComboBox* presetChooser_)
{
    Init();
    presetChooser = presetChooser_;
}

void CCustomPresetNameDialog::Init()
{
    name.clear();
    presetChooser = nullptr;
    nameBox = nullptr;
}

// The controls come first, since the sizer's hints are computed from them, and centring last, when
// the size is final.
bool CCustomPresetNameDialog::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                                     const wxPoint& pos, const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, wxS("dialog"));
    CreateControls();
    if (GetSizer())
        GetSizer()->SetSizeHints(this);
    FitDialogToTitle(this);
    Centre(wxBOTH);
    return true;
}

void CCustomPresetNameDialog::CreateControls()
{
    // White background and text colour are set as a pair, so the text stays readable under a dark
    // theme.
    SetBackgroundColour(wxColour(255, 255, 255));
    // Inherited by the texts made below.
    SetForegroundColour(dialogText);

    auto* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);
    column->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* label = new wxStaticText(this, wxID_STATIC, _("Custom Preset:"), wxDefaultPosition,
                                   wxDefaultSize, 0, wxS("staticText"));
    column->Add(label, 0, wxALL, 5);

    nameBox = new wxTextCtrl(this, ID_NAME_TEXT, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, wxS("text"));
    column->Add(nameBox, 0, wxEXPAND | wxALL, 5);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(buttonRow, 0, wxEXPAND | wxALL, 5);
    auto* icon = new wxStaticBitmap(this, wxID_STATIC, GetBitmapResource(wxS("Hushwell.ico")),
                                    wxDefaultPosition, wxSize(32, 32), 0, wxS("staticBitmap"));
    buttonRow->Add(icon, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM, 5);
    // The one stretching item in the row: it takes the spare width and pushes the buttons to the
    // right edge.
    buttonRow->Add(20, 5, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* cancel = new wxButton(this, wxID_CANCEL, _("&Cancel"), wxDefaultPosition, wxDefaultSize,
                                0, wxDefaultValidator, wxS("button"));
    buttonRow->Add(cancel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 5);
    auto* ok = new wxButton(this, wxID_OK, _("&OK"), wxDefaultPosition, wxDefaultSize, 0,
                            wxDefaultValidator, wxS("button"));
    buttonRow->Add(ok, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxTOP | wxBOTTOM, 5);
    // Enter in the name box means OK.
    ok->SetDefault();

    // Ties the box to the name in both directions: the name is shown when the dialog opens, and
    // the text is copied back on OK. The validator keeps the member's address and filters nothing;
    // the rules are in RejectionOf.
    nameBox->SetValidator(wxTextValidator(wxFILTER_NONE, &name));
    SetAccessibleName(nameBox, _("Custom Preset name"));
}

wxBitmap CCustomPresetNameDialog::GetBitmapResource(const wxString& bitmapName)
{
    return LoadDialogBitmap(bitmapName);
}

// Returns the message to show, or an empty string when the name passes. The first rule broken
// decides the message. Clashes with existing presets are left to OnOkClick.
wxString CCustomPresetNameDialog::RejectionOf(const wxString& candidate) const
{
    if (candidate.empty())
        return _("Please enter a name or Cancel.");
    // A slash would make the name a path into another folder; the other characters are not allowed
    // in file names on Windows.
    if (candidate.find_first_of(wxS("\\/:*?\"<>|")) != wxString::npos)
        return _("Custom Preset name cannot contain any of these characters: \n\t\t\\/:*?\"<>|");
    // A file whose name begins with a dot is hidden, and hidden files are never listed:
    // the preset would be saved and then vanish at the next start.
    if (candidate.StartsWith(wxS(".")))
        return _("Custom Preset name cannot begin with a dot (\".\"). \nPlease try another name.");
    // "(Custom Preset)" stands for the unsaved mix; a stored preset of that name would
    // be taken for it.
    if (candidate.CmpNoCase(wxS("(Custom Preset)")) == 0 || candidate.CmpNoCase(_("(Custom Preset)")) == 0)
        return _("\"(Custom Preset)\" stands for the unsaved mix and cannot be a preset name. "
                 "\nPlease try another name.");
    // Counts bytes, not characters, and sizeof includes the closing zero, hence the minus 1. With
    // two-byte letters, 125 of them make 250 + 4 = 254 and fit, while 126 make 256 and are
    // refused.
    if (candidate.utf8_string().size() + sizeof presetExtension - 1 > maxFileNameBytes)
        return wxString::Format(_("Custom Preset name is too long to be a file name (at most %zu bytes "
                                  "in UTF-8). \nPlease try a shorter name."),
                                maxFileNameBytes - (sizeof presetExtension - 1));
    return wxString();
}

// The event is not skipped, so wxDialog's own OK handling does not run: each plain return leaves
// the dialog open with the text as typed.
void CCustomPresetNameDialog::OnOkClick(wxCommandEvent&)
{
    // No filter: this only copies the box's text into the name.
    if (!Validate() || !TransferDataFromWindow())
        return;

    const wxString rejection = RejectionOf(name);
    if (!rejection.empty()) {
        // Titled: a box captioned "Message" (wx's default) gets no title on GTK.
        wxMessageBox(rejection, _("Hushwell"), wxOK | wxICON_WARNING | wxCENTRE);
        return;
    }

    // The search ignores case, so "rain" clashes with "Rain". Without a chooser there is nothing
    // to compare with and the name is accepted.
    const int found = presetChooser ? presetChooser->FindString(name, false) : wxNOT_FOUND;
    if (found == wxNOT_FOUND) {
        EndDialog(wxID_OK);
        return;
    }
    // Remains null if the entry carries no preset data; it is then treated like a custom preset,
    // and the user is asked.
    const CPreset* preset = nullptr;
    // Checked first because wx asserts when client objects are requested from a control that holds
    // none.
    if (presetChooser->HasClientObjectData()) {
        if (auto* data = dynamic_cast<CPresetClientData*>(presetChooser->GetClientObject(static_cast<unsigned>(found))))
            preset = data->Get();
    }
    if (preset && preset->isFactoryPreset) {
        wxMessageBox(_("A factory preset with that name already exists and cannot be replaced. \n"
                       "Please try another name."),
                     _("Hushwell"), wxOK | wxICON_ERROR);
        return;
    }
    // Answering No returns to the dialog, where another name can be entered.
    if (wxMessageBox(_("A custom preset with that name already exists. \nReplace it?"), _("Hushwell"),
                     wxYES_NO | wxICON_QUESTION)
        == wxYES)
        EndDialog(wxID_OK);
}
