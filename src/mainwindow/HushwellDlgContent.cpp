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
#include "FolderWatch.h"

#include <wx/listbox.h>
#include <wx/slider.h>

#include <system_error>
#include <vector>

namespace {

const wxString clusterFolders[clusterCount] = {wxS("Voices"), wxS("Music"), wxS("Sound_Effects")};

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
    // Watched before the folders are read: a change made while they are read brings one
    // more look, which finds it.
    WatchUserContent();
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        ScanContentFolder(clusterLists[cluster], wxS("./Hushwell_Content/") + clusterFolders[cluster] + wxS("/"));
        const wxString userFolder = UserContentFolder(cluster);
        ScanContentFolder(clusterLists[cluster], userFolder);
        userEntryPaths[cluster].clear();
        for (const ContentEntry& entry : ListContentFolder(userFolder.utf8_string()))
            userEntryPaths[cluster].insert(entry.path);
        clusterVolumeSliders[cluster]->SetRange(0, 10);
    }
}

wxString CHushwellDlg::UserContentFolder(ClusterId cluster) const
{
    return UserDataFolder() + wxS("/Hushwell_Content/") + clusterFolders[cluster] + wxS("/");
}

void CHushwellDlg::WatchUserContent()
{
    std::vector<std::string> folders;
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster)
        folders.push_back(UserContentFolder(cluster).utf8_string());
    userContentWatch = std::make_unique<CFolderWatch>(
        folders, [this](std::size_t cluster) { OnUserContentChanged(static_cast<ClusterId>(cluster)); });
}

void CHushwellDlg::StopWatchingUserContent()
{
    userContentWatch.reset();
}

void CHushwellDlg::OnUserContentChanged(ClusterId cluster)
{
    // A copy of fifty files is fifty events: one look after the burst serves them all.
    if (userContentSyncQueued[cluster])
        return;
    userContentSyncQueued[cluster] = true;
    CallAfter([this, cluster] {
        userContentSyncQueued[cluster] = false;
        if (userContentWatch)
            SyncUserContent(cluster);
    });
}

void CHushwellDlg::RetireVanishedEntries(ClusterId cluster)
{
    if (vanishedEntriesWaiting[cluster])
        OnUserContentChanged(cluster);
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
