#pragma once
// Lists what one cluster folder of a content tree offers: sound files, playlists and
// shortcuts, each as the name a cluster list shows and the path the engine plays.
// GUI-free; runs on whichever thread calls it (the main window calls it at start-up).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ContentEntry {
    std::string name; // what the list shows and presets store
    std::string path; // what the audio engine opens
};

// A file's name without the part from its last dot on; a name whose only dot is its
// first character is kept whole (".ogg" stays ".ogg").
std::string EntryBaseName(std::string_view fileName);

// The entry for a sound file or playlist at `targetPath`: its base name, with
// "_playlist_" in front for a playlist, and the path unchanged. Nothing for any other
// kind of file.
std::optional<ContentEntry> EntryForTarget(const std::string& targetPath);

// Each appends the folder's entries of one kind and returns whether the folder could be
// listed. `folder` ends with a separator and becomes the front of each listed path, so
// a relative folder gives relative paths. Only plain files directly in the folder count:
// hidden files (a leading dot) and sub-folders are skipped. Extensions are matched
// without regard to letter case.
bool ListSoundFiles(const std::string& folder, std::vector<ContentEntry>& entries);
bool ListPlaylists(const std::string& folder, std::vector<ContentEntry>& entries);

// Shortcuts are symbolic links named "<anything>.lnk". Each is resolved one level to the
// full path of its target, which names the entry; a target that no longer exists still
// gives its entry (playing it fails later). Links to anything but a sound file or a
// playlist, and ".lnk" files that are not links, add nothing.
bool ListShortcuts(const std::string& folder, std::vector<ContentEntry>& entries);

// Sound files, then playlists, then shortcuts of one folder.
std::vector<ContentEntry> ListContentFolder(const std::string& folder);
