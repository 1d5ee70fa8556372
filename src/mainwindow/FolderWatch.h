#pragma once
// Tells when names come or go in a few folders: files added, removed or renamed, the
// folder itself made or removed. Built on GIO's file monitors (inotify on Linux), which
// the toolkit's main loop serves, so nothing runs while nothing changes: no polling,
// no wake-ups. A folder that does not exist yet is watched for its appearance (the
// monitor watches the nearest folder above it that exists). The callback runs on the
// UI thread, from the main loop, possibly several times for one change; it is never
// called once the watch is gone. UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFolderWatch {
public:
    using Changed = std::function<void(std::size_t folderIndex)>;

    // Starts watching at once; events are delivered when the main loop runs. A folder
    // the system cannot watch (too many watches, say) is left out silently: its list
    // then changes only at the next start.
    CFolderWatch(const std::vector<std::string>& folders, Changed changed);
    ~CFolderWatch();
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // How many of the folders are being watched.
    std::size_t Watched() const;

private:
    struct Monitor;
    Changed changed;
    std::vector<std::unique_ptr<Monitor>> monitors;
};
