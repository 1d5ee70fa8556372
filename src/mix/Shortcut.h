#pragma once
// Shortcuts in the user's content folders: symbolic links named "<entry name>.lnk"
// that point at a sound file or playlist kept elsewhere. The content scan lists them
// (ContentScan.h); a drop onto a cluster list writes them. GUI-free; any thread.

#include <string>

// Writes a shortcut at `shortcutPath` (".lnk" is appended unless the name already ends
// with it in any letter case) pointing at `targetPath`. An existing file of that name
// is replaced in one step, so a failure leaves the old one in place. Returns 0, or a
// negative errno value (-ENAMETOOLONG for a name or path beyond the system's limits).
int CreateShortcut(const std::string& targetPath, const std::string& shortcutPath);

// The file a dropped path stands for: while the path is a symbolic link, its target
// (relative targets taken from the link's folder). The folders on the way are kept as
// they are written. A loop of links gives the path back unchanged.
std::string ResolveLinks(const std::string& path);
