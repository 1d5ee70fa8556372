#pragma once
// Which modal dialogs are running their loops right now, innermost last, so that a close
// request arriving meanwhile (media controls, tray, keyboard, a signal, the session) can
// end them one by one instead of destroying the window under them. Message boxes count
// as well as Hushwell's own dialogs. UI thread only.

#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

class CModalDialogWatch : public wxModalDialogHook {
public:
    // `exited` runs every time a watched dialog's loop ends, while its ShowModal is still
    // returning: anything that acts on the dialogs must wait for the event loop.
    explicit CModalDialogWatch(std::function<void()> exited);
    ~CModalDialogWatch() override;

    bool AnyOpen();
    // Ends the innermost open dialog as if it had been cancelled (Escape, the title-bar
    // X): wxID_CANCEL from ShowModal, and "No" for a question without a Cancel.
    void EndInnermost();

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    // Forgets dialogs that are gone or not running their loop: another hook (a test's)
    // may answer a dialog without showing it, and then no Exit comes for it.
    void Prune();

    std::function<void()> exited;
    std::vector<wxWeakRef<wxDialog>> open;  // not owned; innermost last
};
