/*
 * Builds the About box and composes its credits. Create makes the window and its controls but
 * leaves the list empty; OnInitDialog fills it at each showing with what CreditLines returns,
 * wrapped to the list's width. CreditLines joins translated text, the libraries' reported
 * versions, the tables of file kinds and the CREDITS file. The opener's engine version and output
 * name are read at that point, so they have to be set before the box is shown.
 */
#include "AboutDlg.h"

#include "DialogSupport.h"

#include "AccessibleName.h"
#include "FileKinds.h"
#include "LibraryVersions.h"
#include "Version.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textfile.h>

namespace {

// Also serves as a mark: CreditLines compares the last line with it to avoid two gaps in a row.
const wxString separator = wxS("   ");

// Both beside the executable, the working directory (copied there by the build and
// installed with it).
const wxString creditsFile = wxS("./CREDITS");

// The view is copied into a string first, because a string_view need not end in a zero.
wxString Upper(std::string_view extension)
{
    return wxString::FromUTF8(std::string(extension)).Upper();
}

// ".OGG, .MP3 and .WAV": the kinds of file Hushwell takes, from the one table of kinds.
template <typename Table>
wxString KindList(const Table& table)
{
    wxString text;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // With three entries the joints are ", " and then " and "; two entries get just " and ",
        // one gets none, and an empty table gives an empty text.
        if (i > 0)
            text += i + 1 == table.size() ? _(" and ") : wxString(wxS(", "));
        text += Upper(table[i]);
    }
    return text;
}

} // namespace

wxIMPLEMENT_DYNAMIC_CLASS(CAboutDlg, wxDialog);

wxBEGIN_EVENT_TABLE(CAboutDlg, wxDialog)
    EVT_INIT_DIALOG(CAboutDlg::OnInitDialog)
wxEND_EVENT_TABLE()

CAboutDlg::CAboutDlg()
{
    Init();
}

void CAboutDlg::Init()
{
    // Null until CreateControls makes the list, so Create has to run before the dialog is
    // initialised or shown.
    creditsList = nullptr;
}

// Second step of wx's two-step construction. The order counts: the controls must exist before the
// sizer can measure them, and centring comes last because it needs the final size.
bool CAboutDlg::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                       const wxSize& size, long style)
{
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, id, caption, pos, size, style, wxS("dialog"));
    CreateControls();
    if (GetSizer()) {
        // The content decides the size here, whatever size was passed in; SetSizeHints then keeps
        // the user from shrinking the box below it.
        GetSizer()->Fit(this);
        GetSizer()->SetSizeHints(this);
    }
    FitDialogToTitle(this);
    Centre(wxBOTH);
    return true;
}

void CAboutDlg::CreateControls()
{
    // The background is fixed to white, so the text colour has to be fixed with it: a dark theme's
    // light text would be unreadable here.
    SetBackgroundColour(wxColour(255, 255, 255));
    // Inherited by the texts made below.
    SetForegroundColour(dialogText);

    auto* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    column->Add(top, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    top->Add(40, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* logo = new wxStaticBitmap(this, wxID_STATIC, GetBitmapResource(wxS("HushwellLogo.bmp")), wxDefaultPosition,
                                    wxSize(132, 76), 0, wxS("staticBitmap"));
    // A picture has no text of its own for a screen reader to speak.
    SetAccessibleName(logo, _("Hushwell logo"));
    top->Add(logo, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    top->Add(40, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* texts = new wxBoxSizer(wxVERTICAL);
    top->Add(texts, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The version number stays outside the translated pieces, so a new release does not invalidate
    // a translation.
    const wxString version = _("Hushwell Version ") + wxString::FromUTF8(hushwellVersion) + wxS(" \n") +
                             _("Copyright (C) 2026 the Hushwell developers\n") +
                             _("Free software under the GNU GPL, version 3 or later");
    // Long translations wrap, so the box stays narrow enough for a small screen at 2x.
    const int textWidth = FromDIP(360);
    auto* versionText = new wxStaticText(this, wxID_STATIC, version, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE,
                                         wxS("staticText"));
    // Wrapping puts line breaks into the label and so changes its size; it has to happen before
    // Create fits the window.
    versionText->Wrap(textWidth);
    texts->Add(versionText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    const wxString makers = _("Design: the Hushwell developers\n") +
                            _("Programming: the Hushwell developers\n") +
                            _("Factory sounds: see the credits below");
    auto* makersText = new wxStaticText(this, wxID_STATIC, makers, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE,
                                        wxS("staticText"));
    makersText->Wrap(textWidth);
    texts->Add(makersText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    // Hushwell has no web site: the link opens the credits file that ships with it.
    wxFileName credits(creditsFile);
    // A file URL needs a full path. It is resolved against the working directory now, so a later
    // change of directory does not affect the link.
    credits.MakeAbsolute();
    auto* link = new wxHyperlinkCtrl(this, ID_CREDITS_LINK, _("Credits and licences"),
                                     wxFileName::FileNameToURL(credits), wxDefaultPosition, wxDefaultSize,
                                     wxHL_DEFAULT_STYLE, wxS("hyperlink"));
    link->SetToolTip(_("Open the CREDITS file: who made the factory sounds, and their licences."));
    texts->Add(link, 0, wxALIGN_CENTER_HORIZONTAL, 0);

    // The height is fixed and the width left to the sizer, which stretches the list across the
    // box. Longer credits scroll.
    creditsList = new wxListBox(this, ID_CREDITS_LIST, wxDefaultPosition, wxSize(-1, 250), 0, nullptr,
                                wxLB_SINGLE, wxDefaultValidator, wxS("listBox"));
    SetAccessibleName(creditsList, _("Credits"));
    column->Add(creditsList, 0, wxEXPAND | wxALL, 5);

    // The standard id is enough to close the dialog; wxDialog handles it without an entry in the
    // event table.
    auto* ok = new wxButton(this, wxID_OK, _("&OK"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            wxS("button"));
    column->Add(ok, 0, wxALIGN_RIGHT | wxALL, 5);
}

wxBitmap CAboutDlg::GetBitmapResource(const wxString& name)
{
    if (name != wxS("HushwellLogo.bmp"))
        return wxNullBitmap;
    // The icon's own drawing at the size shown, centred in the logo's 132 by 76 place
    // (the name stands in the text beside it). A missing drawing leaves the place empty
    // and is not reported.
    return DrawApplicationIcon(64);
}

// Composed afresh at each call, including a new read of CREDITS. The library lines form one
// sentence running over several rows, so their order and their closing commas belong together.
std::vector<wxString> CAboutDlg::CreditLines() const
{
    std::vector<wxString> lines;
    lines.push_back(_("Hushwell uses the Hushwell sound layer,"));
    wxString notice = _("Copyright (C) 2026 the Hushwell developers, GNU GPL 3 or later");
    // With version "1.2" the notice ends in "   (1.2)"; without one the brackets are left out too.
    if (!audioEngineVersion.empty())
        notice += wxS("   (") + audioEngineVersion + wxS(")");
    lines.push_back(notice);
    // The version goes in through a placeholder, so a translation can put it elsewhere in the
    // line. The library itself is asked for it, here and in the lines below.
    lines.push_back(wxString::Format(_("built on %s, Copyright (C) Erik de Castro Lopo, GNU LGPL 2.1 or later,"),
                                     wxString::FromUTF8(SndfileVersion())));
    lines.push_back(wxString::Format(_("libsamplerate %s, Copyright (C) Erik de Castro Lopo, BSD 2-clause licence,"),
                                     wxString::FromUTF8(SamplerateVersion())));
    lines.push_back(wxString::Format(_("libpulse %s, Copyright (C) the PulseAudio developers, GNU LGPL 2.1 or later,"),
                                     wxString::FromUTF8(PulseVersion())));
    lines.push_back(wxString::Format(_("and SDL %s, Copyright (C) Sam Lantinga, zlib licence."),
                                     wxString::FromUTF8(SdlVersion())));
    if (!outputName.empty())
        lines.push_back(wxString::Format(_("Its sound plays through %s."), outputName));
    lines.push_back(wxString::Format(_("Its window uses %s, Copyright (C) Julian Smart, Vadim Zeitlin and others, "
                                       "wxWindows Library Licence."),
                                     wxGetLibraryVersionInfo().GetVersionString()));
    lines.push_back(separator);
    // Both lists come from the shared tables, so a kind added there appears here without a change
    // to this text.
    lines.push_back(wxString::Format(_("Hushwell plays %s files, and playlists in %s."), KindList(audioExtensions),
                                     KindList(playlistExtensions)));
    lines.push_back(_("Its own sounds are in .OGG format: Ogg Vorbis, Copyright (C) Xiph.Org Foundation, BSD licence."));
    lines.push_back(separator);
    lines.push_back(_("Hushwell is free software: you may share and change it under the GNU General Public"));
    lines.push_back(_("License, version 3 or later (the file LICENSE beside the program). It comes with no warranty."));
    lines.push_back(separator);

    // The factory content's credits, line by line from CREDITS; blank lines separate.
    wxLogNull quiet;
    wxTextFile file;
    // Read as UTF-8 whatever the locale. Logging is silenced until the function returns, so a
    // failed open brings up no message from wx; the list shows a line about it instead.
    if (wxFileName::FileExists(creditsFile) && file.Open(creditsFile, wxConvUTF8)) {
        for (std::size_t i = 0; i < file.GetLineCount(); ++i) {
            const wxString& line = file[i];
            // The stripped copy serves just for the test; a line with text keeps its indentation.
            lines.push_back(line.Strip(wxString::both).empty() ? separator : line);
        }
        // Adds the closing gap unless the file ended in a blank line. The vector cannot be empty
        // here, and with an empty file its last line is the separator added above.
        if (lines.back() != separator)
            lines.push_back(separator);
    } else {
        lines.push_back(_("The content credits are in the file CREDITS, which could not be read here."));
        lines.push_back(separator);
    }
    return lines;
}

// The list is filled here and not in CreateControls because wrapping needs the width the list has
// after layout.
void CAboutDlg::OnInitDialog(wxInitDialogEvent& event)
{
    // Lets wxDialog's own initialisation run as well.
    event.Skip();
    // Filled at every showing, from nothing, so a line is never listed twice.
    creditsList->Clear();
    // Long lines wrap to the list's width (in every language), so nothing is cut at
    // the right and no sideways scrolling is needed.
    const int width = creditsList->GetClientSize().x - creditsList->FromDIP(16);
    // One credit can take several rows, so a row's index in the list is not an index into
    // CreditLines.
    for (const wxString& line : CreditLines()) {
        for (const wxString& piece : WrapToWidth(line, width, *creditsList))
            creditsList->Append(piece);
    }
}
