// The About box, opened by the logo and the standard About command. UI thread only.

#include "HushwellDlg.h"

#include "AboutDlg.h"

void CHushwellDlg::OnAbout(wxCommandEvent&)
{
    CAboutDlg about;
    // The box names the sound layer with the version this window's engine reports.
    std::string version;
    audioEngine.GetVersionString(version);
    about.SetAudioEngineVersion(wxString::FromUTF8(version));
    about.SetOutputName(wxString::FromUTF8(audioEngine.OutputName()));
    about.Create(this, CAboutDlg::ID_CABOUTDLG, _("About Hushwell"), wxDefaultPosition, wxSize(400, 300),
                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    about.ShowModal();
}
