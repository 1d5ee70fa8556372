#include "ClusterFileDropTarget.h"

#include "ClusterListEntry.h"
#include "ContentScan.h"
#include "EntryText.h"
#include "HushwellDlg.h"
#include "Shortcut.h"

#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace {

wxString FromFileSystem(const std::string& path)
{
    wxString text(path.c_str(), *wxConvFileName);
    return text.empty() ? EntryDisplayName(path) : text;
}

wxString Reason(int error)
{
    return wxString::FromUTF8(std::strerror(error));
}

bool LinkExists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

std::string CClusterFileDropTarget::ShortcutNameFor(const std::string& baseName, const std::string& target,
                                                    bool* alreadyThere) const
{
    // Two files that would make the same name (Rain.ogg and Rain.wav, or two "Rain"
    // from two folders) both stay: the later one is "Rain (2)", then "Rain (3)". A
    // shortcut of that name to the very same file is the one already there.
    const std::string linkFolder(folder.fn_str());
    *alreadyThere = false;
    std::string name = baseName;
    for (int number = 2;; ++number) {
        const std::string link = linkFolder + name + ".lnk";
        const bool linkThere = LinkExists(link);
        if (linkThere && ResolveLinks(link) == target) {
            *alreadyThere = true;
            return name;
        }
        if (!linkThere && list->FindString(EntryDisplayName(name), true) == wxNOT_FOUND)
            return name;
        name = baseName + " (" + std::to_string(number) + ")";
    }
}

CClusterFileDropTarget::CClusterFileDropTarget(wxListBox* list_, const wxString& folder_, ClusterId cluster_)
    : list(list_), folder(folder_), cluster(cluster_)
{
}

bool CClusterFileDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames)
{
    bool added = false;
    wxString failures;
    const std::string linkFolder(folder.fn_str());

    for (const wxString& dropped : filenames) {
        // A dropped link stands for its target: the shortcut points at the real file.
        const std::string path = ResolveLinks(std::string(dropped.fn_str()));
        const wxString shownPath = FromFileSystem(path);

        struct stat info {};
        const bool exists = stat(path.c_str(), &info) == 0;
        const int statError = errno;
        std::optional<ContentEntry> entry;
        if (!exists || !S_ISDIR(info.st_mode))
            entry = EntryForTarget(path);
        if (!entry) {
            wxMessageBox(wxString::Format(_("%s\nis not a supported audio file and will not be added."), shownPath), _("Hushwell"),
                         wxOK | wxICON_ERROR, nullptr);
            continue;
        }

        // Only a file plays: a FIFO or a device would get a shortcut that the next look
        // at the folder does not list, and could hang whatever opens it.
        if (exists && !S_ISREG(info.st_mode)) {
            failures += wxS("\n\n") + shownPath + wxS("\n") + _("It is not a regular file.");
            continue;
        }

        bool alreadyThere = false;
        const std::string name = exists ? ShortcutNameFor(entry->name, path, &alreadyThere) : entry->name;
        if (alreadyThere) {
            // Dropped again: the entry it made is selected, no second one appears.
            const int position = list->FindString(EntryDisplayName(name), true);
            if (position != wxNOT_FOUND) {
                list->SetSelection(position);
                added = true;
                continue;
            }
        }
        int result = 0;
        wxString shortcut = FromFileSystem(linkFolder + name);
        if (!exists) {
            result = -statError;
            shortcut.clear();
        } else {
            // A user who removed their content folder still expects the drop to work. If
            // it cannot be made, writing the shortcut fails and says why.
            if (!wxDirExists(folder)) {
                wxLogNull quiet;
                wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
            }
            result = CreateShortcut(path, linkFolder + name);
        }
        if (result != 0) {
            failures += wxS("\n\n") + shownPath + wxS("\n");
            if (result == -ENAMETOOLONG) {
                // The shortcut's name is the file's with a prefix and ".lnk": past the
                // folder's limit of 255 bytes it cannot exist.
                failures += _("Its name is too long for a shortcut; rename it to something shorter and "
                              "drop it again.");
                continue;
            }
            if (!shortcut.empty())
                failures += wxString::Format(_("The shortcut %s.lnk could not be written: "), shortcut);
            failures += Reason(-result) + wxS(".");
            continue;
        }

        const int position = list->Append(EntryDisplayName(name), new ClusterListEntry(path));
        list->SetSelection(position);
        added = true;
    }

    if (added) {
        if (auto* window = dynamic_cast<CHushwellDlg*>(wxGetTopLevelParent(list))) {
            window->UpdateClusterPlayback(cluster);
            window->SetCustomised(true);
        }
    }
    if (!failures.empty()) {
        wxMessageBox(_("These files were not added:") + failures, _("Hushwell"), wxOK | wxICON_ERROR, nullptr);
    }
    return true;
}
