#include "ModalDialogWatch.h"

#include <wx/dialog.h>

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

int CModalDialogWatch::Enter(wxDialog* dialog)
{
    open.push_back(dialog);
    return wxID_NONE;  // shown as usual
}

void CModalDialogWatch::Exit(wxDialog* dialog)
{
    open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
    if (exited)
        exited();
}

void CModalDialogWatch::EndInnermost()
{
    if (open.empty())
        return;
    wxDialog* dialog = open.back();
    // A message box is the toolkit's own dialog, run by GTK rather than by wx's loop:
    // it ends with the response its close button would give.
    GtkWidget* widget = static_cast<GtkWidget*>(dialog->GetHandle());
    if (widget && GTK_IS_DIALOG(widget) && !dialog->IsModal())
        gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
    else
        dialog->EndModal(wxID_CANCEL);
}
