#pragma once
// Files dropped onto a cluster list (from a file manager, as text/uri-list) join the
// cluster: each sound file or playlist gets a shortcut in the cluster's user content
// folder, so the content scan lists it at every later start, and a new entry that is
// selected and starts playing at once. UI thread only (drops arrive on it).

#include "ClusterId.h"

#include <string>

#include <wx/dnd.h>
#include <wx/string.h>

class wxListBox;

class CClusterFileDropTarget : public wxFileDropTarget {
public:
    // `folder` is the cluster's user content folder with a trailing '/'. The list owns
    // the drop target once it is attached with SetDropTarget.
    CClusterFileDropTarget(wxListBox* list, const wxString& folder, ClusterId cluster);

    // Adds every supported file in the order given; a file of another kind gets a
    // message of its own, and files whose shortcut cannot be written are named together
    // in one message, with the reason. The drop position does not matter. Always true:
    // the drop was taken, whatever came of each file.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;

    const wxString& GetFolder() const { return folder; }

private:
    // The entry name for a dropped file whose own name is `baseName`: the first of
    // "Rain", "Rain (2)", "Rain (3)"... that neither the list nor a shortcut in the
    // folder already has; or the name of a shortcut already pointing at `target`
    // (then `alreadyThere`).
    std::string ShortcutNameFor(const std::string& baseName, const std::string& target, bool* alreadyThere) const;

    wxListBox* list; // not owned: the list owns this target
    wxString folder;
    ClusterId cluster;
};
