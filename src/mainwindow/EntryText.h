#pragma once
// How a cluster list shows its entries: the name, and the tooltip that tells entries of
// the same name apart. UI thread only.

#include <string>

#include <wx/string.h>

// A file name as the list shows it. Names that are not UTF-8 still show, byte for byte
// as Latin-1, rather than as an empty entry; the entry's path keeps the exact bytes.
wxString EntryDisplayName(const std::string& name);

// The tooltip of an entry: its full name, then where it comes from with the full path:
// the factory content, the user's own sounds (userContentFolder, ending with '/'), or
// the target of a shortcut, which lies anywhere else. Relative paths are shown from
// the working directory, the application folder.
wxString EntryToolTip(const wxString& name, const std::string& path, const std::string& userContentFolder);
