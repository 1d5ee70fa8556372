/*
 * Fixture objects that change process-wide state on construction and put it back on destruction,
 * plus whole-file reading and writing. Environment and working directory belong to the whole
 * process, so overlapping scopes must end in reverse order of creation.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

ScratchFolder::ScratchFolder()
{
    std::string pattern = std::string(wxFileName::GetTempDir().utf8_str()) + "/hushwell-test.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer. On failure the
    // path stays empty and the destructor removes nothing.
    if (const char* made = ::mkdtemp(pattern.data()))
        path = wxString::FromUTF8(made);
}

ScratchFolder::~ScratchFolder()
{
    if (!path.empty())
        wxFileName::Rmdir(path, wxPATH_RMDIR_RECURSIVE);
}

ScopedEnv::ScopedEnv(const wxString& name, const std::optional<wxString>& value) : name(name)
{
    wxString old;
    // A variable that was unset leaves `previous` without a value, so the destructor unsets it
    // again instead of setting it to empty.
    if (wxGetEnv(name, &old))
        previous = old;
    if (value)
        wxSetEnv(name, *value);
    else
        wxUnsetEnv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (previous)
        wxSetEnv(name, *previous);
    else
        wxUnsetEnv(name);
}

// `folder` is declared first: it exists before the variables point into it and is deleted after
// they are restored.
TempHome::TempHome()
    : home(wxS("HOME"), folder.Path()),
      config(wxS("XDG_CONFIG_HOME"), folder / wxS(".config")),
      data(wxS("XDG_DATA_HOME"), folder / wxS(".local/share")),
      cache(wxS("XDG_CACHE_HOME"), folder / wxS(".cache"))
{
}

ScopedWorkingDir::ScopedWorkingDir(const wxString& folder) : previous(wxGetCwd())
{
    wxSetWorkingDirectory(folder);
}

ScopedWorkingDir::~ScopedWorkingDir()
{
    wxSetWorkingDirectory(previous);
}

bool WriteTextFile(const wxString& path, const std::string& text)
{
    std::ofstream out(std::string(path.utf8_str()), std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing here brings buffered write errors into the result.
    return static_cast<bool>(out.flush());
}

std::optional<std::string> ReadTextFile(const wxString& path)
{
    std::ifstream in(std::string(path.utf8_str()), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    // An empty file sets the fail bit on `text`, yet still returns an empty string; nullopt means
    // the file could not be opened.
    text << in.rdbuf();
    return text.str();
}

wxString HushwellBinDir() { return wxString::FromUTF8(HUSHWELL_BIN_DIR); }
