// The real executable, end to end on the test display: started by every route a shell
// offers (a symbolic link and an installed layout included), it makes the user's
// folders, enters the folder of its files, shows a window titled
// "Hushwell", and ends with 0 when that window is asked to close.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <filesystem>
#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <sys/wait.h>

#include <wx/filefn.h>
#include <wx/init.h>

namespace {

std::string WindowName(Display* display, Window window)
{
    const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success && data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

// The client window of the given process with the given title, searched below root.
std::optional<Window> FindWindow(Display* display, Window under, const std::string& title, pid_t pid)
{
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, under, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success && data) {
        const pid_t owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
        if (owner == pid && WindowName(display, under) == title)
            return under;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &n))
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < n && !found; ++i)
        found = FindWindow(display, children[i], title, pid);
    if (children)
        XFree(children);
    return found;
}

// What a window manager sends when the user clicks the close box.
void RequestClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

std::optional<int> WaitForExit(pid_t pid, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
}

std::string ReadLink(const std::string& path)
{
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

struct Route {
    const char* what;
    std::string command;     // argv[0] as the shell passes it
    std::string workingDir;  // where the shell stands
    std::string path;        // PATH of the shell
};

TEST(StartupTest, EveryStartRouteGivesTheWindowFoldersAndACleanExit)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "needs the test display";

    const std::string bin(HushwellBinDir().utf8_str());
    const std::string parent = bin.substr(0, bin.rfind('/'));
    // A link to the program from elsewhere, and a copy laid out as installed (bin/ and
    // share/hushwell/ side by side): both must end up reading the build folder's files.
    ScratchFolder scratch;
    const std::string elsewhere(scratch.Path().utf8_str());
    const std::string link = elsewhere + "/links/hw";
    std::filesystem::create_directories(elsewhere + "/links");
    std::filesystem::create_symlink(bin + "/hushwell", link);
    std::filesystem::create_directories(elsewhere + "/usr/bin");
    std::filesystem::create_directories(elsewhere + "/usr/share");
    std::filesystem::copy_file(bin + "/hushwell", elsewhere + "/usr/bin/hushwell");
    std::filesystem::create_directory_symlink(bin, elsewhere + "/usr/share/hushwell");
    const Route routes[] = {
        {"absolute path", bin + "/hushwell", "/", "/usr/bin:/bin"},
        {"relative path", "bin/hushwell", parent, "/usr/bin:/bin"},
        // An installed Hushwell in /usr/bin must not stand in for the build's.
        {"bare name through PATH", "hushwell", "/", "/nonexistent:" + bin + ":/usr/bin:/bin"},
        {"symbolic link in another folder, through PATH", "hw", "/", elsewhere + "/links:/usr/bin:/bin"},
        {"installed layout: bin/ beside share/hushwell/", elsewhere + "/usr/bin/hushwell", "/", "/usr/bin:/bin"},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.what);
        TempHome home;
        ScopedEnv audio(wxS("SDL_AUDIODRIVER"), wxString("dummy"));
        ScopedEnv path(wxS("PATH"), wxString::FromUTF8(route.path));

        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(route.workingDir.c_str()) != 0)
                _exit(126);
            execlp(route.command.c_str(), route.command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }

        std::optional<Window> window;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!window && std::chrono::steady_clock::now() < deadline) {
            window = FindWindow(display, DefaultRootWindow(display), "Hushwell", pid);
            if (!window)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(window) << "no window titled Hushwell appeared";

        EXPECT_EQ(ReadLink("/proc/" + std::to_string(pid) + "/cwd"), bin);
        for (const char* folder : {"", "/Hushwell_Content", "/Hushwell_Content/Voices",
                                   "/Hushwell_Content/Music", "/Hushwell_Content/Sound_Effects",
                                   "/Hushwell_Content/Presets"})
            EXPECT_TRUE(wxDirExists(home.DataHome() + "/Hushwell" + folder)) << folder;

        RequestClose(display, *window);
        const std::optional<int> status = WaitForExit(pid, 20000);
        ASSERT_TRUE(status) << "did not end after the close request";
        EXPECT_EQ(*status, 0);
    }
    XCloseDisplay(display);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxInitializer wx(argc, argv);
    return RUN_ALL_TESTS();
}
