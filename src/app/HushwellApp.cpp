#include "HushwellApp.h"

#include "AppFolders.h"
#include "Catalogs.h"
#include "HelpViewer.h"
#include "HushwellDlg.h"
#include "InstanceFolder.h"
#include "IpcClient.h"
#include "IpcServer.h"
#include "Preferences.h"
#include "Translations.h"

#include <wx/filefn.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/snglinst.h>
#include <wx/stdpaths.h>

#include <csignal>
#include <unistd.h>

wxIMPLEMENT_APP(CHushwellApp);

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
    UseTranslations(wxString::FromUTF8(ExecutableFolder()));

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
        ForwardToggleRequest(instanceFolder);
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
    mainWindow->Show(true);
    SetTopWindow(mainWindow);
    return true;
}

int CHushwellApp::OnRun()
{
    return forwardedOnly ? 0 : wxApp::OnRun();
}

int CHushwellApp::OnExit()
{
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

void CHushwellApp::ForwardToggleRequest(const CInstanceFolder& folder)
{
    // Started from a launcher or a keyboard shortcut, this process must end even when
    // the running instance is stopped and never answers.
    std::signal(SIGALRM, EndForwarding);
    alarm(10);

    wxLogNull quiet;  // a failed connection shows nothing
    CIpcClient client;
    // A just-started instance opens its socket moments after it takes the lock.
    client.SendExecute(folder.SocketPath(), wxS("Hushwell"), wxS("ToggleSound"), 2000);
    alarm(0);
}

void CHushwellApp::CreateIpcServer(const CInstanceFolder& folder)
{
    if (folder.SocketPathFits()) {
        ipcServer = std::make_unique<CIpcServer>([this] { OnToggleRequest(); });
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

void CHushwellApp::OnHelpCommand(wxCommandEvent& event)
{
    if (mainWindow)
        mainWindow->OnHelp(event);
}
