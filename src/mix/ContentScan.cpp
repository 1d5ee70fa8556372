/*
 * Turns one folder into list entries in three passes, one each for sounds, playlists and
 * shortcuts, all built on ListNames, which filters and sorts the names. Sounds and playlists take
 * their entry from the file itself, while a shortcut is first resolved and its target then judged
 * by EntryForTarget. The passes append to the caller's vector, so their order is the order of the
 * result. File system errors are collected in error codes and lead to a skipped entry or a false
 * return.
 */
#include "ContentScan.h"

#include "FileKinds.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view playlistPrefix = "_playlist_";

bool IsHidden(const std::string& name)
{
    return !name.empty() && name.front() == '.';
}

bool EndsWithNoCase(std::string_view name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    // Compares the tail only: for "Rain.LNK" and ".lnk" it starts at index 4. The size check above
    // keeps that start inside the name. Only A to Z are folded, so the locale has no say.
    return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

// The names of the not hidden entries directly in `folder` that pass `keep`, sorted so
// that a scan gives the same order on every file system. False when the folder cannot
// be listed.
template <typename Keep>
bool ListNames(const std::string& folder, Keep keep, std::vector<std::string>& names)
{
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec)
        return false;
    // A read error part-way ends the loop, and the names gathered so far still count as a listed
    // folder.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string name = it->path().filename().string();
        if (!IsHidden(name) && keep(*it, name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return true;
}

bool ListFilesOfKind(const std::string& folder, bool (*isKind)(std::string_view), bool playlist,
                     std::vector<ContentEntry>& entries)
{
    std::vector<std::string> names;
    const bool opened = ListNames(
        folder,
        [isKind](const fs::directory_entry& entry, const std::string& name) {
            std::error_code ec;
            // The name is tested first, which spares other files the type query. That query
            // follows links, so a link with a fitting name passes if it leads to a regular file.
            return isKind(name) && entry.is_regular_file(ec);
        },
        names);
    for (const std::string& name : names) {
        std::string entryName = EntryBaseName(name);
        if (playlist)
            entryName.insert(0, playlistPrefix);
        // Plain concatenation: without its closing separator the folder would run into the file
        // name.
        entries.push_back({std::move(entryName), folder + name});
    }
    return opened;
}

} // namespace

std::string EntryBaseName(std::string_view fileName)
{
    // "a.b.ogg" has its last dot at 3 and gives "a.b".
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string(fileName);
    return std::string(fileName.substr(0, dot));
}

std::optional<ContentEntry> EntryForTarget(const std::string& targetPath)
{
    const std::size_t slash = targetPath.find_last_of('/');
    const std::string_view name =
        std::string_view(targetPath).substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string baseName = EntryBaseName(name);
    // The kind comes from the extension alone, so "Rainogg" or a bare ".ogg" is no sound.
    if (baseName.size() == name.size())
        return std::nullopt;
    // For "/s/Rain.ogg" the base name has 4 of the 8 characters, so the text from index 5 gives
    // ".ogg".
    const std::string extension = "." + std::string(name.substr(baseName.size() + 1));
    if (IsAudioFile(extension))
        return ContentEntry{baseName, targetPath};
    if (IsPlaylistFile(extension))
        return ContentEntry{std::string(playlistPrefix) + baseName, targetPath};
    return std::nullopt;
}

bool ListSoundFiles(const std::string& folder, std::vector<ContentEntry>& entries)
{
    return ListFilesOfKind(folder, IsAudioFile, false, entries);
}

bool ListPlaylists(const std::string& folder, std::vector<ContentEntry>& entries)
{
    return ListFilesOfKind(folder, IsPlaylistFile, true, entries);
}

bool ListShortcuts(const std::string& folder, std::vector<ContentEntry>& entries)
{
    std::vector<std::string> names;
    const bool opened = ListNames(
        folder,
        [](const fs::directory_entry& entry, const std::string& name) {
            std::error_code ec;
            return EndsWithNoCase(name, ".lnk") && entry.is_symlink(ec);
        },
        names);
    for (const std::string& name : names) {
        const fs::path link = fs::path(folder) / name;
        std::error_code ec;
        // Reads one level only, so a link to another link is named after that second link.
        fs::path target = fs::read_symlink(link, ec);
        if (ec)
            continue;
        // A relative target counts from the link's own folder, not from the working directory.
        if (target.is_relative())
            target = link.parent_path() / target;
        // "/c/rain/../wind/a.ogg" becomes "/c/wind/a.ogg". This works on the text alone, so a
        // missing target is no obstacle.
        target = fs::absolute(target, ec).lexically_normal();
        if (ec)
            continue;
        // A target that is gone still lists; one that is there must be a regular file
        // (a folder is no shortcut of ours, a named pipe or a device would hang a player).
        std::error_code statError;
        const fs::file_status status = fs::status(target, statError);
        if (fs::exists(status) && !fs::is_regular_file(status))
            continue;
        // The list follows the sorted link names, although each entry shows its target's name.
        if (std::optional<ContentEntry> entry = EntryForTarget(target.string()))
            entries.push_back(std::move(*entry));
    }
    return opened;
}

std::vector<ContentEntry> ListContentFolder(const std::string& folder)
{
    // The three results are ignored, so a folder that cannot be listed gives an empty vector.
    // Duplicates stay: a shortcut to a sound in the same folder lists that sound twice.
    std::vector<ContentEntry> entries;
    ListSoundFiles(folder, entries);
    ListPlaylists(folder, entries);
    ListShortcuts(folder, entries);
    return entries;
}
