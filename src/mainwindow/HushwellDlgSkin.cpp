// The main window's skin: bitmaps read from the Resources folder, and its icon.

#include "HushwellDlg.h"

#include "DialogSupport.h"
#include "SkinBitmap.h"
#include "SkinChoice.h"

#include "HushwellIcon.xpm"

namespace {

// The only images the window asks for by name; anything else is not part of the skin.
const char* const kSkinBitmaps[] = {
    "HushwellLogo.bmp",
    "play.bmp",
    "play_focused.bmp",
    "pause.bmp",
    "pause_focused.bmp",
    "close.bmp",
    "close_pressed.bmp",
    "close_focused.bmp",
    "help.bmp",
    "help_pressed.bmp",
    "help_focused.bmp",
    "advanced.bmp",
    "advanced_pressed.bmp",
    "advanced_focused.bmp",
    "easy.bmp",
    "easy_pressed.bmp",
    "easy_focused.bmp",
    "clear_all.bmp",
    "clear_all_pressed.bmp",
    "clear_all_focused.bmp",
    "delete_custom_preset.bmp",
    "delete_custom_preset_pressed.bmp",
    "delete_custom_preset_focused.bmp",
    "save_custom_preset.bmp",
    "save_custom_preset_pressed.bmp",
    "save_custom_preset_focused.bmp",
};

bool IsSkinBitmap(const wxString& name)
{
    for (const char* known : kSkinBitmaps) {
        if (name == known)
            return true;
    }
    return false;
}

} // namespace

wxBitmap CHushwellDlg::GetBitmapResource(const wxString& name)
{
    // Read afresh at every call so a replaced skin file shows at its next use. A missing
    // file leaves the button without that image, silently.
    if (!IsSkinBitmap(name))
        return wxNullBitmap;
    return LoadSkinBitmap(ChosenSkinFile(wxS("./Resources/") + name));
}

wxBitmapBundle CHushwellDlg::GetBitmapBundleResource(const wxString& name)
{
    if (!IsSkinBitmap(name))
        return wxBitmapBundle();
    return LoadSkinBundle(ChosenSkinFile(wxS("./Resources/") + name));
}

wxIcon CHushwellDlg::GetIconResource(const wxString& name)
{
    if (name != wxS("Hushwell.ico"))
        return wxNullIcon;
    // The icon's one drawing at 32 pixels; the built-in copy where Resources/ lacks it.
    const wxBitmap drawn = DrawApplicationIcon(32);
    if (drawn.IsOk()) {
        wxIcon icon;
        icon.CopyFromBitmap(drawn);
        if (icon.IsOk())
            return icon;
    }
    return wxIcon(hushwell_icon_xpm);
}
