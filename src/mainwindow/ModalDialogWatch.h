#pragma once
// Which modal dialogs are running their loops right now, innermost last, so that a close
// request arriving meanwhile (media controls, tray, keyboard, a signal, the session) can
// end them one by one instead of destroying the window under them. Message boxes count
// as well as Hushwell's own dialogs. UI thread only.

#include <functional>
#include <vector>

#include <wx/modalhook.h>

class wxDialog;

class CModalDialogWatch : public wxModalDialogHook {
public:
    // `exited` runs every time a watched dialog's loop ends, while its ShowModal is still
    // returning: anything that acts on the dialogs must wait for the event loop.
    explicit CModalDialogWatch(std::function<void()> exited);
    ~CModalDialogWatch() override;

    bool AnyOpen() const { return !open.empty(); }
    // Ends the innermost open dialog as if it had been cancelled (Escape, the title-bar
    // X): wxID_CANCEL from ShowModal, and "No" for a question without a Cancel.
    void EndInnermost();

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

private:
    std::function<void()> exited;
    std::vector<wxDialog*> open;  // not owned
};
