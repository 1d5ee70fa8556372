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
// A target that is a symbolic link stays one: the file the link leads to is replaced.
// An existing file keeps its permission bits, and one the process may not write is
// refused; a new one gets read and write for everybody less the process's umask, as any
// newly created file would.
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
