#include "HushwellApp.h"

#include "AppFolders.h"
#include "HushwellDlg.h"
#include "Preferences.h"

#include <wx/filefn.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

wxIMPLEMENT_APP(CHushwellApp);

// Commands the main window does not handle itself pass on to here. The About command
// joins this table with the About box.
wxBEGIN_EVENT_TABLE(CHushwellApp, wxApp)
    EVT_MENU(wxID_HELP, CHushwellApp::OnHelpCommand)
wxEND_EVENT_TABLE()

CHushwellApp::CHushwellApp() : mainWindow(nullptr) {}

CHushwellApp::~CHushwellApp() = default;

bool CHushwellApp::OnInit()
{
    SetAppName(wxS("Hushwell"));
    SetVendorName(wxS("Pellmark Audio"));
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);

    // Single-instance check and toggle server: they come first, once they exist.

    EnsureUserContentFolders();

    // Every relative path (Resources/, Hushwell_Content/) is taken from the folder the
    // executable lives in. Without one, the working directory stays as it was.
    {
        wxLogNull quiet;
        wxSetWorkingDirectory(FindApplicationFolder(argv[0], wxGetCwd(), wxString()));
    }

    // The help book is a zip archive; the archive handler must be there before it opens.
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    helpController = std::make_unique<wxHtmlHelpController>();
    {
        wxLogNull quiet;  // a missing book shows up when help is asked for, not now
        helpController->Initialize(FindApplicationFolder(argv[0], wxGetCwd(), wxString())
                                   + wxS("/Hushwell.htb"));
    }

    wxInitAllImageHandlers();

    mainWindow = new CHushwellDlg(PreferenceFiles::Default());
    mainWindow->Create(nullptr, CHushwellDlg::ID_CHUSHWELLDLG, _("Hushwell"), wxDefaultPosition,
                       wxSize(400, 300),
                       wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxTAB_TRAVERSAL
                           | wxDIALOG_NO_PARENT);
    mainWindow->Show(true);
    SetTopWindow(mainWindow);
    return true;
}

int CHushwellApp::OnExit()
{
    // The single-instance lock, then the toggle server, are released here first.
    helpController.reset();
    return 0;
}

void CHushwellApp::ShowHelp()
{
    if (helpController)
        helpController->DisplayContents();
}

void CHushwellApp::OnHelpCommand(wxCommandEvent& event)
{
    if (mainWindow)
        mainWindow->OnHelp(event);
}
