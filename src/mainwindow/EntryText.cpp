/*
 * Turns raw file names and paths into text for display, telling an entry's origin from the prefix
 * of its path alone.
 */
#include "EntryText.h"

#include <wx/filefn.h>
#include <wx/translation.h>

wxString EntryDisplayName(const std::string& name)
{
    wxString text = wxString::FromUTF8(name);
    if (text.empty() && !name.empty())
        text = wxString(name.c_str(), wxConvISO8859_1);
    return text;
}

wxString EntryToolTip(const wxString& name, const std::string& path, const std::string& userContentFolder)
{
    std::string shown = path;
    // With the working directory "/opt/app", "./Hushwell_Content/Rain.ogg" becomes
    // "/opt/app/Hushwell_Content/Rain.ogg". The origin tests below use path, not shown, because
    // they match the relative form.
    if (!shown.empty() && shown.front() != '/')
        shown = wxGetCwd().utf8_string() + "/" + (shown.rfind("./", 0) == 0 ? shown.substr(2) : shown);

    wxString origin = _("Linked from");
    if (!userContentFolder.empty() && path.rfind(userContentFolder, 0) == 0)
        origin = _("Your sound");
    else if (path.rfind("./Hushwell_Content/", 0) == 0 || path.rfind("Hushwell_Content/", 0) == 0)
        origin = _("Factory sound");
    return name + wxS("\n") + origin + wxS(": ") + EntryDisplayName(shown);
}
