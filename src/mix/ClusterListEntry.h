#pragma once
// The record behind every entry of a cluster list: the file the entry plays and, while
// the entry is selected and playing, its track. Attached to the list entry as its
// client data, so the list releases it with the entry.

#include "AudioTrack.h"

#include <wx/clntdata.h>

#include <memory>
#include <string>

struct ClusterListEntry : wxClientData {
    explicit ClusterListEntry(std::string entryPath) : path(std::move(entryPath)) {}

    std::string path;                   // full path of the sound file or playlist, as on disk
    std::unique_ptr<CAudioTrack> track; // null while the entry is not playing
};
