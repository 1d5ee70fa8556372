#include "HushwellApp.h"

#include "AppFolders.h"
#include "AtomicFile.h"
#include "Catalogs.h"
#include "CommandLine.h"
#include "HelpViewer.h"
#include "HushwellDlg.h"
#include "InstanceFolder.h"
#include "IpcClient.h"
#include "IpcServer.h"
#include "Preferences.h"
#include "Translations.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/snglinst.h>
#include <wx/stdpaths.h>

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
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
    // Nothing here draws with OpenGL, yet GTK readies it for the screen's visuals as it
    // starts, loading the GL driver (a software one loads LLVM): about a tenth of a
    // second before the window and its first sound. Undone once the toolkit is up
    // (OnInit), so that a program started from here gets its GL. A value the user set
    // stays.
    if (!std::getenv("GDK_GL") && setenv("GDK_GL", "disable", 0) == 0)
        CHushwellApp::glDisabledForStart = true;
    // Only the program's name goes on: every argument has been understood here.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    return wxEntry(toolkitArgc, toolkitArgv);
}

StartOptions CHushwellApp::startOptions;
bool CHushwellApp::glDisabledForStart = false;

void CHushwellApp::SetStartOptions(const StartOptions& options)
{
    startOptions = options;
}

// Commands the main window does not handle itself pass on to here. The About command
// joins this table with the About box.
wxBEGIN_EVENT_TABLE(CHushwellApp, wxApp)
    EVT_MENU(wxID_HELP, CHushwellApp::OnHelpCommand)
wxEND_EVENT_TABLE()

CHushwellApp::CHushwellApp() : mainWindow(nullptr), forwardedOnly(false), forwardStatus(0) {}

CHushwellApp::~CHushwellApp() = default;

bool CHushwellApp::OnInit()
{
    if (glDisabledForStart)
        unsetenv("GDK_GL");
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
    wxString runsAlone;
    if (!instanceChecker) {
        // Without a lock this instance runs alone and unreachable: a server here could
        // take over another instance's socket.
        runsAlone = why;
    } else if (instanceChecker->IsAnotherRunning()) {
        // Handing the request over is this start's whole job, not a failure: the
        // process ends from OnRun instead of failing OnInit.
        // A start at login (--hidden) asks nothing of a Hushwell the user already runs.
        const std::optional<IpcRequest> request = IpcProtocol::ParseRequest(RequestForRunningInstance(startOptions));
        forwardStatus = !request || ForwardRequest(instanceFolder, *request) ? 0 : 1;
        forwardedOnly = true;
        return true;
    } else {
        runsAlone = CreateIpcServer(instanceFolder);
    }

    EnsureUserContentFolders();
    // Saves and shortcuts that were interrupted leave hidden temporary files behind.
    for (const char* folder : {"Presets", "Voices", "Music", "Sound_Effects"})
        RemoveStaleTemporaryFiles(UserDataFolder() + wxS("/Hushwell_Content/") + wxString::FromUTF8(folder));
    RemoveStaleTemporaryFiles(wxFileName(PreferenceFiles::Default().userFile).GetPath());

    // Every relative path (Resources/, Hushwell_Content/) is taken from the folder of
    // Hushwell's own files: beside the executable in a build, /usr/share/hushwell when
    // installed. The executable is the file itself, not the link it may be started by;
    // argv[0] only serves where /proc is missing. Without a folder, the working directory
    // stays as it was.
    wxString programFolder = wxString::FromUTF8(ExecutableFolder());
    if (programFolder.empty())
        programFolder = FindApplicationFolder(argv[0], wxGetCwd(), wxString());
    const wxString dataFolder = ApplicationDataFolder(programFolder);
    {
        wxLogNull quiet;
        wxSetWorkingDirectory(dataFolder);
    }

    // The help book is a zip archive; the archive handler must be there before it opens.
    wxFileSystem::AddHandler(new wxArchiveFSHandler);
    helpController = std::make_unique<CHelpViewer>(dataFolder + wxS("/Hushwell.htb"));

    wxInitAllImageHandlers();

    mainWindow = new CHushwellDlg(PreferenceFiles::Default());
    mainWindow->Create(nullptr, CHushwellDlg::ID_CHUSHWELLDLG, _("Hushwell"), wxDefaultPosition,
                       wxSize(400, 300),
                       wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxTAB_TRAVERSAL
                           | wxDIALOG_NO_PARENT);
    // Started hidden (at login) where a tray can bring the window back; without one,
    // a hidden window could never be reached, so it shows after all.
    const bool hidden = startOptions.hidden || (!startOptions.show && mainWindow->IsStartingHidden());
    if (hidden)
        mainWindow->InstallTray();
    if (hidden && mainWindow->HasTray())
        mainWindow->InitDialog();  // starts the mix as a first show would
    else
        mainWindow->Show(true);
    SetTopWindow(mainWindow);
    if (!runsAlone.empty())
        ExplainRunningAlone(runsAlone);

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
    return forwardedOnly ? forwardStatus : wxApp::OnRun();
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

bool CHushwellApp::ForwardRequest(const CInstanceFolder& folder, IpcRequest request)
{
    // Started from a launcher or a keyboard shortcut, this process must end even when
    // the running instance is stopped and never answers.
    std::signal(SIGALRM, EndForwarding);
    alarm(10);

    IpcSendResult result = IpcSendResult::Unreachable;
    if (folder.SocketPathFits()) {
        // A just-started instance opens its socket moments after it takes the lock.
        result = SendIpcRequest(folder.SocketPath(), request, 2000);
    }
    alarm(0);
    if (result == IpcSendResult::Answered)
        return true;
    const wxString reason = !folder.SocketPathFits()
                                ? wxString::Format(_("the path %s is too long for a socket"), folder.SocketPath())
                                : result == IpcSendResult::Unanswered ? _("it did not answer")
                                                                      : _("it does not listen");
    std::fprintf(stderr, "%s\n",
                 static_cast<const char*>(
                     wxString::Format(_("Hushwell is already running, but it cannot be reached: %s."), reason)
                         .utf8_str()));
    return false;
}

wxString CHushwellApp::CreateIpcServer(const CInstanceFolder& folder)
{
    if (!folder.SocketPathFits())
        return wxString::Format(_("%s: the path is too long for a socket"), folder.SocketPath());
    // Requests arrive on the server's thread and are handled on this one.
    ipcServer = std::make_unique<CIpcServer>([this](IpcRequest request) {
        CallAfter([this, request] { OnIpcRequest(request); });
    });
    wxString why;
    if (ipcServer->Create(folder.SocketPath(), &why))
        return wxString();
    ipcServer.reset();
    return why;
}

void CHushwellApp::ExplainRunningAlone(const wxString& why)
{
    // After the window is up, so that the box has something to stand over.
    CallAfter([this, why] {
        wxMessageBox(wxString::Format(_("Starting Hushwell again will not reach this Hushwell; it may start "
                                        "a second one instead.\n\n%s"),
                                      why),
                     _("Hushwell"), wxOK | wxICON_WARNING, GetTopWindow());
    });
}

void CHushwellApp::OnIpcRequest(IpcRequest request)
{
    // The window may be on its way out while a request is still in flight.
    auto* window = wxDynamicCast(GetTopWindow(), CHushwellDlg);
    if (!window || window->IsBeingDeleted())
        return;
    if (request == IpcRequest::Show) {
        window->ShowFromOutside();
    } else {
        wxCommandEvent event;
        window->OnPlayPause(event);
    }
}

void CHushwellApp::OnHelpCommand(wxCommandEvent& event)
{
    if (mainWindow)
        mainWindow->OnHelp(event);
}
