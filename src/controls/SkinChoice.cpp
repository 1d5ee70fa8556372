#include "SkinChoice.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/settings.h>

bool DesktopPrefersDark()
{
    // wx judges by the theme's window colours, which a dark theme (GTK_THEME=...:dark,
    // or the desktop's prefer-dark setting) makes dark.
    static const bool dark = wxSystemSettings::GetAppearance().IsDark();
    return dark;
}

wxString ChosenSkinFile(const wxString& lightFile)
{
    if (!DesktopPrefersDark())
        return lightFile;
    const wxFileName light(lightFile);
    wxFileName dark(light);
    dark.AppendDir(wxS("dark"));
    const wxString darkFile = dark.GetFullPath();
    return wxFileExists(darkFile) ? darkFile : lightFile;
}
