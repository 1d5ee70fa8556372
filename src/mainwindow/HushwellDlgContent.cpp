// The content library: the cluster lists are filled once at start-up from the
// application's content tree (beside the executable, the working directory) and the
// user's. The scanning itself is GUI-free (ContentScan); this only appends what it
// returns. UI thread only.

#include "HushwellDlg.h"

#include "AppFolders.h"
#include "ClusterListEntry.h"
#include "ContentScan.h"
#include "EntryText.h"

#include <wx/listbox.h>
#include <wx/slider.h>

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
    const wxString userContent = UserDataFolder() + wxS("/Hushwell_Content/");
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        ScanContentFolder(clusterLists[cluster], wxS("./Hushwell_Content/") + clusterFolders[cluster] + wxS("/"));
        ScanContentFolder(clusterLists[cluster], userContent + clusterFolders[cluster] + wxS("/"));
        clusterVolumeSliders[cluster]->SetRange(0, 10);
    }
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
