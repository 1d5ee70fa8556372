/*
 * Shows three check boxes filled from the caller's choices and hands their state back on request.
 * The constructor builds and sizes everything, so the dialog is ready for ShowModal, and
 * wxDialog's own handling of OK and Cancel closes it. GetChoices reads the live boxes whichever
 * button was pressed, so the caller must check for wxID_OK first and call it before the dialog is
 * destroyed.
 */
#include "PreferencesDialog.h"

#include "AccessibleName.h"
#include "DialogSupport.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/sizer.h>

CPreferencesDialog::CPreferencesDialog(wxWindow* parent, const PreferenceChoices& choices)
    : wxDialog(parent, wxID_ANY, _("Hushwell Preferences"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX)
{
    SetBackgroundColour(*wxWHITE);
    SetForegroundColour(dialogText);

    auto* column = new wxBoxSizer(wxVERTICAL);
    askToSave = new wxCheckBox(this, ID_ASK_TO_SAVE, _("&Ask before discarding an unsaved custom mix"));
    startWithDesktop = new wxCheckBox(this, ID_START_WITH_DESKTOP, _("Start with the &desktop"));
    startHidden = new wxCheckBox(this, ID_START_HIDDEN, _("Start &hidden in the notification area"));
    for (wxCheckBox* box : {askToSave, startWithDesktop, startHidden}) {
        // GetLabelText drops the mnemonic marker: "Start with the &desktop" gives the name "Start
        // with the desktop".
        SetAccessibleName(box, box->GetLabelText());
        column->Add(box, 0, wxALL, 8);
    }
    askToSave->SetValue(choices.askToSaveCustomPreset);
    startWithDesktop->SetValue(choices.startWithDesktop);
    startHidden->SetValue(choices.startHidden);
    startWithDesktop->SetToolTip(_("Hushwell starts hidden in the notification area when you log in."));
    startHidden->SetToolTip(_("Every start keeps the window hidden where a notification area shows Hushwell."));

    column->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(column);
    Centre(wxBOTH);
}

PreferenceChoices CPreferencesDialog::GetChoices() const
{
    PreferenceChoices choices;
    choices.askToSaveCustomPreset = askToSave->GetValue();
    choices.startWithDesktop = startWithDesktop->GetValue();
    choices.startHidden = startHidden->GetValue();
    return choices;
}
