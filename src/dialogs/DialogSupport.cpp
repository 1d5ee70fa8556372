/*
 * Draws the application icon from an SVG read from disk, widens a dialog whose title would be cut
 * off, and breaks text into lines of a given pixel width. The functions share no state between
 * calls. Widths are measured by the window passed in, so it must already exist and, for
 * WrapToWidth, have the font its text will be shown in.
 */
#include "DialogSupport.h"

#include <wx/bmpbndl.h>
#include <wx/filefn.h>
#include <wx/dialog.h>
#include <wx/icon.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/tokenzr.h>
#include <wx/window.h>

wxBitmap DrawApplicationIcon(int side)
{
    // Read at every use; a missing or unreadable drawing leaves the picture empty.
    wxLogNull quiet;
    const wxString drawing = wxS("./Resources/Hushwell.svg");
    if (side <= 0 || !wxFileExists(drawing))
        return wxNullBitmap;
    const wxSize size(side, side);
    const wxBitmapBundle bundle = wxBitmapBundle::FromSVGFile(drawing, size);
    if (!bundle.IsOk())
        return wxNullBitmap;
    return bundle.GetBitmap(size);
}

wxBitmap LoadDialogBitmap(const wxString& name)
{
    if (name != wxS("Hushwell.ico"))
        return wxNullBitmap;
    return DrawApplicationIcon(32);
}

void FitDialogToTitle(wxDialog* dialog)
{
    // The icon and the minimise, maximise and close buttons take about this much of
    // the title bar in the common window managers.
    constexpr int frameControls = 120;
    wxFont titleFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    titleFont.SetWeight(wxFONTWEIGHT_BOLD);
    int titleWidth = 0;
    dialog->GetTextExtent(dialog->GetTitle(), &titleWidth, nullptr, nullptr, nullptr, &titleFont);
    // At standard DPI a 300 pixel title needs 300 + 120 = 420, so a dialog 350 wide grows to 420
    // and one 450 wide stays as it is. A sizer fit made after this call can undo the widening.
    const int needed = titleWidth + dialog->FromDIP(frameControls);
    const wxSize size = dialog->GetSize();
    if (size.x >= needed)
        return;
    const wxSize wider(needed, size.y);
    dialog->SetMinSize(wider);
    dialog->SetSize(wider);
}

std::vector<wxString> WrapToWidth(const wxString& line, int width, const wxWindow& measure)
{
    const auto widthOf = [&measure](const wxString& text) { return measure.GetTextExtent(text).x; };
    if (widthOf(line) <= width)
        return {line};
    const wxString body = line.Strip(wxString::both);
    if (!body.empty() && body.find_first_not_of(wxS("=-")) == wxString::npos) {
        wxString cut = line;
        while (cut.length() > 1 && widthOf(cut) > width)
            cut.RemoveLast();
        return {cut};
    }
    const std::size_t indentLength = line.find_first_not_of(wxS(" \t"));
    const wxString indent = line.substr(0, indentLength == wxString::npos ? 0 : indentLength);
    std::vector<wxString> pieces;
    wxString piece;
    // The '\0' turns off wxSplit's escape character, so backslashes in the text survive. Runs of
    // spaces give empty words, which are skipped, so they shrink to one space.
    for (const wxString& word : wxSplit(body, ' ', '\0')) {
        if (word.empty())
            continue;
        const wxString lead = pieces.empty() ? indent : indent + wxS("  ");
        // Tested with the deeper indent of a continuation line, so a word that passes fits on
        // whichever line it lands.
        if (widthOf(indent + wxS("  ") + word) > width) {
            // Wider than a whole line (Chinese has no spaces to break at): broken
            // between characters.
            wxString joiner = piece.empty() ? lead : wxString(wxS(" "));
            for (const wxUniChar c : word) {
                if (!piece.empty() && widthOf(piece + joiner + c) > width) {
                    pieces.push_back(piece);
                    piece = indent + wxS("  ");
                    joiner.clear();
                }
                // Added even when a fresh piece is already too wide, so the loop moves on however
                // small width is.
                piece += joiner + c;
                joiner.clear();
            }
            continue;
        }
        const wxString candidate = piece.empty() ? lead + word : piece + wxS(" ") + word;
        if (!piece.empty() && widthOf(candidate) > width) {
            pieces.push_back(piece);
            piece = indent + wxS("  ") + word;
        } else {
            piece = candidate;
        }
    }
    // A line of blanks alone that is too wide has no words and gives an empty vector.
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces;
}
