#pragma once
// A stored mix: per cluster the names of the entries it selects and a volume. Names,
// never paths: a name selects every entry of its cluster list that bears it, from
// whichever content folder the entry came.

#include "ClusterId.h"

#include <wx/clntdata.h>
#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <vector>

struct CPresetCluster {
    std::vector<wxString> fileNames; // entry names, in the order read or collected
    std::int32_t volume = 0;         // 0..10
};

struct CPreset {
    bool isFactoryPreset = false;
    CPresetCluster voices;
    std::int32_t reverbLevel = 10; // stored and written back, never applied to the sound
    CPresetCluster music;
    CPresetCluster soundEffects;
    wxString path; // the file last read or written; empty until then

    // The cluster's part, or null for an id outside the three clusters.
    CPresetCluster* Cluster(ClusterId cluster)
    {
        switch (cluster) {
        case clusterVoices: return &voices;
        case clusterMusic: return &music;
        case clusterSoundEffects: return &soundEffects;
        default: return nullptr;
        }
    }
    const CPresetCluster* Cluster(ClusterId cluster) const { return const_cast<CPreset*>(this)->Cluster(cluster); }
};

// How a preset rides on its chooser entry: the chooser owns it and releases it with
// the entry.
class CPresetClientData : public wxClientData {
public:
    explicit CPresetClientData(std::unique_ptr<CPreset> preset_) : preset(std::move(preset_)) {}
    CPreset* Get() const { return preset.get(); }

private:
    std::unique_ptr<CPreset> preset;
};
