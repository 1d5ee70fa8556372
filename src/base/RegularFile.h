#pragma once
// Reading one of Hushwell's own files whole: only a regular file, and only up to a size
// that file can sensibly have, so that a link to a device, a FIFO or a huge file in its
// place can neither hang the caller nor fill its memory. No GUI code here. Blocks on
// the file system; callable from any thread.

#include <cstddef>
#include <string>

#include <wx/string.h>

enum class FileReadResult {
    Read,        // the whole file is in `bytes`
    Missing,     // nothing at the path
    NotRegular,  // a folder, FIFO, device or socket (after links are followed)
    TooLarge,    // larger than the limit
    Failed,      // cannot be opened or read
};

// Reads the file at `path` (links followed) into `bytes` when it is a regular file of at
// most `maxBytes`. On anything else `bytes` is left empty and `why` (when given) receives
// a short reason naming the path, e.g. "/x/a.hwp: larger than 4 MB".
FileReadResult ReadRegularFile(const wxString& path, std::size_t maxBytes, std::string& bytes,
                               wxString* why = nullptr);
