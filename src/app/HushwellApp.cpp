#include "HushwellApp.h"

#include "AppFolders.h"
#include "CommandLine.h"
#include "HelpViewer.h"
#include "HushwellDlg.h"
#include "InstanceFolder.h"
#include "IpcClient.h"
#include "IpcServer.h"
#include "Preferences.h"

#include <wx/filefn.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/stdpaths.h>

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Version.h"

wxIMPLEMENT_APP_NO_MAIN(CHushwellApp);

// The arguments are read before the toolkit starts: --help and --version need no
// display and must not reach a running Hushwell, and an unknown option ends here.
int main(int argc, char** argv)
{
    const StartOptions options = ParseStartOptions(argc, argv);
    const std::string name = argc > 0 && argv[0] ? argv[0] : "hushwell";
    switch (options.action) {
    case StartOptions::Action::Help:
        std::fputs(StartUsage(name).c_str(), stdout);
        return 0;
    case StartOptions::Action::Version:
        std::printf("Hushwell %s\n", hushwellVersion);
        return 0;
    case StartOptions::Action::Refused:
        std::fprintf(stderr, "%s: unknown option '%s'\n", name.c_str(), options.refused.c_str());
        std::fputs(StartUsage(name).c_str(), stderr);
        return 2;
    case StartOptions::Action::Run:
        break;
    }
    CHushwellApp::SetStartOptions(options);
    // Only the program's name goes on: every argument has been understood here.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    return wxEntry(toolkitArgc, toolkitArgv);
}

StartOptions CHushwellApp::startOptions;

void CHushwellApp::SetStartOptions(const StartOptions& options)
{
    startOptions = options;
}

// Commands the main window does not handle itself pass on to here. The About command
// joins this table with the About box.
wxBEGIN_EVENT_TABLE(CHushwellApp, wxApp)
    EVT_MENU(wxID_HELP, CHushwellApp::OnHelpCommand)
wxEND_EVENT_TABLE()

CHushwellApp::CHushwellApp() : mainWindow(nullptr), forwardedOnly(false) {}

CHushwellApp::~CHushwellApp() = default;

bool CHushwellApp::OnInit()
{
    SetAppName(wxS("Hushwell"));
    SetVendorName(wxS("Pellmark Audio"));
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);

    // One instance per user. A folder that does not exist yet cannot hold another
    // instance's lock, so only a first start ever makes it.
    CInstanceFolder instanceFolder(CInstanceFolder::Locate());
    wxString why;
    if (instanceFolder.Prepare(&why))
        instanceChecker = instanceFolder.CreateChecker(&why);
    if (!instanceChecker) {
        // Without a lock this instance runs alone and unreachable: a toggle server
        // here could take over another instance's socket.
        wxLogDebug("No single-instance lock: %s", why);
    } else if (instanceChecker->IsAnotherRunning()) {
        ForwardRequest(instanceFolder, RequestForRunningInstance(startOptions));
        // Handing the request over is this start's whole job, not a failure: the
        // process ends with 0 from OnRun instead of failing OnInit.
        forwardedOnly = true;
        return true;
    } else {
        CreateIpcServer(instanceFolder);
    }

    EnsureUserContentFolders();

    // Every relative path (Resources/, Hushwell_Content/) is taken from the folder the
    // executable lives in. Without one, the working directory stays as it was.
    {
        wxLogNull quiet;
        wxSetWorkingDirectory(FindApplicationFolder(argv[0], wxGetCwd(), wxString()));
    }

    // The help book is a zip archive; the archive handler must be there before it opens.
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    helpController = std::make_unique<CHelpViewer>(FindApplicationFolder(argv[0], wxGetCwd(), wxString())
                                                   + wxS("/Hushwell.htb"));

    wxInitAllImageHandlers();

    mainWindow = new CHushwellDlg(PreferenceFiles::Default());
    mainWindow->Create(nullptr, CHushwellDlg::ID_CHUSHWELLDLG, _("Hushwell"), wxDefaultPosition,
                       wxSize(400, 300),
                       wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxTAB_TRAVERSAL
                           | wxDIALOG_NO_PARENT);
    // Started hidden (at login) where a tray can bring the window back; without one,
    // a hidden window could never be reached, so it shows after all.
    const bool hidden = startOptions.hidden || (!startOptions.show && mainWindow->IsStartingHidden());
    if (hidden && mainWindow->HasTray())
        mainWindow->InitDialog();  // starts the mix as a first show would
    else
        mainWindow->Show(true);
    SetTopWindow(mainWindow);

    // Logout, shutdown and kill end Hushwell through its closing sequence. The signals
    // arrive through the main loop, where the window may be touched.
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        endSignalSources.push_back(g_unix_signal_add(number, &CHushwellApp::OnEndSignal, this));
    return true;
}

int CHushwellApp::OnEndSignal(void* self)
{
    static_cast<CHushwellApp*>(self)->EndForSession();
    return G_SOURCE_CONTINUE;
}

void CHushwellApp::EndForSession()
{
    auto* window = wxDynamicCast(GetTopWindow(), CHushwellDlg);
    if (window && !window->IsBeingDeleted())
        window->CloseForSession();
    else
        ExitMainLoop();
}

int CHushwellApp::OnRun()
{
    return forwardedOnly ? 0 : wxApp::OnRun();
}

int CHushwellApp::OnExit()
{
    for (unsigned source : endSignalSources)
        g_source_remove(source);
    endSignalSources.clear();
    // The server goes before the lock: once the lock is free a new instance may put
    // its own socket where ours was, and our server's end would delete it.
    ipcServer.reset();
    instanceChecker.reset();
    helpController.reset();
    return 0;
}

void CHushwellApp::ShowHelp()
{
    if (helpController)
        helpController->ShowContents(mainWindow);
}

namespace {

extern "C" void EndForwarding(int)
{
    _exit(0);
}

} // namespace

void CHushwellApp::ForwardRequest(const CInstanceFolder& folder, const std::string& word)
{
    if (word.empty())
        return;
    // Started from a launcher or a keyboard shortcut, this process must end even when
    // the running instance is stopped and never answers.
    std::signal(SIGALRM, EndForwarding);
    alarm(10);

    wxLogNull quiet;  // a failed connection shows nothing
    CIpcClient client;
    // A just-started instance opens its socket moments after it takes the lock.
    client.SendExecute(folder.SocketPath(), wxS("Hushwell"), wxString::FromUTF8(word), 2000);
    alarm(0);
}

void CHushwellApp::CreateIpcServer(const CInstanceFolder& folder)
{
    if (folder.SocketPathFits()) {
        ipcServer = std::make_unique<CIpcServer>([this] { OnToggleRequest(); }, [this] { OnShowRequest(); });
        wxLogNull quiet;
        if (ipcServer->Create(folder.SocketPath()))
            return;
        ipcServer.reset();
    }
    wxLogDebug("Failed to create an IPC service.");
}

void CHushwellApp::OnToggleRequest()
{
    // The window may be on its way out while a request is still in flight.
    auto* window = wxDynamicCast(GetTopWindow(), CHushwellDlg);
    if (window && !window->IsBeingDeleted()) {
        wxCommandEvent event;
        window->OnPlayPause(event);
    }
}

void CHushwellApp::OnShowRequest()
{
    auto* window = wxDynamicCast(GetTopWindow(), CHushwellDlg);
    if (window && !window->IsBeingDeleted())
        window->ShowFromOutside();
}

void CHushwellApp::OnHelpCommand(wxCommandEvent& event)
{
    if (mainWindow)
        mainWindow->OnHelp(event);
}
