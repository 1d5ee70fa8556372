#pragma once
// The application object: prepares the process (user folders, working directory, help
// book, image handlers), creates the main window and releases what it made at exit.
// Everything here runs on the user-interface thread.

#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>

#include "AppServices.h"
#include "IpcProtocol.h"
#include "CommandLine.h"

class CHushwellDlg;
class CHelpViewer;
class CInstanceFolder;
class CIpcServer;
class wxSingleInstanceChecker;

class CHushwellApp : public wxApp, public CAppServices {
    wxDECLARE_EVENT_TABLE();

public:
    CHushwellApp();
    ~CHushwellApp() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    void ShowHelp() override;

    // What main() read from the command line, handed over before the toolkit starts.
    static void SetStartOptions(const StartOptions& options);
    // Set by main when it turned GTK's OpenGL off for the toolkit's start (see main).
    static bool glDisabledForStart;

private:
    // The main window's Help command (F1, Alt+H) is not handled by the window itself and
    // arrives here.
    void OnHelpCommand(wxCommandEvent& event);

    // A second start: hands the running instance the request. True when it was taken;
    // otherwise the reason went to standard error.
    bool ForwardRequest(const CInstanceFolder& folder, IpcRequest request);
    // The running instance: listens for requests. Without a server (the socket cannot be
    // made) the instance cannot be reached from outside; the reason is returned.
    wxString CreateIpcServer(const CInstanceFolder& folder);
    // A request arrived (UI thread): the main window's play/pause or its show, as long
    // as the window lives.
    void OnIpcRequest(IpcRequest request);
    // Tells the user once, when the window is up, why later starts will not reach this one.
    void ExplainRunningAlone(const wxString& why);
    // SIGTERM, SIGINT or SIGHUP, delivered by the main loop: the window closes for the
    // session (no question) and the process ends with 0.
    static int OnEndSignal(void* self);
    void EndForSession();

    // The single-instance lock and the toggle server are created first in OnInit and
    // released first in OnExit.
    std::unique_ptr<wxSingleInstanceChecker> instanceChecker;
    std::unique_ptr<CIpcServer> ipcServer;
    std::unique_ptr<CHelpViewer> helpController;
    CHushwellDlg* mainWindow;  // not owned: the toolkit destroys it
    bool forwardedOnly;        // a second start that only handed its request over
    int forwardStatus;         // its exit status
    static StartOptions startOptions;
    std::vector<unsigned> endSignalSources;
};

wxDECLARE_APP(CHushwellApp);
