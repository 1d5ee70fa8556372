#pragma once
// Replacing a file so that a crash or a full disk leaves either the old contents or the
// new ones, never a torn file. No GUI code here. Blocks on the file system; callable
// from any thread.

#include <cstddef>
#include <cstdio>
#include <string>
#include <wx/string.h>

// Writes bytes to a temporary file in the target's folder, flushes it, syncs it to the
// disk, renames it over the target and syncs the folder. Returns false, leaving any
// previous file untouched and the temporary file removed, when any step fails; reason
// (when given) then receives the system's text for the failure, e.g. "No space left on
// device".
//
// A target that is a symbolic link stays one: the file the link leads to is replaced,
// but only when that is a regular file or nothing yet; a folder, FIFO, device or socket
// at the end is refused (the reason names it) and left as it was. An existing file keeps
// its permission bits, and one the process may not write is refused; a new one gets read
// and write for everybody less the process's umask, as any newly created file would.
bool WriteFileAtomically(const wxString& path, const std::string& bytes, wxString* reason = nullptr);

// The system calls behind each step, so that a test can make any one of them fail.
// Each reports failure the way the call it stands for does, with errno set.
struct AtomicFileCalls {
    int (*createTemp)(char* pattern); // mkostemp: fills in the XXXXXX, returns the descriptor
    std::size_t (*write)(const void* data, std::size_t size, std::size_t count, std::FILE* file);
    int (*flush)(std::FILE* file);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};

// The real calls.
const AtomicFileCalls& SystemAtomicFileCalls();

bool WriteFileAtomically(const wxString& path, const std::string& bytes, wxString* reason,
                         const AtomicFileCalls& calls);

// The one way Hushwell replaces a file: the new contents go to a hidden temporary file
// (".hushwell-XXXXXX") in the final target's folder, which Commit syncs and renames over
// the target, then syncs the folder. The target is found and checked as
// WriteFileAtomically describes. An uncommitted temporary file is removed when the
// object goes.
class CReplacementFile {
public:
    CReplacementFile() = default;
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    // Makes the temporary file for `path`, with the mode the result is to have. False
    // with the reason when the target is refused or the file cannot be made.
    bool Open(const wxString& path, wxString* reason, const AtomicFileCalls& calls = SystemAtomicFileCalls());
    // The temporary file's descriptor, open for writing; valid until Commit.
    int Descriptor() const { return fd; }
    // Where the contents go until Commit (empty when nothing is open), and the file
    // they will replace (links followed).
    const std::string& TemporaryPath() const { return temporary; }
    const std::string& TargetPath() const { return target; }

    // Syncs the contents, closes the descriptor, renames over the target and syncs the
    // folder. False with the reason on any failure; the target is then as it was (unless
    // only the folder's sync failed, after the rename).
    bool Commit(wxString* reason);

private:
    const AtomicFileCalls* calls = nullptr;
    std::string target;
    std::string temporary;
    int fd = -1;
};

// Stale temporary files of ours in `folder`: ".hushwell-XXXXXX" files and
// ".hushwell-link-*" links whose last change is at least `minimumAgeSeconds` old, left by
// a save or a shortcut that was interrupted. Returns how many were removed.
int RemoveStaleTemporaryFiles(const wxString& folder, int minimumAgeSeconds = 60);
