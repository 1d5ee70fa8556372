#pragma once
// A stored mix: per cluster the names of the entries it selects and a volume. Names,
// never paths: a name selects every entry of its cluster list that bears it, from
// whichever content folder the entry came.
//
// A preset lives in a file of its own, a small XML dialect written as fixed text and
// read back by plain text search (no XML parser): the reader looks for the texts it
// needs and ignores everything else, and never looks past the end of the file's bytes.
// GUI-free; runs on whichever thread calls it (the main window calls it on the UI
// thread). Read and Write block on the file system.

#include "ClusterId.h"

#include <wx/clntdata.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The extension of every preset file.
inline constexpr std::string_view presetFileExtension = ".hwp";
// The chooser's entry for a mix changed by hand: it carries no preset and is never
// taken for a stored one.
inline const wxString customPresetEntryName = wxS("(Custom Preset)");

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

    // The largest preset file read: far beyond any real mix of the 128 tracks a mix
    // can play, far below what would stall a start.
    static constexpr std::size_t maxFileBytes = 4u << 20;

    // Fills a freshly constructed record from the preset file at path (names are
    // appended). Sets path once the file is open. False when the file cannot be opened,
    // is not a regular file, is larger than maxFileBytes, or does not parse; the caller
    // then discards the record. `refused` (when given) receives the path and the reason
    // when the file was refused for its kind or its size, and stays empty otherwise.
    bool Read(const wxString& path, wxString* refused = nullptr);

    // The parsing half of Read, on bytes already in memory; the text ends after its last
    // byte and nothing past it is looked at. Does not touch path.
    bool ReadText(std::string_view text);

    // Replaces the file at path atomically with Text(). On success path becomes the
    // record's path; on failure the old file is left intact, false is returned and
    // reason (when given) receives the system's text for the failing step.
    bool Write(const wxString& path, wxString* reason = nullptr);

    // The exact bytes Write stores. The root always says isFactoryPreset="false".
    std::string Text() const;

    // Appends one cluster's element (open tag, names, volume, Voices' reverb level,
    // close tag) to out. False, appending nothing, for an id outside the three clusters.
    bool WriteCluster(std::string& out, ClusterId cluster) const;

    // One cluster of Read: from position, finds the cluster's element, takes its names
    // and values and moves position just past its closing tag. False when the element
    // or a value is malformed.
    bool ReadCluster(std::string_view text, std::size_t& position, ClusterId cluster);

    // One value of a cluster: the first "<element>" at or after position and before
    // limit. Absent: destination 10, success. Present and closed before limit with at
    // least one character between: the leading integer of that text, position just past
    // the closing tag. Otherwise false.
    static bool ReadValue(std::string_view text, std::size_t& position, std::size_t limit,
                          std::string_view element, std::int32_t& destination);
};

// An entry or preset name as stored bytes become a wxString: UTF-8 when the bytes are
// valid UTF-8, otherwise each byte as the Latin-1 character of that value (the rule the
// cluster lists use for file names, so the name still matches the entry). Never empty
// for non-empty bytes; embedded NUL bytes are kept.
wxString NameFromBytes(std::string_view bytes);

// A name as stored: its UTF-8 bytes, all of them.
std::string NameToBytes(const wxString& name);

// The leading decimal integer of text as atoi reads it: leading white space skipped, an
// optional sign, digits up to the first other character; 0 when there are no digits.
// Values beyond the 32-bit range saturate at its ends.
std::int32_t LeadingInteger(std::string_view text);

// How a preset rides on its chooser entry: the chooser owns it and releases it with
// the entry.
class CPresetClientData : public wxClientData {
public:
    explicit CPresetClientData(std::unique_ptr<CPreset> preset_) : preset(std::move(preset_)) {}
    CPreset* Get() const { return preset.get(); }

private:
    std::unique_ptr<CPreset> preset;
};
