#include "HelpViewer.h"

#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/log.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

// Stacks `window` above `owner` for as long as both live. Not a wx parent: a help frame
// destroyed with its parent would leave the controller holding a dead frame.
void KeepInFrontOf(wxTopLevelWindow* window, wxTopLevelWindow* owner)
{
#ifdef __WXGTK__
    auto* widget = static_cast<GtkWidget*>(window->GetHandle());
    auto* ownerWidget = owner ? static_cast<GtkWidget*>(owner->GetHandle()) : nullptr;
    if (widget && GTK_IS_WINDOW(widget))
        gtk_window_set_transient_for(GTK_WINDOW(widget),
                                     ownerWidget && GTK_IS_WINDOW(ownerWidget) ? GTK_WINDOW(ownerWidget)
                                                                               : nullptr);
#else
    (void)window;
    (void)owner;
#endif
}

void ExpandTopLevel(wxTreeCtrl* tree)
{
    const wxTreeItemId root = tree->GetRootItem();
    if (!root.IsOk())
        return;
    // With a hidden root the visible top level is the root's children; otherwise it is
    // the root itself.
    if (!tree->HasFlag(wxTR_HIDE_ROOT)) {
        tree->Expand(root);
        return;
    }
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(root, cookie); item.IsOk(); item = tree->GetNextChild(root, cookie))
        tree->Expand(item);
}

} // namespace

CHelpViewer::CHelpViewer(const wxString& bookPath)
    : bookPath(bookPath)
{
}

CHelpViewer::~CHelpViewer() = default;

void CHelpViewer::ShowContents(wxTopLevelWindow* owner)
{
    if (!controller) {
        controller = std::make_unique<wxHtmlHelpController>();
        wxLogNull quiet;  // a missing book shows up as an empty viewer, not as a box
        controller->Initialize(bookPath);
    }
    controller->DisplayContents();
    wxHtmlHelpFrame* frame = controller->GetFrame();
    if (!frame)
        return;
    if (preparedFrame.get() != frame) {
        preparedFrame = frame;
        frame->Bind(wxEVT_CHAR_HOOK, [frame](wxKeyEvent& event) {
            if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers())
                frame->Close();
            else
                event.Skip();
        });
        if (wxHtmlHelpWindow* window = frame->GetHelpWindow(); window && window->GetTreeCtrl())
            ExpandTopLevel(window->GetTreeCtrl());
    }
    KeepInFrontOf(frame, owner);
    frame->Raise();
}

wxFrame* CHelpViewer::GetFrame() const
{
    if (!controller)
        return nullptr;
    return controller->GetFrame();
}
