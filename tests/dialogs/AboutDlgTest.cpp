// The About box with its real controls: ids, names and order; the version from the
// build; the library versions the running libraries report; and the content credits,
// which must be the CREDITS file's lines, since both come from it.

#include "AboutDlg.h"
#include "GuiTestSupport.h"
#include "ModalTesting.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <samplerate.h>
#include <sndfile.h>

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Opens real About dialogs and compares what they hold with fixed values, with what the linked
// libraries report and with the CREDITS file. The tests enter a working directory before creating
// the dialog, because it looks for its files from there. Layout order is checked by flattening the
// sizer tree into a plain vector of windows. The list is empty until the dialog is shown, so its
// entries are copied from inside a modal run that then closes it. Content checks use the unwrapped
// lines of CreditLines, and the copied entries serve the checks on wrapping and on repeated
// showing.
const long aboutStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

// The windows of a sizer tree in layout order.
void Collect(wxSizer* sizer, std::vector<wxWindow*>& windows)
{
    // Walks depth first, so the windows of a nested sizer land at that sizer's place among its
    // siblings. A spacer has neither a window nor a sizer and is skipped, which keeps the indices
    // counting windows only.
    for (wxSizerItem* item : sizer->GetChildren()) {
        if (item->GetWindow())
            windows.push_back(item->GetWindow());
        else if (item->GetSizer())
            Collect(item->GetSizer(), windows);
    }
}

// What the list shows, read when the box is shown.
std::vector<wxString> ShownLines(CAboutDlg& about)
{
    std::vector<wxString> lines;
    RunModal(about, [&] {
        auto* list = dynamic_cast<wxListBox*>(about.FindWindow(CAboutDlg::ID_CREDITS_LIST));
        // Testing the pointer in the loop condition turns a missing list into an empty result, and
        // EndModal below is still reached, so the modal loop ends either way.
        for (unsigned i = 0; list && i < list->GetCount(); ++i)
            lines.push_back(list->GetString(i));
        about.EndModal(wxID_OK);
    });
    return lines;
}

bool Contains(const std::vector<wxString>& lines, const wxString& text)
{
    // A case-sensitive substring search: a version counts as found wherever it stands within a
    // line.
    for (const wxString& line : lines)
        if (line.Contains(text))
            return true;
    return false;
}

} // namespace

TEST(AboutDlgTest, ControlsCarryTheirIdsNamesAndOrder)
{
    // Declared before the dialog, so the dialog is destroyed first and spends its whole life in
    // this directory.
    ScopedWorkingDir inBinDir{HushwellBinDir()};
    CAboutDlg about;
    about.Create(nullptr, 10022, wxEmptyString, wxDefaultPosition, wxSize(400, 300), aboutStyle);
    EXPECT_EQ(about.GetId(), 10022);
    EXPECT_EQ(about.GetName(), "dialog");
    EXPECT_EQ(about.GetTitle(), "");
    // This extra style keeps command events of the dialog's controls from travelling on to a
    // parent window.
    EXPECT_TRUE(about.HasExtraStyle(wxWS_EX_BLOCK_EVENTS));
    EXPECT_EQ(about.GetBackgroundColour(), wxColour(255, 255, 255));
    // Its texts read on that white under any desktop theme (CTest runs this under a
    // dark one too, whose text colour is near-white).
    for (wxWindow* child : about.GetChildren())
        if (auto* text = wxDynamicCast(child, wxStaticText))
            EXPECT_GE(ContrastRatio(text->GetForegroundColour(), about.GetBackgroundColour()), 4.5)
                << '"' << text->GetLabel() << "\" is " << text->GetForegroundColour().GetAsString(wxC2S_HTML_SYNTAX);
    EXPECT_EQ(about.GetMinSize(), about.GetSize()) << "fitted, and no smaller";

    std::vector<wxWindow*> windows;
    Collect(about.GetSizer(), windows);
    struct Expected {
        int id;
        const char* name;
    };
    // The first three entries share wxID_STATIC, so an id cannot tell them apart; the position in
    // the layout does.
    const Expected expected[] = {{wxID_STATIC, "staticBitmap"}, {wxID_STATIC, "staticText"},
                                 {wxID_STATIC, "staticText"},   {10024, "hyperlink"},
                                 {10023, "listBox"},            {wxID_OK, "button"}};
    // Must stop the test on a mismatch: the loop uses one index for both arrays, and the checks
    // below pick windows 0 to 5 directly.
    ASSERT_EQ(windows.size(), std::size(expected));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(windows[i]->GetId(), expected[i].id);
        EXPECT_EQ(windows[i]->GetName(), expected[i].name);
    }

    auto* logo = dynamic_cast<wxStaticBitmap*>(windows[0]);
    ASSERT_NE(logo, nullptr);
    // The control is larger than its picture: 132 by 76 around 64 by 64 leaves 68 spare pixels
    // across and 12 down.
    EXPECT_EQ(logo->GetSize(), wxSize(132, 76));
    ASSERT_TRUE(logo->GetBitmap().IsOk());
    EXPECT_EQ(logo->GetBitmap().GetSize(), wxSize(64, 64)) << "the icon's drawing at the size shown";
    const wxString version = dynamic_cast<wxStaticText*>(windows[1])->GetLabel();
    // The space before the line break belongs to the label and is compared too.
    EXPECT_TRUE(version.StartsWith(wxS("Hushwell Version ") + wxString::FromUTF8(hushwellVersion) + wxS(" \n")))
        << version;
    EXPECT_EQ(wxString(hushwellVersion), wxS(HUSHWELL_PROJECT_VERSION)) << "the version comes from project()";
    EXPECT_TRUE(version.Contains(wxS("GNU GPL, version 3 or later"))) << version;

    // The link opens something real: the shipped CREDITS file.
    auto* link = dynamic_cast<wxHyperlinkCtrl*>(windows[3]);
    ASSERT_NE(link, nullptr);
    // Turning the URL back into a file name also undoes its percent escapes, so the check holds
    // for a folder whose path has spaces.
    const wxFileName linked = wxFileName::URLToFileName(link->GetURL());
    EXPECT_TRUE(link->GetURL().StartsWith(wxS("file://")));
    EXPECT_TRUE(linked.FileExists()) << link->GetURL();
    EXPECT_EQ(linked.GetFullName(), "CREDITS");

    auto* list = dynamic_cast<wxListBox*>(windows[4]);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->HasFlag(wxLB_SINGLE));
    EXPECT_FALSE(list->HasFlag(wxLB_HSCROLL)) << "long lines wrap instead";
    EXPECT_EQ(list->GetCount(), 0u) << "filled when shown";
    EXPECT_EQ(dynamic_cast<wxButton*>(windows[5])->GetLabel(), "&OK");
}

TEST(AboutDlgTest, ListNamesTheRunningLibrariesAndEveryLineOfTheCredits)
{
    ScopedWorkingDir inBinDir{HushwellBinDir()};
    CAboutDlg about;
    // An invented text that no library would report: finding it in lines[1] shows that the dialog
    // prints the version it was handed.
    about.SetAudioEngineVersion(wxS("Test sound layer 2a"));
    about.Create(nullptr, 10022, wxEmptyString, wxDefaultPosition, wxSize(400, 300), aboutStyle);
    const std::vector<wxString> shown = ShownLines(about);
    const std::vector<wxString> lines = about.CreditLines();
    ASSERT_GT(lines.size(), 10u);
    // Shown wrapped: every line fits the list, and the long ones took more than one.
    auto* list = dynamic_cast<wxListBox*>(about.FindWindow(CAboutDlg::ID_CREDITS_LIST));
    ASSERT_NE(list, nullptr);
    // One wrapped line is enough to make the shown entries outnumber the credit lines.
    EXPECT_GT(shown.size(), lines.size());
    for (const wxString& line : shown)
        EXPECT_LE(list->GetTextExtent(line).x, list->GetClientSize().x) << line;

    EXPECT_EQ(lines[0], "Hushwell uses the Hushwell sound layer,");
    EXPECT_TRUE(lines[1].EndsWith(wxS("   (Test sound layer 2a)"))) << lines[1];
    SDL_version sdl{};
    // Asks the SDL library loaded at run time; the header's macros would give the version compiled
    // against.
    SDL_GetVersion(&sdl);
    const std::string samplerate = src_get_version();
    // The version is cut out between the first hyphen and the first space. With "name-1.2.3 (c)"
    // these are at 4 and 10, so substr(5, 5) gives "1.2.3".
    const wxString running[] = {
        sf_version_string(),
        wxString::Format("SDL %d.%d.%d", sdl.major, sdl.minor, sdl.patch),
        wxS("libsamplerate ") + samplerate.substr(samplerate.find('-') + 1, samplerate.find(' ') - samplerate.find('-') - 1),
        wxGetLibraryVersionInfo().GetVersionString(),
        wxS(".OGG, .MP3, .WAV, .FLAC and .OPUS"),
        wxS(".M3U, .PLS, .ASX, .WAX, .M3U8 and .WVX"),
        wxS("GNU General Public"),
    };
    for (const wxString& text : running)
        EXPECT_TRUE(Contains(lines, text)) << text;

    // The credits are the CREDITS file line by line, blank lines as separators, and the
    // list ends with a separator.
    std::ifstream credits((HushwellBinDir() + wxS("/CREDITS")).utf8_string());
    std::vector<wxString> fileLines;
    // A line of only spaces, tabs or a carriage return becomes three spaces, the separator the
    // dialog lists for a blank line.
    for (std::string line; std::getline(credits, line);)
        fileLines.push_back(line.find_first_not_of(" \t\r") == std::string::npos ? wxString(wxS("   "))
                                                                                 : wxString::FromUTF8(line));
    // An unreadable file would leave this empty, and front() and back() below need at least one
    // line.
    ASSERT_FALSE(fileLines.empty());
    const auto first = std::find(lines.begin(), lines.end(), fileLines.front());
    ASSERT_NE(first, lines.end());
    // Taken through to the end of the list, so anything listed after the credits fails the
    // comparison as well.
    std::vector<wxString> shownCredits(first, lines.end());
    // A file that already ends in a blank line supplies the closing separator itself; adding
    // another would expect two.
    if (fileLines.back() != wxS("   "))
        fileLines.push_back(wxS("   "));
    EXPECT_EQ(shownCredits, fileLines);

    // Shown again, nothing is listed twice.
    EXPECT_EQ(ShownLines(about).size(), shown.size());
}

TEST(AboutDlgTest, WithoutItsFilesTheBoxStillOpensAndSaysWhereTheCreditsAre)
{
    // Declared before the working directory guard and the dialog, so the folder outlives both.
    ScratchFolder empty;
    ScopedWorkingDir inEmpty{empty.Path()};
    CAboutDlg about;
    about.Create(nullptr, 10022, wxEmptyString, wxDefaultPosition, wxSize(400, 300), aboutStyle);
    // Several controls carry this id. FindWindow returns the first it meets, and the cast gives
    // null if that is not the bitmap.
    auto* logo = dynamic_cast<wxStaticBitmap*>(about.FindWindow(wxID_STATIC));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->GetSize(), wxSize(132, 76)) << "the logo keeps its place";
    EXPECT_FALSE(ShownLines(about).empty());
    const std::vector<wxString> lines = about.CreditLines();
    EXPECT_TRUE(Contains(lines, wxS("CREDITS, which could not be read")));
    EXPECT_EQ(lines.back(), "   ");
}
