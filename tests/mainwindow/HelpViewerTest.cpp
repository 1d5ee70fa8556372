// The help viewer on the test display under openbox: it opens in front of a dialog-type
// main window and stays there when the main window is raised, Escape closes it, and its
// contents tree opens one level deep.

#include "GuiTestSupport.h"
#include "HelpViewer.h"

#include <gtest/gtest.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

#include <wx/dialog.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

namespace {

// The X window the window manager manages for a top-level window.
unsigned long XidOf(wxWindow* window)
{
    GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
    GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    return gdkWindow ? GDK_WINDOW_XID(gdkWindow) : 0;
}

// The window manager's stacking order of its client windows, bottom to top.
std::vector<unsigned long> StackingOrder()
{
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const Atom property = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", True);
    std::vector<unsigned long> order;
    if (property == None)
        return order;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &remaining, &data) == Success && data) {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        order.assign(windows, windows + count);
        XFree(data);
    }
    return order;
}

// Whether the window manager stacks `upper` above `lower`.
bool StackedAbove(wxWindow* upper, wxWindow* lower)
{
    const std::vector<unsigned long> order = StackingOrder();
    const auto up = std::find(order.begin(), order.end(), XidOf(upper));
    const auto low = std::find(order.begin(), order.end(), XidOf(lower));
    return up != order.end() && low != order.end() && up > low;
}

class HelpViewerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { wxFileSystem::AddHandler(new wxArchiveFSHandler); }

    void SetUp() override
    {
        // A modeless top-level dialog without parent, as the main window is.
        owner = new wxDialog(nullptr, wxID_ANY, wxS("Hushwell"), wxDefaultPosition, wxSize(300, 200),
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxDIALOG_NO_PARENT);
        owner->Show();
        ASSERT_TRUE(PumpUntil([this] { return owner->IsShownOnScreen(); }));
        PumpFor(200);
    }
    void TearDown() override
    {
        if (wxFrame* frame = viewer.GetFrame())
            frame->Close();
        if (owner)
            owner->Destroy();
        PumpFor(200);
    }

    // Opens the contents and waits until the window manager lists the frame.
    wxFrame* Open()
    {
        viewer.ShowContents(owner);
        wxFrame* frame = viewer.GetFrame();
        if (!frame)
            return nullptr;
        PumpUntil([frame] {
            const std::vector<unsigned long> order = StackingOrder();
            return std::find(order.begin(), order.end(), XidOf(frame)) != order.end();
        });
        PumpFor(300);
        return frame;
    }

    CHelpViewer viewer{HushwellBinDir() + wxS("/Hushwell.htb")};
    wxWeakRef<wxDialog> owner;
};

TEST_F(HelpViewerTest, OpensInFrontOfTheDialogAndStaysThereWhenTheDialogIsRaised)
{
    wxFrame* frame = Open();
    ASSERT_NE(frame, nullptr) << "the help book did not open";
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(StackedAbove(frame, owner)) << "help opened behind the main window";

    // A click on the main window raises it; the help must still be in front.
    owner->Raise();
    PumpFor(400);
    EXPECT_TRUE(StackedAbove(frame, owner)) << "raising the main window buried the help";

    // Asking again while it is open brings the same frame forward.
    viewer.ShowContents(owner);
    PumpFor(200);
    EXPECT_EQ(viewer.GetFrame(), frame);
    EXPECT_TRUE(StackedAbove(frame, owner));
}

TEST_F(HelpViewerTest, ContentsTreeOpensOneLevelDeep)
{
    wxFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    auto* helpFrame = wxDynamicCast(frame, wxHtmlHelpFrame);
    ASSERT_NE(helpFrame, nullptr);
    wxTreeCtrl* tree = helpFrame->GetHelpWindow()->GetTreeCtrl();
    ASSERT_NE(tree, nullptr);

    const wxTreeItemId root = tree->GetRootItem();
    ASSERT_TRUE(root.IsOk());
    std::vector<wxTreeItemId> topLevel;
    if (tree->HasFlag(wxTR_HIDE_ROOT)) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId item = tree->GetFirstChild(root, cookie); item.IsOk();
             item = tree->GetNextChild(root, cookie))
            topLevel.push_back(item);
    } else {
        topLevel.push_back(root);
    }
    ASSERT_FALSE(topLevel.empty());
    int pagesShown = 0;
    for (const wxTreeItemId& item : topLevel) {
        if (tree->ItemHasChildren(item)) {
            EXPECT_TRUE(tree->IsExpanded(item)) << tree->GetItemText(item);
            pagesShown += static_cast<int>(tree->GetChildrenCount(item, false));
        }
    }
    EXPECT_GE(pagesShown, 1) << "no page below the top level is visible";
}

TEST_F(HelpViewerTest, EscapeClosesTheHelpAndItOpensAgainPrepared)
{
    wxFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    frame->Raise();
    frame->SetFocus();
    PumpUntil([frame] { return frame->IsActive(); }, 2000);

    wxUIActionSimulator sim;
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([this] { return viewer.GetFrame() == nullptr; })) << "Escape left the help open";
    EXPECT_TRUE(owner && owner->IsShown()) << "Escape in the help must not touch the main window";

    // A second opening makes a new frame, which must close on Escape as well.
    wxFrame* again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(StackedAbove(again, owner));
    again->Raise();
    again->SetFocus();
    PumpUntil([again] { return again->IsActive(); }, 2000);
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([this] { return viewer.GetFrame() == nullptr; }));
}

} // namespace
