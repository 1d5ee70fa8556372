// The main window with real controls on the test display: its top band, skin lookups,
// keys, hide-to-tray, the tray icon's commands and the preference read.

#include "AboutDlg.h"
#include "GuiTestSupport.h"
#include "ModalTesting.h"
#include "HushwellDlg.h"
#include "TrayIcon.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/taskbar.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

namespace {

// There is no wxRESIZE_BORDER, so the user cannot size the window. wxDIALOG_NO_PARENT stops wx
// from choosing another top-level window as parent when Create gets a null one.
const long kMainWindowStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX
                              | wxTAB_TRAVERSAL | wxDIALOG_NO_PARENT;

// The main window as the application makes it, run from the built application folder
// (for its Resources) with a throwaway user.
class MainWindowTest : public testing::Test {
protected:
    // One test also calls this itself to get a second window. That works because the first window
    // is destroyed by then and the weak reference is empty.
    void SetUp() override
    {
        // A raw new without a delete: wx frees the window after Destroy, and the weak reference
        // only observes it.
        window = new CHushwellDlg(PreferenceFiles::Default());
        window->Create(nullptr, CHushwellDlg::ID_CHUSHWELLDLG, wxS("Hushwell"), wxDefaultPosition,
                       wxSize(400, 300), kMainWindowStyle);
        window->Show(true);
        window->Raise();
        ASSERT_TRUE(PumpUntil([this] { return window->IsShownOnScreen(); }));
        PumpFor(200);
        // The count of help requests lives outside the window, so it is set to zero here. Tests
        // can then expect exactly 1 after their first request.
        ResetHelpRequests();
    }
    void TearDown() override
    {
        // A test may already have closed the window, and then the reference is null and there is
        // nothing to destroy.
        if (window)
            window->Destroy();
        // Destroy only marks a top-level window for deletion; the main loop deletes it later.
        // Pumping until the reference clears finishes this while the scratch home and working
        // folder still exist.
        PumpUntil([this] { return !window; }, 2000);
    }

    // Gives the window the keyboard focus, through the window manager as a user would.
    void Focus()
    {
        // Activation comes back from the window manager later, hence the pumping. A timeout is not
        // reported here, so a window that never became active shows up as a failed key check in
        // the calling test.
        window->Raise();
        window->FindWindow(CHushwellDlg::ID_PRESET_CHOOSER)->SetFocus();
        PumpUntil([this] { return window->IsActive(); }, 2000);
        PumpFor(100);
    }

    // The home and the working folder are members, so both are in place before SetUp builds the
    // window and outlast TearDown.
    TempHome home;
    ScopedWorkingDir inBinDir{HushwellBinDir()};
    // Becomes null by itself when the window is deleted. The tests use `!window` as proof of
    // destruction and must not dereference it after that.
    wxWeakRef<CHushwellDlg> window;
};

TEST_F(MainWindowTest, TopBandHasItsControlsNamesAndOrder)
{
    // Ids are written as numbers here, so renumbering a constant in the dialog makes this test
    // fail.
    EXPECT_EQ(window->GetId(), 10000);
    EXPECT_EQ(window->GetName(), "dialog");
    EXPECT_EQ(window->GetTitle(), "Hushwell");
    EXPECT_EQ(window->GetEscapeId(), wxID_NONE);
    EXPECT_TRUE(window->HasExtraStyle(wxWS_EX_BLOCK_EVENTS));
    EXPECT_EQ(window->GetBackgroundColour(), wxColour(255, 255, 255));
    EXPECT_NE(window->GetSize(), wxSize(400, 300)) << "fitted to its layout";

    // `name` is the wx window name, and `bitmapButton` selects the extra checks on skin bitmap and
    // background.
    struct Expected {
        int id;
        const char* name;
        bool bitmapButton;
    };
    const Expected controls[] = {
        {10002, "button", true},     // logo
        {10007, "comboBox", false},  // preset chooser
        {2, "button", true},         // close
        {10011, "button", true},     // help
        {10012, "button", true},     // mode
    };
    for (const Expected& e : controls) {
        SCOPED_TRACE(e.id);
        wxWindow* control = window->FindWindow(e.id);
        ASSERT_NE(control, nullptr);
        // The controls must be direct children, because the keyboard order below is read from
        // GetChildren, which does not descend into panels.
        EXPECT_EQ(control->GetParent(), window.get());
        EXPECT_EQ(control->GetName(), e.name);
        if (e.bitmapButton) {
            auto* button = wxDynamicCast(control, wxBitmapButton);
            ASSERT_NE(button, nullptr);
            EXPECT_TRUE(button->GetBitmapLabel().IsOk()) << "skin bitmap missing";
            EXPECT_EQ(button->GetBackgroundColour(), wxColour(255, 255, 255));
        }
    }
    auto* chooser = wxDynamicCast(window->FindWindow(10007), wxComboBox);
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->HasFlag(wxCB_READONLY));
    EXPECT_TRUE(chooser->HasFlag(wxCB_SORT));
    EXPECT_GT(chooser->GetCount(), 0u) << "the shipped presets";
    // The list is sorted, so index 0 is the first preset by name, not the first one added.
    EXPECT_EQ(chooser->GetSelection(), 0) << "a first start shows the first of them";

    // On screen: the logo left of the chooser; close over help over mode at the right.
    const auto screen = [this](int id) { return window->FindWindow(id)->GetScreenRect(); };
    // GetRight and GetBottom give the last pixel inside the rectangle, so touching controls pass:
    // one at x 10 with width 20 ends at 29, and its neighbour may start at 30.
    EXPECT_LT(screen(10002).GetRight(), screen(10007).GetLeft());
    EXPECT_LT(screen(10007).GetRight(), screen(2).GetLeft());
    EXPECT_LT(screen(2).GetBottom(), screen(10011).GetTop());
    EXPECT_LT(screen(10011).GetBottom(), screen(10012).GetTop());
    EXPECT_EQ(screen(2).GetLeft(), screen(10012).GetLeft());

    // Keyboard order: chooser, play/pause, master volume, mode, help, close, the three
    // cluster panels, Clear All, Delete, Save, and the logo last.
    const std::vector<int> expected{10007, 10008, 10028, 10012, 10011, 2, 10029,
                                    10030, 10031, 10006, 10019, 10020, 10002};
    std::vector<int> order;
    // wx tabs through children in the order of this list. Children with other ids are skipped, so
    // adding one does not disturb the comparison, while a missing, repeated or moved control does.
    for (wxWindow* child : window->GetChildren()) {
        if (std::find(expected.begin(), expected.end(), child->GetId()) != expected.end())
            order.push_back(child->GetId());
    }
    EXPECT_EQ(order, expected);
}

TEST_F(MainWindowTest, HelpKeysAndButtonAskForHelpAndEscapeClosesNothing)
{
    Focus();
    wxUIActionSimulator sim;

    // The simulator sends real key presses to whichever window has the focus, which is why Focus
    // comes first and the result has to be pumped for.
    sim.Char(WXK_F1);
    EXPECT_TRUE(PumpUntil([] { return HelpRequests() == 1; })) << "F1";

    sim.Char('h', wxMOD_ALT);
    EXPECT_TRUE(PumpUntil([] { return HelpRequests() == 2; })) << "Alt+H";

    // ProcessEvent runs the handler before it returns, so the count can be checked without
    // pumping. Counts add up through the test: 1, 2, then 3.
    wxCommandEvent click(wxEVT_BUTTON, CHushwellDlg::ID_HELP_BUTTON);
    window->FindWindow(CHushwellDlg::ID_HELP_BUTTON)->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(HelpRequests(), 3) << "help button";

    sim.Char(WXK_ESCAPE);
    PumpFor(300);
    // A destroyed window leaves a null reference, so this has to stop the test before the next
    // lines use it. IsBeingDeleted also catches a window that is marked for deletion but not yet
    // freed.
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->IsShown());
    EXPECT_FALSE(window->IsBeingDeleted());
}

TEST_F(MainWindowTest, LogoAndAboutCommandOpenTheAboutBox)
{
    // Counts the runs of `check`, so the final 2 shows that its expectations were really evaluated
    // for both the logo and the menu command.
    int opened = 0;
    const auto check = [&](CAboutDlg& about) {
        ++opened;
        EXPECT_EQ(about.GetId(), 10022);
        EXPECT_EQ(about.GetParent(), window.get());
        EXPECT_EQ(about.GetTitle(), "About Hushwell");
        EXPECT_TRUE(about.HasFlag(wxRESIZE_BORDER));
    };
    wxCommandEvent click(wxEVT_BUTTON, CHushwellDlg::ID_LOGO_BUTTON);
    click.SetEventObject(window->FindWindow(CHushwellDlg::ID_LOGO_BUTTON));
    // wxTEST_DIALOG intercepts ShowModal while the expression runs and answers with wxID_OK, so
    // the modal box does not block the test. It also fails if no such dialog is opened.
    wxTEST_DIALOG(window->FindWindow(CHushwellDlg::ID_LOGO_BUTTON)->GetEventHandler()->ProcessEvent(click),
                  ExpectDialog<CAboutDlg>(wxID_OK, check));
    wxCommandEvent about(wxEVT_MENU, wxID_ABOUT);
    wxTEST_DIALOG(window->GetEventHandler()->ProcessEvent(about), ExpectDialog<CAboutDlg>(wxID_OK, check));
    EXPECT_EQ(opened, 2);
}

TEST_F(MainWindowTest, TrayExitAndCloseButtonDestroyTheWindow)
{
    wxCommandEvent exit(wxEVT_MENU, CTrayIcon::ID_MENU_EXIT);
    window->GetTrayIcon()->ProcessEvent(exit);
    EXPECT_TRUE(PumpUntil([this] { return !window; })) << "E&xit";

    // The first window is gone, so a second one is made for the close button. TearDown later finds
    // the reference empty again.
    SetUp();
    wxCommandEvent click(wxEVT_BUTTON, CHushwellDlg::ID_CLOSE_BUTTON);
    window->FindWindow(CHushwellDlg::ID_CLOSE_BUTTON)->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(PumpUntil([this] { return !window; })) << "close button";
}

TEST_F(MainWindowTest, TrayMenuAndDoubleClickShowTheWindowButASingleClickDoesNot)
{
    CTrayIcon* tray = window->GetTrayIcon();
    const wxRect before = window->GetScreenRect();

    window->Hide();
    PumpFor(100);
    wxCommandEvent show(wxEVT_MENU, CTrayIcon::ID_MENU_SHOW);
    tray->ProcessEvent(show);
    EXPECT_TRUE(PumpUntil([this] { return window->IsShownOnScreen(); })) << "&Show Hushwell";
    PumpFor(100);
    // Only the size is compared, since the window manager may place a window elsewhere when it is
    // shown again.
    EXPECT_EQ(window->GetScreenRect().GetSize(), before.GetSize());

    // Showing a shown window changes nothing.
    tray->ProcessEvent(show);
    EXPECT_TRUE(window->IsShown());

    window->Hide();
    PumpFor(100);
    wxTaskBarIconEvent click(wxEVT_TASKBAR_LEFT_DOWN, tray);
    tray->ProcessEvent(click);
    // Waits past the double-click time, for example 600 ms for a setting of 400. A delayed
    // reaction to the single click would show by then, and this click is too old to pair with the
    // next two.
    PumpFor(wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC) + 200);
    EXPECT_FALSE(window->IsShown()) << "a single click";

    // The double click is sent as two left-down events in a row, with no separate double-click
    // event.
    tray->ProcessEvent(click);
    tray->ProcessEvent(click);
    EXPECT_TRUE(PumpUntil([this] { return window->IsShown(); })) << "a double click";
}

// What the window manager shows, not what wx believes: mapped as a normal window,
// neither minimised nor withdrawn.
bool ReallyOnScreen(wxWindow* window)
{
    // The GDK window is null until the widget is realized, which counts as not on screen.
    GdkWindow* gdkWindow = gtk_widget_get_window(static_cast<GtkWidget*>(window->GetHandle()));
    if (!gdkWindow || !gdk_window_is_visible(gdkWindow))
        return false;
    const int state = gdk_window_get_state(gdkWindow);
    // Either bit alone makes the result false. Other state bits, such as maximised or focused, do
    // not matter.
    return !(state & (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN));
}

// A notification-area host for the test display, for as long as the object lives.
class TrayHost {
public:
    TrayHost()
    {
        pid = fork();
        if (pid == 0) {
            execlp("trayer", "trayer", "--edge", "top", "--align", "right", "--widthtype",
                   "pixel", "--width", "120", "--height", "24", static_cast<char*>(nullptr));
            // Reached only if execlp fails, for example when trayer is not installed. The child
            // must leave at once, or it would go on running the tests as a second copy; _exit also
            // skips the exit handlers inherited from the parent.
            _exit(127);
        }
        // The tray counts as available only once trayer has registered with the display. A timeout
        // is not reported here, so the user of this class must check IsAvailable.
        PumpUntil([] { return wxTaskBarIcon::IsAvailable(); }, 5000);
    }
    ~TrayHost()
    {
        // A failed fork leaves pid at -1, and kill with -1 would signal every process the user may
        // signal.
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Collects the ended child so that it does not remain as a zombie.
            waitpid(pid, nullptr, 0);
        }
        // Waits until the display has no tray again, so that later tests do not find one that is
        // about to vanish.
        PumpUntil([] { return !wxTaskBarIcon::IsAvailable(); }, 5000);
    }

private:
    pid_t pid = -1;
};

// Minimising hides the window where a tray can bring it back, and only there; the tray
// brings it back as a normal window of the same size.
TEST_F(MainWindowTest, MinimiseHidesIntoTheTrayOrMinimisesWithoutOne)
{
    ASSERT_TRUE(PumpUntil([this] { return ReallyOnScreen(window.get()); }));
    const wxSize before = window->GetSize();

    // ./test.sh's display starts without a tray; a desktop session may have one already.
    if (!wxTaskBarIcon::IsAvailable()) {
        // No tray: an ordinary minimise; the window stays reachable through the taskbar.
        window->Iconize(true);
        ASSERT_TRUE(PumpUntil([this] { return window->IsIconized(); }));
        // Leaves time for a wrong hide to happen before IsShown is checked.
        PumpFor(300);
        EXPECT_TRUE(window->IsShown()) << "hidden with no tray to bring it back";
        window->Iconize(false);
        ASSERT_TRUE(PumpUntil([this] { return ReallyOnScreen(window.get()); }));
    }

    {
        // Filled only when no tray is running, so a tray of the desktop session is used but not
        // stopped. The block's end stops the one started here.
        std::optional<TrayHost> host;
        if (!wxTaskBarIcon::IsAvailable())
            host.emplace();
        ASSERT_TRUE(wxTaskBarIcon::IsAvailable()) << "trayer did not start";
        // The second round shows that coming back from the tray leaves the window able to be
        // minimised and hidden again.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            window->Iconize(true);
            ASSERT_TRUE(PumpUntil([this] { return !window->IsShown(); })) << "hidden into the tray";
            PumpFor(200);
            wxCommandEvent show(wxEVT_MENU, CTrayIcon::ID_MENU_SHOW);
            window->GetTrayIcon()->ProcessEvent(show);
            // IsShown is not enough here, because it is also true for a minimised window.
            EXPECT_TRUE(PumpUntil([this] { return ReallyOnScreen(window.get()); }))
                << "shown again, not minimised";
            PumpFor(200);
            EXPECT_EQ(window->GetSize(), before);
        }
    }
}

// ---- Skin lookups.

class SkinTest : public testing::Test {
protected:
    // The order matters: members are destroyed last to first, so the working directory is restored
    // before the scratch folder goes away.
    ScratchFolder app;
    ScopedWorkingDir inApp{app.Path()};
    CHushwellDlg window;  // created by class name: no window, just its lookups
};

TEST_F(SkinTest, EveryKnownNameLoadsFromTheShippedResources)
{
    // Overrides the scratch folder as working directory for this test, since the lookups read
    // Resources relative to it.
    ScopedWorkingDir inBinDir(HushwellBinDir());
    const char* const names[] = {
        "HushwellLogo.bmp", "play.bmp", "play_focused.bmp", "pause.bmp", "pause_focused.bmp",
        "close.bmp", "close_pressed.bmp", "close_focused.bmp", "help.bmp", "help_pressed.bmp",
        "help_focused.bmp", "advanced.bmp", "advanced_pressed.bmp", "advanced_focused.bmp",
        "easy.bmp", "easy_pressed.bmp", "easy_focused.bmp", "clear_all.bmp",
        "clear_all_pressed.bmp", "clear_all_focused.bmp", "delete_custom_preset.bmp",
        "delete_custom_preset_pressed.bmp", "delete_custom_preset_focused.bmp",
        "save_custom_preset.bmp", "save_custom_preset_pressed.bmp",
        "save_custom_preset_focused.bmp",
    };
    for (const char* name : names)
        EXPECT_TRUE(window.GetBitmapResource(name).IsOk()) << name;
    EXPECT_EQ(window.GetBitmapResource("HushwellLogo.bmp").GetSize(), wxSize(132, 76));

    // States of one button share a size and differ in their pixels.
    const wxImage normal = window.GetBitmapResource("close.bmp").ConvertToImage();
    for (const char* state : {"close_pressed.bmp", "close_focused.bmp"}) {
        const wxImage other = window.GetBitmapResource(state).ConvertToImage();
        // Equal sizes are required before memcmp, which would otherwise read past the smaller
        // picture. RGB data takes 3 bytes per pixel, so 4 by 4 pixels make 48 bytes.
        ASSERT_EQ(other.GetSize(), normal.GetSize()) << state;
        EXPECT_NE(memcmp(other.GetData(), normal.GetData(),
                         size_t(normal.GetWidth()) * normal.GetHeight() * 3), 0) << state;
    }
}

TEST_F(SkinTest, OtherNamesGiveTheNullBitmapEvenWhenSuchAFileExists)
{
    ASSERT_TRUE(wxMkdir(app / "Resources"));
    wxImage image(4, 4);
    // Valid pictures are stored under these names, so a null bitmap below comes from the name
    // being refused and not from a missing or unreadable file. Names differing only in case are
    // separate files here.
    for (const char* file : {"Play.bmp", "PLAY.BMP", "gray_panel.bmp", "master_volume.bmp",
                             "unknown.bmp", "play.BMP"})
        ASSERT_TRUE(image.SaveFile(app / (wxString("Resources/") + file), wxBITMAP_TYPE_BMP));

    for (const char* name : {"Play.bmp", "PLAY.BMP", "play.BMP", "gray_panel.bmp",
                             "master_volume.bmp", "unknown.bmp", "", "Resources/play.bmp",
                             "../play.bmp"})
        EXPECT_FALSE(window.GetBitmapResource(name).IsOk()) << name;
}

TEST_F(SkinTest, EachCallReadsTheFileAfresh)
{
    ASSERT_TRUE(wxMkdir(app / "Resources"));
    // Asking before the file exists also shows that a failed lookup is not remembered.
    EXPECT_FALSE(window.GetBitmapResource("pause.bmp").IsOk()) << "missing file";

    ASSERT_TRUE(wxImage(3, 5).SaveFile(app / "Resources/pause.bmp", wxBITMAP_TYPE_BMP));
    EXPECT_EQ(window.GetBitmapResource("pause.bmp").GetSize(), wxSize(3, 5));
    // Overwrites the same name with another size: a cached bitmap would still measure 3 by 5
    // instead of 7 by 2.
    ASSERT_TRUE(wxImage(7, 2).SaveFile(app / "Resources/pause.bmp", wxBITMAP_TYPE_BMP));
    EXPECT_EQ(window.GetBitmapResource("pause.bmp").GetSize(), wxSize(7, 2));
}

TEST_F(SkinTest, IconIsBuiltInAndNeedsNoResources)
{
    // No Resources folder here at all.
    const wxIcon icon = window.GetIconResource("Hushwell.ico");
    ASSERT_TRUE(icon.IsOk());
    EXPECT_EQ(icon.GetSize(), wxSize(32, 32));
    // The name must match exactly, including case and extension.
    for (const char* name : {"hushwell.ico", "Hushwell.png", "HushwellLogo.bmp", ""})
        EXPECT_FALSE(window.GetIconResource(name).IsOk()) << name;
}

// ---- The preference read by the window's constructor.

TEST(MainWindowPreferenceTest, ConstructorReadsUserValueOverGlobalValue)
{
    // A null text means the file is not written at all, which differs from an empty file.
    struct Case {
        const char* user;
        const char* global;
        bool expected;
    };
    // Without any file the answer is true, and either file alone can turn it off. Only the last
    // row has both: user 1 over global 0 must give true, and would give false if the global file
    // won.
    const Case cases[] = {
        {nullptr, nullptr, true},
        {nullptr, "AskToSaveCustomPreset=0\n", false},
        {"AskToSaveCustomPreset=0\n", nullptr, false},
        {"AskToSaveCustomPreset=1\n", "AskToSaveCustomPreset=0\n", true},
    };
    for (const Case& c : cases) {
        // The leading std::string makes each + join text; two plain char pointers could not be
        // added.
        SCOPED_TRACE(std::string(c.user ? c.user : "-") + " over " + (c.global ? c.global : "-"));
        // A new folder for each row, so no preference file from an earlier row is left behind.
        ScratchFolder dir;
        const PreferenceFiles files{dir / "user.conf", dir / "global.conf"};
        if (c.user) {
            ASSERT_TRUE(WriteTextFile(files.userFile, c.user));
        }
        if (c.global) {
            ASSERT_TRUE(WriteTextFile(files.globalFile, c.global));
        }
        // Construction alone reads the files, so Create is not called and no window appears.
        CHushwellDlg window(files);
        EXPECT_EQ(window.IsAskingToSaveCustomPreset(), c.expected);
    }
}

} // namespace
