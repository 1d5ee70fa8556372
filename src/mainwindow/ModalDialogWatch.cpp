/*
 * Keeps a list of the modal dialogs now running, newest at the back, fed by wx's calls to Enter
 * and Exit around ShowModal. AnyOpen and EndInnermost both prune it first, so they answer from
 * dialogs still running. GTK's own message boxes are recognised by their widget, since they are
 * tested and ended differently.
 */
#include "ModalDialogWatch.h"

#include <algorithm>
#include <utility>

#include <gtk/gtk.h>

CModalDialogWatch::CModalDialogWatch(std::function<void()> exited) : exited(std::move(exited))
{
    Register();
}

CModalDialogWatch::~CModalDialogWatch()
{
    Unregister();
}

namespace {

// A message box is the toolkit's own dialog, run by GTK rather than by wx's loop.
GtkWidget* NativeDialog(wxDialog* dialog)
{
    auto* widget = static_cast<GtkWidget*>(dialog->GetHandle());
    return widget && GTK_IS_DIALOG(widget) ? widget : nullptr;
}

} // namespace

int CModalDialogWatch::Enter(wxDialog* dialog)
{
    open.emplace_back(dialog);
    return wxID_NONE;  // shown as usual
}

void CModalDialogWatch::Exit(wxDialog* dialog)
{
    // Removed before the callback runs, so that AnyOpen called from there no longer counts this
    // dialog.
    open.erase(std::remove_if(open.begin(), open.end(),
                              [dialog](const wxWeakRef<wxDialog>& entry) { return entry.get() == dialog; }),
               open.end());
    if (exited)
        exited();
}

void CModalDialogWatch::Prune()
{
    open.erase(std::remove_if(open.begin(), open.end(),
                              [](const wxWeakRef<wxDialog>& entry) {
                                  wxDialog* dialog = entry.get();
                                  if (!dialog)
                                      return true;
                                  GtkWidget* native = NativeDialog(dialog);
                                  // IsModal tells of wx's own loop, so a box that GTK runs counts
                                  // as open while its widget is visible.
                                  return native ? !gtk_widget_get_visible(native) : !dialog->IsModal();
                              }),
               open.end());
}

bool CModalDialogWatch::AnyOpen()
{
    Prune();
    return !open.empty();
}

void CModalDialogWatch::EndInnermost()
{
    Prune();
    if (open.empty())
        return;
    // Pruning has dropped the dead references, so this pointer is not null.
    wxDialog* dialog = open.back().get();
    // A message box ends with the response its close button would give.
    if (GtkWidget* native = NativeDialog(dialog))
        gtk_dialog_response(GTK_DIALOG(native), GTK_RESPONSE_DELETE_EVENT);
    else
        dialog->EndModal(wxID_CANCEL);
}
