#include "FolderWatch.h"

#include <gio/gio.h>

#include <filesystem>
#include <system_error>

namespace {

// A folder's path without a trailing separator or "." and ".." steps.
std::string Normal(const std::string& folder)
{
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    if (!path.has_filename() && path.has_parent_path())
        path = path.parent_path();
    return path.string();
}

// The folder itself when it exists, else the nearest folder above it that does.
std::string NearestExisting(const std::string& folder)
{
    std::filesystem::path path(folder);
    std::error_code error;
    while (!std::filesystem::is_directory(path, error) && path.has_parent_path() && path.parent_path() != path)
        path = path.parent_path();
    return path.string();
}

} // namespace

// One folder's watch: a monitor on the folder, or while it is missing on the nearest
// folder above it (GLib's own handling of a missing folder looks for it every few
// seconds; a monitor on an existing parent hears of it at once).
struct CFolderWatch::Monitor {
    CFolderWatch* owner = nullptr;
    std::size_t index = 0;
    std::string folder;   // what is watched for, normalised
    std::string watched;  // where the monitor is
    GFileMonitor* monitor = nullptr;

    ~Monitor() { Release(); }

    void Release()
    {
        if (!monitor)
            return;
        g_signal_handlers_disconnect_by_data(monitor, this);
        g_file_monitor_cancel(monitor);
        // The source delivering an event holds a reference of its own, so this may run
        // inside the monitor's own callback.
        g_object_unref(monitor);
        monitor = nullptr;
    }

    // Moves the monitor to where it belongs now; true when it moved.
    bool Arm()
    {
        const std::string nearest = NearestExisting(folder);
        if (monitor && nearest == watched)
            return false;
        Release();
        watched = nearest;
        GFile* file = g_file_new_for_path(watched.c_str());
        // Renames inside the folder come as one event, not a delete and a create.
        monitor = g_file_monitor_directory(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
        g_object_unref(file);
        if (monitor)
            g_signal_connect(monitor, "changed", G_CALLBACK(&Monitor::OnEvent), this);
        return true;
    }

    static void OnEvent(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data)
    {
        // Contents being written change no name; everything else may.
        switch (event) {
        case G_FILE_MONITOR_EVENT_CHANGED:
        case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
        case G_FILE_MONITOR_EVENT_ATTRIBUTE_CHANGED:
        case G_FILE_MONITOR_EVENT_PRE_UNMOUNT:
            return;
        default:
            break;
        }
        auto* self = static_cast<Monitor*>(data);
        // Something in the folder changed, or the folder came or went. What else happens
        // in a folder above a missing one is none of the listener's business.
        const bool onFolder = self->watched == self->folder;
        const bool moved = self->Arm();
        if (onFolder || moved)
            self->owner->changed(self->index);
    }
};

CFolderWatch::CFolderWatch(const std::vector<std::string>& folders, Changed callback)
    : changed(std::move(callback))
{
    for (std::size_t i = 0; i < folders.size(); ++i) {
        auto monitor = std::make_unique<Monitor>();
        monitor->owner = this;
        monitor->index = i;
        monitor->folder = Normal(folders[i]);
        monitor->Arm();
        monitors.push_back(std::move(monitor));
    }
}

CFolderWatch::~CFolderWatch() = default;

std::size_t CFolderWatch::Watched() const
{
    std::size_t count = 0;
    for (const auto& monitor : monitors)
        count += monitor->monitor ? 1 : 0;
    return count;
}
