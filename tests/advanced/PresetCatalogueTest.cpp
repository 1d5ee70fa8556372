// The preset catalogue, the save question and closing, in the real window on the test
// display: what a start shows and plays, saving, replacing and deleting custom presets,
// the question before a custom mix is lost, and what a close leaves for the next start.
// Modal boxes are answered through wxTEST_DIALOG.

#include "AdvancedWindowFixture.h"
#include "CustomPresetNameDialog.h"
#include "ModalTesting.h"
#include "PreferencesDialog.h"
#include "Preset.h"
#include "SaveCustomPresetDialog.h"
#include "TrayIcon.h"

#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Ids = CHushwellDlg;

std::string PresetFile(bool factory, std::vector<wxString> voices, int voicesVolume, std::vector<wxString> music,
                       int musicVolume, std::vector<wxString> effects, int effectsVolume)
{
    CPreset preset;
    preset.voices = {std::move(voices), voicesVolume};
    preset.music = {std::move(music), musicVolume};
    preset.soundEffects = {std::move(effects), effectsVolume};
    std::string text = preset.Text();
    if (factory)
        text.replace(text.find("\"false\""), 7, "\"true\"");
    return text;
}

// The shared catalogue: two factory presets and one custom preset of the user's.
const std::string busy = PresetFile(true, {"Crowd"}, 7, {"Tone"}, 6, {}, 10);
const std::string calm = PresetFile(true, {}, 10, {"Hum"}, 4, {"Rain"}, 3);
const std::string mine = PresetFile(false, {"Office"}, 5, {}, 10, {}, 10);

std::string Settings(const std::string& preset, int volume)
{
    return "<?xml version=\"1.0\"?>\n<HushwellEasyModeSettings version=\"1.0\">\n\t<preset>" + preset
           + "</preset>\n\t<masterVolume>" + std::to_string(volume) + "</masterVolume>\n</HushwellEasyModeSettings>";
}

// The question, answered as a user would: the box ticked or not, then Yes, No or the
// close box (which leaves the flag alone).
ExpectDialog<CSaveCustomPresetDialog> Question(int answer, bool tick = false)
{
    return ExpectDialog<CSaveCustomPresetDialog>(answer, [answer, tick](CSaveCustomPresetDialog& question) {
        auto* box = dynamic_cast<wxCheckBox*>(question.FindWindow(CSaveCustomPresetDialog::ID_DO_NOT_ASK_AGAIN));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->GetValue()) << "the box opens unticked";
        box->SetValue(tick);
        if (answer != wxID_CANCEL)
            question.TransferDataFromWindow();
    });
}

// The name dialog with a name typed and OK pressed; its own checks run (and may ask
// to replace), and it is expected to accept.
ExpectDialog<CCustomPresetNameDialog> NameTyped(const wxString& name)
{
    return ExpectDialog<CCustomPresetNameDialog>(wxID_OK, [name](CCustomPresetNameDialog& dialog) {
        EXPECT_EQ(dialog.GetId(), 10004);
        EXPECT_EQ(dialog.GetTitle(), "Save Hushwell Custom Preset");
        auto* box = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(CCustomPresetNameDialog::ID_NAME_TEXT));
        ASSERT_NE(box, nullptr);
        box->ChangeValue(name);
        ClickButton(&dialog, wxID_OK);
    });
}

// A message box whose text holds each of the given parts.
ExpectDialog<wxMessageDialog> BoxSaying(std::vector<wxString> parts)
{
    return ExpectDialog<wxMessageDialog>(wxID_OK, [parts](wxMessageDialog& box) {
        EXPECT_EQ(box.GetCaption(), "Hushwell");
        for (const wxString& part : parts)
            EXPECT_TRUE(box.GetMessage().Contains(part)) << box.GetMessage() << " lacks " << part;
    });
}

class PresetWindowTest : public AdvancedWindowTest {
protected:
    void WritePresets() override
    {
        wxFileName::Mkdir(AppPresets(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFileName::Mkdir(UserPresets(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        WriteTextFile(AppPresets() + "Busy.hwp", busy);
        WriteTextFile(AppPresets() + "Calm.hwp", calm);
        WriteTextFile(UserPresets() + "Mine.hwp", mine);
    }

    wxComboBox* Chooser() const { return dynamic_cast<wxComboBox*>(Control(Ids::ID_PRESET_CHOOSER)); }
    std::string Shown() const { return Chooser()->GetStringSelection().utf8_string(); }
    std::string Entries() const
    {
        std::string names;
        for (unsigned i = 0; i < Chooser()->GetCount(); ++i)
            names += (names.empty() ? "" : ",") + Chooser()->GetString(i).utf8_string();
        return names;
    }

    // A choice in the chooser, as its selection event brings it.
    void Choose(const wxString& name)
    {
        const int index = Chooser()->FindString(name, true);
        ASSERT_NE(index, wxNOT_FOUND) << name;
        Chooser()->SetSelection(index);
        wxCommandEvent event(wxEVT_COMBOBOX, Ids::ID_PRESET_CHOOSER);
        event.SetInt(index);
        event.SetEventObject(Chooser());
        Chooser()->GetEventHandler()->ProcessEvent(event);
    }

    // A click on Office in the Voices list: the mix becomes a custom one.
    void ToggleOffice()
    {
        wxListBox* list = List(clusterVoices);
        const int office = list->FindString("Office", true);
        list->SetSelection(office, !list->IsSelected(office));
        wxCommandEvent event(wxEVT_LISTBOX, Ids::ID_VOICES_LIST);
        event.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(event);
        ASSERT_TRUE(window->IsCustomised());
    }

    void Press(int id)
    {
        wxWindow* button = Control(id);
        wxCommandEvent click(wxEVT_BUTTON, id);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    void Restart()
    {
        CloseWindow();
        ASSERT_FALSE(window) << "the window is gone";
        StartWindow();
    }
};

// ---- What a start shows and plays.

struct StartCase {
    const char* what;
    std::map<std::string, std::string> appFiles;  // name in the application presets folder -> bytes
    std::map<std::string, std::string> userFiles; // name in the user presets folder -> bytes
    bool failureBox;
    const char* entries;
    const char* shown;
    int master;
    const char* playing;
};

const StartCase startCases[] = {
    {"first start: the first preset alphabetically at master volume 5",
     {{"Calm.hwp", calm}, {"Busy.hwp", busy}}, {{"Mine.hwp", mine}}, false,
     "Busy,Calm,Mine", "Busy", 5, "Crowd,Crowd|Tone|"},
    {"the remembered preset, named in another letter case, and its master volume",
     {{"Calm.hwp", calm}, {"Busy.hwp", busy}}, {{"Mine.hwp", mine}, {"Hushwell_EasyModeSettings.xml", Settings("calm", 0)}},
     false, "Busy,Calm,Mine", "Calm", 0, "|Hum|Rain"},
    {"the installed settings file stands in for a missing one of the user's",
     {{"Busy.hwp", busy}, {"Hushwell_EasyModeSettings.xml", Settings("Mine", 7)}}, {{"Mine.hwp", mine}}, false,
     "Busy,Mine", "Mine", 7, "Office||"},
    {"a remembered preset that is gone gives the first; master 11 gives 10",
     {{"Busy.hwp", busy}}, {{"Hushwell_EasyModeSettings.xml", Settings("Gone", 11)}}, false,
     "Busy", "Busy", 10, "Crowd,Crowd|Tone|"},
    {"unreadable neighbours both go, the rest loads",
     {{"Bad1.hwp", "not a preset"}, {"Bad2.hwp", "<HushwellPreset"}, {"Busy.hwp", busy}, {"Calm.hwp", calm}},
     {{"My.Mix.hwp", mine}}, false, "Busy,Calm,My.Mix", "Busy", 5, "Crowd,Crowd|Tone|"},
    {"no installed preset: the user's are not loaded either, nothing plays",
     {{"Readme.txt", "not a preset"}}, {{"Mine.hwp", mine}}, true, "", "", 5, "||"},
};

class StartTest : public PresetWindowTest, public testing::WithParamInterface<StartCase> {
protected:
    StartTest() { startInSetUp = false; }
    void WritePresets() override
    {
        wxFileName::Mkdir(AppPresets(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        wxFileName::Mkdir(UserPresets(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
        for (const auto& [name, bytes] : GetParam().appFiles)
            WriteTextFile(AppPresets() + wxString::FromUTF8(name), bytes);
        for (const auto& [name, bytes] : GetParam().userFiles)
            WriteTextFile(UserPresets() + wxString::FromUTF8(name), bytes);
    }
};

TEST_P(StartTest, ShowsAndPlaysTheRightPreset)
{
    const StartCase& c = GetParam();
    if (c.failureBox) {
        wxTEST_DIALOG(StartWindow(), ExpectMessageBox("Failed to load any presets. \nClick \"Advanced\" button to configure.",
                                                      "Hushwell", wxOK | wxICON_ERROR, wxID_OK));
    } else {
        ExpectNoModalDialog([this] { StartWindow(); });
    }
    ASSERT_TRUE(window);
    EXPECT_EQ(Entries(), c.entries);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(window->GetCurrentPresetName(), c.shown);
    EXPECT_EQ(dynamic_cast<wxSlider*>(Control(Ids::ID_MASTER_VOLUME_SLIDER))->GetValue(), c.master);
    EXPECT_EQ(PlayingEverywhere(), c.playing);
    EXPECT_FALSE(window->IsCustomised());
    EXPECT_TRUE(window->IsEasyMode());
    EXPECT_TRUE(Chooser()->HasFocus() || !window->IsActive()) << "focus starts on the chooser";
    if (c.failureBox) {
        EXPECT_EQ(Slider(clusterVoices)->GetValue(), 0) << "nothing applied: the cluster volumes stay at 0";
    } else {
        // The cluster volumes come from the preset shown.
        const CPreset* shown = nullptr;
        if (auto* data = dynamic_cast<CPresetClientData*>(Chooser()->GetClientObject(Chooser()->GetSelection())))
            shown = data->Get();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Slider(clusterMusic)->GetValue(), shown->music.volume);
        EXPECT_EQ(Slider(clusterSoundEffects)->GetValue(), shown->soundEffects.volume);
        if (c.master > 0) {
            EXPECT_GT(Level(), 0.01) << "the shown preset is heard";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartTest, testing::ValuesIn(startCases));

// ---- Choosing, saving, replacing, deleting.

TEST_F(PresetWindowTest, ChoosingAppliesAndChoosingTheShownPresetDoesNothing)
{
    ASSERT_EQ(Shown(), "Busy");
    ExpectNoModalDialog([this] { Choose("Calm"); });
    EXPECT_EQ(PlayingEverywhere(), "|Hum|Rain");
    EXPECT_EQ(Slider(clusterMusic)->GetValue(), 4);
    EXPECT_EQ(window->GetCurrentPresetName(), "Calm");
    EXPECT_EQ(window->GetPreviousPresetName(), "Busy");

    // Chosen again: no re-apply, so a track stopped behind the chooser's back stays
    // stopped.
    List(clusterMusic)->Deselect(List(clusterMusic)->FindString("Hum"));
    window->UpdateClusterPlayback(clusterMusic);
    Choose("Calm");
    EXPECT_EQ(PlayingEverywhere(), "||Rain");
}

TEST_F(PresetWindowTest, SavingWritesTheFileAndAReplaceKeepsTheFilesLetterCase)
{
    Press(Ids::ID_MODE_BUTTON);
    ToggleOffice();
    wxTEST_DIALOG(Press(Ids::ID_SAVE_PRESET_BUTTON), NameTyped("Evening"));
    EXPECT_EQ(ReadTextFile(UserPresets() + "Evening.hwp"),
              PresetFile(false, {"Crowd", "Crowd", "Office"}, 7, {"Tone"}, 6, {}, 10));
    EXPECT_EQ(Shown(), "Evening");
    EXPECT_EQ(Entries(), "Busy,Calm,Evening,Mine");
    EXPECT_FALSE(window->IsCustomised());
    EXPECT_FALSE(Control(Ids::ID_SAVE_PRESET_BUTTON)->IsEnabled());
    EXPECT_TRUE(Control(Ids::ID_DELETE_PRESET_BUTTON)->IsEnabled());

    // "MINE" is Mine in capitals: replaced after the question, in Mine.hwp, shown as Mine.
    ToggleOffice();
    wxTEST_DIALOG(Press(Ids::ID_SAVE_PRESET_BUTTON), NameTyped("MINE"),
                  ExpectMessageBox("A custom preset with that name already exists. \nReplace it?", "Hushwell",
                                   wxYES_NO | wxICON_QUESTION, wxID_YES));
    EXPECT_EQ(ReadTextFile(UserPresets() + "Mine.hwp"), PresetFile(false, {"Crowd", "Crowd"}, 7, {"Tone"}, 6, {}, 10));
    EXPECT_FALSE(wxFileExists(UserPresets() + "MINE.hwp"));
    EXPECT_EQ(Entries(), "Busy,Calm,Evening,Mine");
    EXPECT_EQ(Shown(), "Mine");
    EXPECT_EQ(window->GetCurrentPresetName(), "Mine");

    // Chosen later, the replaced preset brings back what was saved.
    Choose("Busy");
    Choose("Mine");
    EXPECT_EQ(PlayingEverywhere(), "Crowd,Crowd|Tone|");
}

TEST_F(PresetWindowTest, AFailedSaveSaysWhereAndWhyAndTheMixStaysCustomised)
{
    // A folder where the file would go: the system refuses to put a file there.
    ASSERT_TRUE(wxFileName::Mkdir(UserPresets() + "Blocked.hwp"));
    Press(Ids::ID_MODE_BUTTON);
    ToggleOffice();
    wxTEST_DIALOG(Press(Ids::ID_SAVE_PRESET_BUTTON), NameTyped("Blocked"),
                  BoxSaying({"\"Blocked\"", UserPresets() + "Blocked.hwp", "directory"}));
    EXPECT_TRUE(window->IsCustomised());
    EXPECT_EQ(Shown(), "(Custom Preset)");
    EXPECT_EQ(Chooser()->FindString("Blocked"), wxNOT_FOUND);
    EXPECT_TRUE(Control(Ids::ID_SAVE_PRESET_BUTTON)->IsEnabled()) << "the user can try again";

    // A replace that fails leaves the stored preset as it was, in memory and on disk.
    ASSERT_TRUE(wxRemoveFile(UserPresets() + "Mine.hwp"));
    ASSERT_TRUE(wxFileName::Mkdir(UserPresets() + "Mine.hwp"));
    wxTEST_DIALOG(Press(Ids::ID_SAVE_PRESET_BUTTON), NameTyped("Mine"),
                  ExpectMessageBox("", "Hushwell", wxYES_NO, wxID_YES), BoxSaying({"Mine.hwp"}));
    wxTEST_DIALOG(Choose("Mine"), Question(wxID_NO));
    EXPECT_EQ(PlayingEverywhere(), "Office||") << "Mine still holds what it was read with";
}

TEST_F(PresetWindowTest, DeletingAStoredPresetOrTheCustomMix)
{
    const wxString deleteMine = "Are you sure you want to delete \nCustom Preset \"Mine\"?";
    Press(Ids::ID_MODE_BUTTON);
    Choose("Mine");
    EXPECT_TRUE(Control(Ids::ID_DELETE_PRESET_BUTTON)->IsEnabled());

    // No: nothing happens.
    wxTEST_DIALOG(Press(Ids::ID_DELETE_PRESET_BUTTON),
                  ExpectMessageBox(deleteMine, "Hushwell", wxYES_NO | wxICON_QUESTION, wxID_NO));
    EXPECT_TRUE(wxFileExists(UserPresets() + "Mine.hwp"));
    EXPECT_EQ(Shown(), "Mine");

    // A file gone behind Hushwell's back: said so, the entry stays.
    const std::optional<std::string> kept = ReadTextFile(UserPresets() + "Mine.hwp");
    ASSERT_TRUE(wxRemoveFile(UserPresets() + "Mine.hwp"));
    wxTEST_DIALOG(Press(Ids::ID_DELETE_PRESET_BUTTON), ExpectMessageBox(deleteMine, "", wxYES_NO, wxID_YES),
                  BoxSaying({"Unable to delete preset file " + UserPresets() + "Mine.hwp"}));
    EXPECT_EQ(Entries(), "Busy,Calm,Mine");

    // Yes: the file and the entry go; the preset shown before comes back and plays.
    ASSERT_TRUE(WriteTextFile(UserPresets() + "Mine.hwp", *kept));
    wxTEST_DIALOG(Press(Ids::ID_DELETE_PRESET_BUTTON), ExpectMessageBox(deleteMine, "", wxYES_NO, wxID_YES));
    EXPECT_FALSE(wxFileExists(UserPresets() + "Mine.hwp"));
    EXPECT_EQ(Entries(), "Busy,Calm");
    EXPECT_EQ(Shown(), "Busy");
    EXPECT_EQ(PlayingEverywhere(), "Crowd,Crowd|Tone|");
    EXPECT_FALSE(Control(Ids::ID_DELETE_PRESET_BUTTON)->IsEnabled()) << "a factory preset is shown";

    // A custom mix is no stored preset: Delete is off while it shows, and a stray
    // command neither asks nor clears the mix.
    ToggleOffice();
    EXPECT_FALSE(Control(Ids::ID_DELETE_PRESET_BUTTON)->IsEnabled()) << "a custom mix is shown";
    const std::string mix = PlayingEverywhere();
    ExpectNoModalDialog([this] {
        wxCommandEvent press(wxEVT_BUTTON, Ids::ID_DELETE_PRESET_BUTTON);
        window->GetEventHandler()->ProcessEvent(press);
    });
    EXPECT_EQ(PlayingEverywhere(), mix);
    EXPECT_TRUE(window->IsCustomised());
    EXPECT_EQ(Shown(), "(Custom Preset)");
    EXPECT_EQ(Entries(), "(Custom Preset),Busy,Calm");
    EXPECT_TRUE(wxFileExists(AppPresets() + "Busy.hwp"));
}

// ---- The question before a custom mix is lost.

TEST_F(PresetWindowTest, ChoosingAnotherPresetAsksFirstAndTheAnswerCounts)
{
    // Yes, saved under a name that sorts after the pick: the pick is applied.
    ToggleOffice();
    wxTEST_DIALOG(Choose("Calm"), Question(wxID_YES), NameTyped("Zed"));
    EXPECT_TRUE(wxFileExists(UserPresets() + "Zed.hwp"));
    EXPECT_EQ(Entries(), "Busy,Calm,Mine,Zed");
    EXPECT_EQ(Shown(), "Calm");
    EXPECT_EQ(PlayingEverywhere(), "|Hum|Rain");
    EXPECT_FALSE(window->IsCustomised());

    // Cancel (also Escape and the close box): the custom mix stays and the other preset
    // is not applied; the tick does not count.
    ToggleOffice();
    const std::string custom = PlayingEverywhere();
    wxTEST_DIALOG(Choose("Busy"), Question(wxID_CANCEL, true));
    EXPECT_TRUE(window->IsAskingToSaveCustomPreset());
    EXPECT_EQ(Shown(), "(Custom Preset)");
    EXPECT_TRUE(window->IsCustomised());
    EXPECT_EQ(PlayingEverywhere(), custom);
    // Choosing the preset again asks again; No lets it through.
    wxTEST_DIALOG(Choose("Busy"), Question(wxID_NO));
    EXPECT_EQ(Shown(), "Busy");

    // Ticked and No: the custom mix is dropped and never asked about again.
    ToggleOffice();
    wxTEST_DIALOG(Choose("Calm"), Question(wxID_NO, true));
    EXPECT_FALSE(window->IsAskingToSaveCustomPreset());
    EXPECT_EQ(PlayingEverywhere(), "|Hum|Rain");
    ToggleOffice();
    ExpectNoModalDialog([this] { Choose("Busy"); });
    EXPECT_EQ(PlayingEverywhere(), "Crowd,Crowd|Tone|");
}

// ---- Closing, and what the next start makes of it.

struct CloseCase {
    const char* what;
    int answer;     // 0: the mix is left as the preset shown, no question
    bool tick;
    const char* savedAs;
    bool viaTray;
    const char* shownNext;
    const char* playingNext;
    bool askingNext;
};

const CloseCase closeCases[] = {
    {"not customised: no question", 0, false, "", false, "Calm", "|Hum|Rain", true},
    {"No: the preset the mix started from", wxID_NO, false, "", false, "Calm", "|Hum|Rain", true},
    {"Yes and a name: the new preset", wxID_YES, false, "Evening", false, "Evening", "Office|Hum|Rain", true},
    {"ticked and No: never asked again", wxID_NO, true, "", false, "Calm", "|Hum|Rain", false},
    {"the tray's Exit asks the same", wxID_NO, false, "", true, "Calm", "|Hum|Rain", true},
};

class CloseTest : public PresetWindowTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, AsksWritesAndTheNextStartFollows)
{
    const CloseCase& c = GetParam();
    Choose("Calm");
    dynamic_cast<wxSlider*>(Control(Ids::ID_MASTER_VOLUME_SLIDER))->SetValue(3);
    if (c.answer != 0)
        ToggleOffice();
    const auto close = [&] {
        if (c.viaTray) {
            wxCommandEvent exit(wxEVT_MENU, CTrayIcon::ID_MENU_EXIT);
            window->GetTrayIcon()->OnMenuExit(exit);
        } else {
            window->Close(true);
        }
        PumpUntil([this] { return !window; }, 3000);
    };
    if (c.answer == 0) {
        ExpectNoModalDialog(close);
    } else if (c.answer == wxID_YES) {
        wxTEST_DIALOG(close(), Question(wxID_YES, c.tick), NameTyped(c.savedAs));
    } else {
        wxTEST_DIALOG(close(), Question(c.answer, c.tick));
    }
    ASSERT_FALSE(window) << "a close is never vetoed";
    EXPECT_EQ(ReadTextFile(UserPresets() + "Hushwell_EasyModeSettings.xml"),
              Settings(*c.savedAs ? c.savedAs : "Calm", 3));

    StartWindow();
    EXPECT_EQ(Shown(), c.shownNext);
    EXPECT_EQ(PlayingEverywhere(), c.playingNext);
    EXPECT_EQ(dynamic_cast<wxSlider*>(Control(Ids::ID_MASTER_VOLUME_SLIDER))->GetValue(), 3);
    EXPECT_EQ(window->IsAskingToSaveCustomPreset(), c.askingNext);
    if (!c.askingNext) {
        ToggleOffice();
        ExpectNoModalDialog([this] { CloseWindow(); });
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseTest, testing::ValuesIn(closeCases));

TEST_F(PresetWindowTest, CancelInTheQuestionAtCloseKeepsHushwellRunningWithTheMix)
{
    Choose("Calm");
    ToggleOffice();
    const std::string mix = PlayingEverywhere();
    const auto viaCloseBox = [this] { window->Close(true); };
    const auto viaTray = [this] {
        wxCommandEvent exit(wxEVT_MENU, CTrayIcon::ID_MENU_EXIT);
        window->GetTrayIcon()->OnMenuExit(exit);
    };
    for (const auto& close : {std::function<void()>(viaCloseBox), std::function<void()>(viaTray)}) {
        wxTEST_DIALOG(close(), Question(wxID_CANCEL, true));
        PumpFor(300);
        ASSERT_TRUE(window) << "Cancel keeps Hushwell";
        EXPECT_TRUE(window->IsCustomised());
        EXPECT_EQ(PlayingEverywhere(), mix);
        EXPECT_TRUE(window->IsAskingToSaveCustomPreset());
    }
    // Asked again, No closes as before.
    const int volume = dynamic_cast<wxSlider*>(Control(Ids::ID_MASTER_VOLUME_SLIDER))->GetValue();
    wxTEST_DIALOG(window->Close(true), Question(wxID_NO));
    EXPECT_TRUE(PumpUntil([this] { return !window; }, 3000));
    EXPECT_EQ(ReadTextFile(UserPresets() + "Hushwell_EasyModeSettings.xml"), Settings("Calm", volume));
}

} // namespace

namespace {

TEST_F(PresetWindowTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheCloseGoesOn)
{
    // A folder where the settings file would go: the system refuses the rename.
    const wxString settings = UserPresets() + "Hushwell_EasyModeSettings.xml";
    ASSERT_TRUE(wxFileName::Mkdir(settings));
    wxTEST_DIALOG(CloseWindow(), BoxSaying({"Unable to save the settings file " + settings, "directory"}));
    EXPECT_FALSE(window) << "the window closes all the same";
    EXPECT_TRUE(wxDirExists(settings)) << "what was there is left as it was";
}

} // namespace

namespace {

// ---- Preferences: the save question turned back on, start with the desktop, start
// hidden; and the mode remembered, all in the preference file.

ExpectDialog<CPreferencesDialog> PreferencesChosen(bool ask, bool withDesktop, bool hidden)
{
    return ExpectDialog<CPreferencesDialog>(wxID_OK, [=](CPreferencesDialog& dialog) {
        const std::pair<int, bool> boxes[] = {{CPreferencesDialog::ID_ASK_TO_SAVE, ask},
                                              {CPreferencesDialog::ID_START_WITH_DESKTOP, withDesktop},
                                              {CPreferencesDialog::ID_START_HIDDEN, hidden}};
        for (const auto& [id, value] : boxes) {
            auto* box = dynamic_cast<wxCheckBox*>(dialog.FindWindow(id));
            ASSERT_NE(box, nullptr) << id;
            box->SetValue(value);
        }
    });
}

TEST_F(PresetWindowTest, PreferencesTurnTheQuestionBackOnAndStartWithTheDesktop)
{
    // The question was switched off with its own check box.
    ToggleOffice();
    wxTEST_DIALOG(Choose("Calm"), Question(wxID_NO, true));
    ASSERT_FALSE(window->IsAskingToSaveCustomPreset());

    const wxString autostart = home.ConfigHome() + wxS("/autostart/org.hushwell.Hushwell.desktop");
    wxCommandEvent open(wxEVT_MENU, wxID_PREFERENCES);
    wxTEST_DIALOG(window->GetEventHandler()->ProcessEvent(open), PreferencesChosen(true, true, true));
    EXPECT_TRUE(window->IsAskingToSaveCustomPreset());
    EXPECT_TRUE(window->IsStartingHidden());
    const std::string entry = ReadTextFile(autostart).value_or("");
    EXPECT_NE(entry.find(" --hidden\n"), std::string::npos) << entry;
    const std::string stored = ReadTextFile(home.ConfigHome() + wxS("/Hushwell.conf")).value_or("");
    EXPECT_NE(stored.find("AskToSaveCustomPreset=1"), std::string::npos) << stored;
    EXPECT_NE(stored.find("StartHidden=1"), std::string::npos) << stored;
    EXPECT_EQ(ReadTextFile(UserPresets() + "Hushwell_EasyModeSettings.xml").value_or("").find("StartHidden"),
              std::string::npos)
        << "never in the settings file";

    // The question is asked again; Cancel in Preferences changes nothing.
    ToggleOffice();
    wxTEST_DIALOG(Choose("Busy"), Question(wxID_NO));
    wxTEST_DIALOG(window->GetEventHandler()->ProcessEvent(open), ExpectDialog<CPreferencesDialog>(wxID_CANCEL));
    EXPECT_TRUE(wxFileExists(autostart));

    // Advanced mode is remembered with the rest; start with the desktop off removes
    // the entry.
    if (window->IsEasyMode())
        Press(Ids::ID_MODE_BUTTON);
    ASSERT_FALSE(window->IsEasyMode());
    wxTEST_DIALOG(window->GetEventHandler()->ProcessEvent(open), PreferencesChosen(true, false, false));
    EXPECT_FALSE(wxFileExists(autostart));
    CloseWindow();
    StartWindow();
    EXPECT_FALSE(window->IsEasyMode()) << "the mode of the last run";
    EXPECT_FALSE(window->IsStartingHidden());
}

} // namespace
