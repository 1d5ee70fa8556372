// The content library: the cluster lists are filled at start-up from the application's
// content tree (beside the executable, the working directory) and the user's; the
// user's folders are then watched, so sounds put there or taken away show without a
// restart. The scanning itself is GUI-free (ContentScan); this only appends and removes
// what it returns. UI thread only.

#include "HushwellDlg.h"

#include "AppFolders.h"
#include "ClusterListEntry.h"
#include "ContentScan.h"
#include "EntryText.h"

#include <wx/listbox.h>
#include <wx/slider.h>

#include <system_error>
#include <vector>

namespace {

const wxString clusterFolders[clusterCount] = {wxS("Voices"), wxS("Music"), wxS("Sound_Effects")};

// When the folder's list of names last changed, or nothing when it cannot be read. A
// file added, removed or renamed in the folder changes it.
std::optional<std::filesystem::file_time_type> FolderStamp(const wxString& folder)
{
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(std::filesystem::path(folder.utf8_string()), error);
    if (error)
        return std::nullopt;
    return stamp;
}

ClusterListEntry* EntryAt(wxListBox* list, unsigned index)
{
    return static_cast<ClusterListEntry*>(list->GetClientObject(index));
}

// How often the user's folders are looked at: changes show within about a second.
const int watchIntervalMs = 1000;

bool Append(wxListBox* list, const wxString& folder,
            bool (*listKind)(const std::string&, std::vector<ContentEntry>&))
{
    std::vector<ContentEntry> entries;
    const bool opened = listKind(folder.utf8_string(), entries);
    for (ContentEntry& entry : entries)
        list->Append(EntryDisplayName(entry.name), new ClusterListEntry(std::move(entry.path)));
    return opened;
}

} // namespace

void CHushwellDlg::FillClusterLists()
{
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        ScanContentFolder(clusterLists[cluster], wxS("./Hushwell_Content/") + clusterFolders[cluster] + wxS("/"));
        // Stamped before listing: a change made while the folder is read shows at the
        // next look.
        const wxString userFolder = UserContentFolder(cluster);
        userFolderStamps[cluster] = FolderStamp(userFolder);
        ScanContentFolder(clusterLists[cluster], userFolder);
        userEntryPaths[cluster].clear();
        for (const ContentEntry& entry : ListContentFolder(userFolder.utf8_string()))
            userEntryPaths[cluster].insert(entry.path);
        clusterVolumeSliders[cluster]->SetRange(0, 10);
    }
    contentWatchTimer.Start(watchIntervalMs);
}

wxString CHushwellDlg::UserContentFolder(ClusterId cluster) const
{
    return UserDataFolder() + wxS("/Hushwell_Content/") + clusterFolders[cluster] + wxS("/");
}

void CHushwellDlg::OnContentWatch(wxTimerEvent&)
{
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        const auto stamp = FolderStamp(UserContentFolder(cluster));
        if (stamp == userFolderStamps[cluster] && !vanishedEntriesWaiting[cluster])
            continue;
        userFolderStamps[cluster] = stamp;
        SyncUserContent(cluster);
    }
}

void CHushwellDlg::SyncUserContent(ClusterId cluster)
{
    wxListBox* list = clusterLists[cluster];
    std::vector<ContentEntry> entries = ListContentFolder(UserContentFolder(cluster).utf8_string());
    std::set<std::string> present;
    for (const ContentEntry& entry : entries)
        present.insert(entry.path);

    // Gone from the folder: the entry leaves, unless it is selected. A selected one keeps
    // its place (and its track what it has buffered) until the user deselects it.
    std::set<std::string> kept;
    vanishedEntriesWaiting[cluster] = false;
    for (unsigned i = list->GetCount(); i-- > 0;) {
        const ClusterListEntry* entry = EntryAt(list, i);
        if (!entry || !userEntryPaths[cluster].count(entry->path) || present.count(entry->path))
            continue;
        if (list->IsSelected(static_cast<int>(i)) || entry->track) {
            kept.insert(entry->path);
            vanishedEntriesWaiting[cluster] = true;
        } else {
            list->Delete(i);
        }
    }

    // New in the folder: appended once, even when a drop has listed the file already.
    std::set<std::string> listed;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        if (const ClusterListEntry* entry = EntryAt(list, i))
            listed.insert(entry->path);
    for (ContentEntry& entry : entries) {
        if (!listed.count(entry.path))
            list->Append(EntryDisplayName(entry.name), new ClusterListEntry(entry.path));
    }

    present.insert(kept.begin(), kept.end());
    userEntryPaths[cluster] = std::move(present);
}

void CHushwellDlg::ScanContentFolder(wxListBox* list, const wxString& folder)
{
    AddSoundFiles(list, folder);
    AddPlaylists(list, folder);
    AddShortcuts(list, folder);
}

bool CHushwellDlg::AddSoundFiles(wxListBox* list, const wxString& folder)
{
    return Append(list, folder, ListSoundFiles);
}

bool CHushwellDlg::AddPlaylists(wxListBox* list, const wxString& folder)
{
    return Append(list, folder, ListPlaylists);
}

bool CHushwellDlg::AddShortcuts(wxListBox* list, const wxString& folder)
{
    return Append(list, folder, ListShortcuts);
}
