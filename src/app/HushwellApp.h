#pragma once
// The application object: prepares the process (user folders, working directory, help
// book, image handlers), creates the main window and releases what it made at exit.
// Everything here runs on the user-interface thread.

#include <memory>

#include <wx/app.h>

#include "AppServices.h"

class CHushwellDlg;
class wxHtmlHelpController;

class CHushwellApp : public wxApp, public CAppServices {
    wxDECLARE_EVENT_TABLE();

public:
    CHushwellApp();
    ~CHushwellApp() override;

    bool OnInit() override;
    int OnExit() override;

    void ShowHelp() override;

private:
    // The main window's Help command (F1, Alt+H) is not handled by the window itself and
    // arrives here.
    void OnHelpCommand(wxCommandEvent& event);

    // The single-instance lock and the toggle server are created first in OnInit and
    // released first in OnExit.
    std::unique_ptr<wxHtmlHelpController> helpController;
    CHushwellDlg* mainWindow;  // not owned: the toolkit destroys it
};

wxDECLARE_APP(CHushwellApp);
