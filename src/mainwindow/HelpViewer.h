#pragma once
// The help book's viewer: a frame of its own that opens in front of the window that
// asked for it. The main window is a dialog, and window managers that keep dialogs
// above the rest of their application (openbox among them) would otherwise leave the
// help behind it, out of reach. UI thread only.

#include <memory>

#include <wx/frame.h>
#include <wx/string.h>
#include <wx/weakref.h>

class wxHtmlHelpController;
class wxTopLevelWindow;

class CHelpViewer {
public:
    // The book at `bookPath` (a zipped help book; the archive file-system handler must
    // be registered) is opened when it is first shown: reading it takes longer than
    // building the whole window, and most starts never open it. A missing or
    // unreadable book is not reported: the viewer then shows nothing.
    explicit CHelpViewer(const wxString& bookPath);
    ~CHelpViewer();
    CHelpViewer(const CHelpViewer&) = delete;
    CHelpViewer& operator=(const CHelpViewer&) = delete;

    // Shows the contents page with the contents tree opened one level, kept in front of
    // `owner` (may be null) and raised; Escape closes it.
    void ShowContents(wxTopLevelWindow* owner);

    // The frame while it is open, else null.
    wxFrame* GetFrame() const;

private:
    wxString bookPath;
    std::unique_ptr<wxHtmlHelpController> controller;  // made at the first show
    // The frame the key and tree set-up was done for; a closed frame is destroyed, and
    // the next one needs it again.
    wxWeakRef<wxFrame> preparedFrame;
};
