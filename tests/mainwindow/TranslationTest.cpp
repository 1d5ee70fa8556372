// The window, its dialogs and hushwell-mix in the user's language. The first test runs
// once per language CTest names in HUSHWELL_EXPECTED_LANGUAGE (with LANG set to match,
// or to a locale no catalog has); the fit check walks every shipped language itself.

#include "AboutDlg.h"
#include "AccessibleName.h"
#include "CustomPresetNameDialog.h"
#include "GuiTestSupport.h"
#include "HushwellDlg.h"
#include "ModalTesting.h"
#include "SaveCustomPresetDialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/translation.h>
#include <wx/weakref.h>

namespace {

const long kMainWindowStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxTAB_TRAVERSAL
                              | wxDIALOG_NO_PARENT;
const long kDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

struct Expected {
    const char* presetsLabel;
    const char* masterVolume; // the caption and the slider's accessible name
    const char* help;         // the help button's accessible name
    const char* close;
    const char* noName;       // the box for an empty preset name
    const char* mixUsage;     // how hushwell-mix --help begins
};

const std::map<std::string, Expected> expectedTexts = {
    {"en", {"Presets:", "Master Volume", "Help", "Close", "Please enter a name or Cancel.", "Usage: hushwell-mix"}},
    {"de", {"Voreinstellungen:", "Gesamtlautst\u00e4rke", "Hilfe", "Schlie\u00dfen",
            "Bitte geben Sie einen Namen ein oder w\u00e4hlen Sie Abbrechen.", "Aufruf: hushwell-mix"}},
    {"ru", {"\u041f\u0440\u0435\u0434\u0443\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0438:",
            "\u041e\u0431\u0449\u0430\u044f \u0433\u0440\u043e\u043c\u043a\u043e\u0441\u0442\u044c",
            "\u0421\u043f\u0440\u0430\u0432\u043a\u0430", "\u0417\u0430\u043a\u0440\u044b\u0442\u044c",
            "\u0412\u0432\u0435\u0434\u0438\u0442\u0435 \u0438\u043c\u044f \u0438\u043b\u0438 \u043d\u0430\u0436\u043c\u0438\u0442\u0435 "
            "\u00ab\u041e\u0442\u043c\u0435\u043d\u0438\u0442\u044c\u00bb.",
            "\u0418\u0441\u043f\u043e\u043b\u044c\u0437\u043e\u0432\u0430\u043d\u0438\u0435: hushwell-mix"}},
};

// Every text a control of the window shows, by control.
void CollectTexts(wxWindow* parent, std::vector<wxWindow*>& controls)
{
    for (wxWindow* child : parent->GetChildren()) {
        if (wxDynamicCast(child, wxStaticText) || wxDynamicCast(child, wxCheckBox)
            || (wxDynamicCast(child, wxButton) && !child->GetLabel().empty()))
            controls.push_back(child);
        CollectTexts(child, controls);
    }
}

// The controls whose text does not fit inside them, each as "label: needs w x h, has w x h".
std::vector<std::string> CutTexts(wxWindow* top)
{
    std::vector<wxWindow*> controls;
    CollectTexts(top, controls);
    std::vector<std::string> cut;
    for (wxWindow* control : controls) {
        if (!control->IsShown())
            continue;
        const wxString text = wxStripMenuCodes(control->GetLabel());
        wxCoord width = 0, height = 0;
        control->GetTextExtent(text, &width, &height);
        if (text.Contains(wxS("\n"))) {
            wxClientDC dc(control);
            dc.SetFont(control->GetFont());
            dc.GetMultiLineTextExtent(text, &width, &height);
        }
        // A check box's own text sits beside its box.
        if (wxDynamicCast(control, wxCheckBox))
            width += control->FromDIP(16);
        // One pixel is rounding between wx's measure of each line and Pango's of the
        // whole label (seen with Chinese, whose glyphs come from a fallback font).
        const wxSize has = control->GetClientSize() + wxSize(1, 1);
        if (width > has.x || height > has.y)
            cut.push_back(wxString::Format("\"%s\": needs %dx%d, has %dx%d", text, width, height, has.x, has.y)
                              .utf8_string());
        // Nor may a neighbour be drawn over the text.
        for (wxWindow* other : control->GetParent()->GetChildren()) {
            if (other != control && other->IsShown() && !wxDynamicCast(other, wxTopLevelWindow)
                && other->GetRect().Intersects(control->GetRect()))
                cut.push_back(wxString::Format("\"%s\": overlapped by a %s", text, other->GetClassInfo()->GetClassName())
                                  .utf8_string());
        }
    }
    return cut;
}

// The title bar shows the whole title beside the frame's icon and buttons.
bool TitleFits(wxTopLevelWindow* window)
{
    wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    int width = 0;
    window->GetTextExtent(window->GetTitle(), &width, nullptr, nullptr, nullptr, &bold);
    return window->GetSize().x >= width + window->FromDIP(100);
}

// Hushwell's catalogs in this language from now on ("en": none).
void UseLanguage(const wxString& language)
{
    auto* translations = new wxTranslations;
    translations->SetLanguage(language);
    translations->AddCatalog(wxS("hushwell"), wxLANGUAGE_ENGLISH_US);
    wxTranslations::Set(translations);
}

class TranslationTest : public testing::Test {
protected:
    CHushwellDlg* StartWindow()
    {
        window = new CHushwellDlg(PreferenceFiles::Default());
        window->Create(nullptr, CHushwellDlg::ID_CHUSHWELLDLG, _("Hushwell"), wxDefaultPosition, wxSize(400, 300),
                       kMainWindowStyle);
        window->Show(true);
        EXPECT_TRUE(PumpUntil([this] { return window->IsShownOnScreen(); }));
        PumpFor(200);
        return window;
    }
    void TearDown() override
    {
        if (window)
            window->Destroy();
        PumpUntil([this] { return !window; }, 2000);
    }

    TempHome home;
    ScopedWorkingDir inBinDir{HushwellBinDir()};
    wxWeakRef<CHushwellDlg> window;
};

TEST_F(TranslationTest, WindowBoxesAndMixerSpeakTheEnvironmentsLanguage)
{
    const char* language = std::getenv("HUSHWELL_EXPECTED_LANGUAGE");
    if (!language)
        GTEST_SKIP() << "run by CTest with a language set";
    ASSERT_TRUE(expectedTexts.count(language)) << language;
    const Expected& expected = expectedTexts.at(language);

    CHushwellDlg* shown = StartWindow();
    std::vector<wxWindow*> controls;
    CollectTexts(shown, controls);
    std::vector<wxString> labels;
    for (wxWindow* control : controls)
        labels.push_back(control->GetLabel());
    EXPECT_NE(std::find(labels.begin(), labels.end(), wxString::FromUTF8(expected.presetsLabel)), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), wxString::FromUTF8(expected.masterVolume)), labels.end());
    EXPECT_EQ(GetAccessibleName(shown->FindWindow(CHushwellDlg::ID_HELP_BUTTON)), wxString::FromUTF8(expected.help));
    EXPECT_EQ(GetAccessibleName(shown->FindWindow(CHushwellDlg::ID_CLOSE_BUTTON)), wxString::FromUTF8(expected.close));
    EXPECT_EQ(GetAccessibleName(shown->FindWindow(CHushwellDlg::ID_MASTER_VOLUME_SLIDER)),
              wxString::FromUTF8(expected.masterVolume));

    // A message box: the name dialog refusing an empty name.
    CCustomPresetNameDialog dialog(nullptr);
    dialog.Create(shown, 10004, _("Save Hushwell Custom Preset"), wxDefaultPosition, wxSize(400, 300), kDialogStyle);
    RunModal(dialog, [&] {
        wxTEST_DIALOG(ClickButton(&dialog, wxID_OK),
                      ExpectMessageBox(wxString::FromUTF8(expected.noName), wxEmptyString, wxOK, wxID_OK));
        dialog.EndModal(wxID_CANCEL);
    });

    // hushwell-mix, started with this process's environment.
    const std::string command = (HushwellBinDir() + wxS("/hushwell-mix --help")).utf8_string();
    std::FILE* mix = popen(command.c_str(), "r");
    ASSERT_NE(mix, nullptr);
    char first[256] = {};
    ASSERT_NE(std::fgets(first, sizeof first, mix), nullptr);
    EXPECT_EQ(pclose(mix), 0);
    EXPECT_EQ(std::string(first).rfind(expected.mixUsage, 0), 0u) << first;
}

// Each language's texts fit their controls in both modes (paused and playing) and in
// every dialog, and each dialog's title fits its title bar. CTest runs this at 1x and 2x.
TEST_F(TranslationTest, EveryTextFitsInEveryLanguage)
{
    const char* languages[] = {"en", "de", "fr", "es", "it", "pt_BR", "ru", "pl", "zh_CN"};
    std::vector<std::string> faults;
    const auto note = [&faults](const std::string& where, const std::vector<std::string>& cut) {
        for (const std::string& one : cut)
            faults.push_back(where + ": " + one);
    };
    for (const char* language : languages) {
        UseLanguage(wxString::FromUTF8(language));
        const std::string lang = language;
        CHushwellDlg* shown = StartWindow();
        ASSERT_NE(shown, nullptr);
        note(lang + " easy, playing", CutTexts(shown));
        ClickButton(shown, CHushwellDlg::ID_PLAY_PAUSE_BUTTON);
        PumpFor(100);
        note(lang + " easy, paused", CutTexts(shown));
        ClickButton(shown, CHushwellDlg::ID_MODE_BUTTON);
        PumpFor(300);
        note(lang + " advanced, paused", CutTexts(shown));

        {
        // The dialogs go before their parent window does.
        CCustomPresetNameDialog name(nullptr);
        name.Create(shown, 10004, _("Save Hushwell Custom Preset"), wxDefaultPosition, wxSize(400, 300),
                    kDialogStyle);
        note(lang + " name dialog", CutTexts(&name));
        if (!TitleFits(&name))
            faults.push_back(lang + " name dialog: title cut");
        CSaveCustomPresetDialog question(shown, 10001, _("Hushwell"), wxDefaultPosition, wxSize(400, 300),
                                         kDialogStyle);
        note(lang + " save question", CutTexts(&question));
        CAboutDlg about;
        about.Create(shown, CAboutDlg::ID_CABOUTDLG, _("About Hushwell"), wxDefaultPosition, wxSize(400, 300),
                     kDialogStyle);
        note(lang + " about", CutTexts(&about));
        if (!TitleFits(&about))
            faults.push_back(lang + " about: title cut");
        }

        window->Destroy();
        PumpUntil([this] { return !window; }, 2000);
    }
    UseLanguage(wxS("en"));
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
}

} // namespace
