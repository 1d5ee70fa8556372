// The main window's Advanced mode with real controls on the test display and the
// engine on the offline output: the bands, the content lists, clicking entries, Clear
// All, the volume sliders, play/pause and the two modes.

#include "AdvancedWindowFixture.h"
#include "ClusterListEntry.h"
#include "ListPanel.h"
#include "Preset.h"
#include "SoundFixtures.h"
#include "TransparentStaticText.h"

#include <wx/bmpbuttn.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cstring>
#include <filesystem>

namespace {

using Ids = CHushwellDlg;

// Compares what the bitmaps show, not their handles. The RGB bytes must match; alpha, which
// wxImage keeps in a separate array, is not compared.
bool SameBitmap(const wxBitmap& shown, const wxBitmap& expected)
{
    // An invalid bitmap on either side counts as different, so two failed loads never pass as a
    // match. The sizes must agree before the comparison below, whose length comes from the first
    // image alone.
    if (!shown.IsOk() || !expected.IsOk() || shown.GetSize() != expected.GetSize())
        return false;
    const wxImage a = shown.ConvertToImage(), b = expected.ConvertToImage();
    // wxImage packs three bytes per pixel with no row padding, so one memcmp covers the image: 20
    // by 10 pixels are 600 bytes.
    return std::memcmp(a.GetData(), b.GetData(), static_cast<std::size_t>(a.GetWidth() * a.GetHeight() * 3)) == 0;
}

// Lists the file behind each entry in list order, one path to a line. Each entry must carry a
// ClusterListEntry as its client object, as the cast is not checked.
std::string ClientPaths(wxListBox* list)
{
    std::string paths;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        paths += static_cast<ClusterListEntry*>(list->GetClientObject(i))->path + "\n";
    return paths;
}

} // namespace

// Runs without leaving the start-up mode: the controls exist while they are still hidden, so their
// names, parents, ranges and contents can be read straight away.
TEST_F(AdvancedWindowTest, BandsHoldEachClustersControlsAndItsContent)
{
    struct ControlCase {
        int id;
        const char* name;
        int parent; // 0: the window itself
        const char* tooltip;
    };
    const char* listTip = "Select zero, one, or multiple files for playback.";
    const char* sliderTip = "Control relative volume of this cluster in the overall mix.";
    const ControlCase controls[] = {
        {Ids::ID_VOICES_PANEL, "panel", 0, nullptr},
        {Ids::ID_MUSIC_PANEL, "panel", 0, nullptr},
        {Ids::ID_SOUND_EFFECTS_PANEL, "panel", 0, nullptr},
        {Ids::ID_VOICES_LIST, "listBox", Ids::ID_VOICES_PANEL, listTip},
        {Ids::ID_MUSIC_LIST, "listBox", Ids::ID_MUSIC_PANEL, listTip},
        {Ids::ID_SOUND_EFFECTS_LIST, "listBox", Ids::ID_SOUND_EFFECTS_PANEL, listTip},
        {Ids::ID_VOICES_VOLUME, "slider", Ids::ID_VOICES_PANEL, sliderTip},
        {Ids::ID_MUSIC_VOLUME, "slider", Ids::ID_MUSIC_PANEL, sliderTip},
        {Ids::ID_SOUND_EFFECTS_VOLUME, "slider", Ids::ID_SOUND_EFFECTS_PANEL, sliderTip},
        {Ids::ID_MASTER_VOLUME_SLIDER, "slider", Ids::ID_MASTER_VOLUME_PANEL, nullptr},
        {Ids::ID_CLEAR_ALL_BUTTON, "button", 0,
         "Clear all the Voices, Music, and Sound Effects audio file selections."},
        {Ids::ID_DELETE_PRESET_BUTTON, "button", 0,
         "Delete current custom Preset. Enabled only when Presets selection is custom."},
        {Ids::ID_SAVE_PRESET_BUTTON, "button", 0,
         "Save current custom settings as a Preset. Enabled when settings are customized."},
        {Ids::ID_PLAY_PAUSE_BUTTON, "button", 0, "Pause playback of selected Preset."},
        {Ids::ID_PLAY_PAUSE_LABEL, "staticText", 0, nullptr},
    };
    // One pass serves all rows. The trace gives the id of the failing row, and the ASSERT on the
    // pointer ends the test before a missing control is dereferenced.
    for (const ControlCase& c : controls) {
        SCOPED_TRACE(c.id);
        wxWindow* control = Control(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetName(), c.name);
        // A parent of 0 in the table stands for the dialog's own id, so a control that has slipped
        // into a panel, or out of one, fails here.
        EXPECT_EQ(control->GetParent()->GetId(), c.parent ? c.parent : Ids::ID_CHUSHWELLDLG);
        // A null tooltip in the table means that the tooltip is not checked, not that the control
        // must have none.
        if (c.tooltip)
            EXPECT_EQ(control->GetToolTipText(), c.tooltip);
    }

    // A disabled band button shows its pressed face.
    const std::pair<int, const char*> bandButtons[] = {{Ids::ID_CLEAR_ALL_BUTTON, "clear_all_pressed.bmp"},
                                                       {Ids::ID_DELETE_PRESET_BUTTON, "delete_custom_preset_pressed.bmp"},
                                                       {Ids::ID_SAVE_PRESET_BUTTON, "save_custom_preset_pressed.bmp"}};
    // The same image serves two states, so each button is compared twice against one resource.
    for (const auto& [id, pressed] : bandButtons) {
        auto* button = dynamic_cast<wxBitmapButton*>(Control(id));
        EXPECT_TRUE(SameBitmap(button->GetBitmapDisabled(), window->GetBitmapResource(pressed))) << pressed;
        EXPECT_TRUE(SameBitmap(button->GetBitmapPressed(), window->GetBitmapResource(pressed))) << pressed;
    }

    // Every volume runs 0..10 in steps of one; the start-up volumes are master 5, clusters full.
    auto* master = dynamic_cast<wxSlider*>(Control(Ids::ID_MASTER_VOLUME_SLIDER));
    EXPECT_EQ(master->GetMax(), 10);
    EXPECT_EQ(master->GetValue(), 5);
    // ClusterId counts from 0 to clusterCount - 1 and serves as a loop variable and array index
    // throughout these tests.
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        EXPECT_EQ(Slider(cluster)->GetMin(), 0);
        EXPECT_EQ(Slider(cluster)->GetMax(), 10);
        EXPECT_EQ(Slider(cluster)->GetPageSize(), 1);
        // With wxLB_MULTIPLE a plain click toggles one entry and leaves the others alone.
        // wxLB_SORT fixes the order by name, which is what lets the tests below click entries by a
        // fixed index.
        EXPECT_TRUE(List(cluster)->HasFlag(wxLB_MULTIPLE));
        EXPECT_TRUE(List(cluster)->HasFlag(wxLB_SORT));
    }
    EXPECT_EQ(dynamic_cast<wxStaticText*>(Control(Ids::ID_PLAY_PAUSE_LABEL))->GetLabel(), "&Pause");

    // Each panel: a bold caption and a plain "Volume", both drawing on the panel's image.
    const char* captions[clusterCount] = {"Voice", "Music", "Sound Effects"};
    for (ClusterId cluster = 0; cluster < clusterCount; ++cluster) {
        std::vector<CTransparentStaticText*> texts;
        // The three panel ids must be consecutive and in cluster order for this sum to work:
        // cluster 2 gives the Sound Effects panel. Other children, such as the list and the
        // slider, drop out at the cast.
        for (wxWindow* child : Control(Ids::ID_VOICES_PANEL + cluster)->GetChildren())
            if (auto* text = dynamic_cast<CTransparentStaticText*>(child))
                texts.push_back(text);
        // Must stop the test when it fails, as the lines below index both texts. They also rely on
        // the caption coming before "Volume" among the panel's children.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0]->GetLabel(), captions[cluster]);
        EXPECT_EQ(texts[0]->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_EQ(texts[1]->GetLabel(), "Volume");
        EXPECT_NE(texts[1]->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    }

    // Both content trees fill the lists; same-named entries stay apart, each with its file.
    EXPECT_EQ(List(clusterVoices)->GetStrings(), wxSplit("Crowd,Crowd,Office", ','));
    EXPECT_EQ(List(clusterMusic)->GetStrings(), wxSplit("Hum,Tone", ','));
    EXPECT_EQ(List(clusterSoundEffects)->GetStrings(), wxSplit("Broken,Rain", ','));
    // The strings alone cannot tell the two Crowd entries apart, so their paths are searched: one
    // under the working folder, one under the user's data home. The newline in each search text
    // pins the end of the path.
    const std::string voicePaths = ClientPaths(List(clusterVoices));
    EXPECT_NE(voicePaths.find("./Hushwell_Content/Voices/Crowd.wav\n"), std::string::npos) << voicePaths;
    EXPECT_NE(voicePaths.find((home.DataHome() + "/Hushwell/Hushwell_Content/Voices/Crowd.wav\n").utf8_string()),
              std::string::npos)
        << voicePaths;
}

// The steps build on each other: each row's expected state is the result of all the clicks before
// it, so rows cannot be reordered or removed on their own.
TEST_F(AdvancedWindowTest, ClicksToggleOneEntryAndItsTrackAtATime)
{
    // The lists are hidden and disabled in Easy mode, so the mode has to change before any entry
    // can be clicked. The change by itself must not count as customising.
    ClickControl(Ids::ID_MODE_BUTTON);
    ASSERT_FALSE(window->IsEasyMode());
    EXPECT_FALSE(window->IsCustomised());

    struct Step {
        ClusterId cluster;
        int index;
        const char* selected; // in that cluster, afterwards
        const char* playing;  // in all three clusters, afterwards
    };
    // Voices sorts as Crowd 0, Crowd 1, Office 2. Clicking 1, 2 and 0 selects all three, and
    // clicking 1 again takes away just that Crowd, leaving "Crowd,Office". The playing column
    // joins the clusters with bars, so "Crowd|Tone|" has no sound effect.
    const Step steps[] = {
        {clusterVoices, 1, "Crowd", "Crowd||"},
        {clusterMusic, 1, "Tone", "Crowd|Tone|"},
        {clusterVoices, 2, "Crowd,Office", "Crowd,Office|Tone|"},
        {clusterVoices, 0, "Crowd,Crowd,Office", "Crowd,Crowd,Office|Tone|"},
        {clusterVoices, 1, "Crowd,Office", "Crowd,Office|Tone|"},
        {clusterSoundEffects, 0, "", "Crowd,Office|Tone|"}, // Broken.wav: refused, deselected again
        {clusterSoundEffects, 1, "Rain", "Crowd,Office|Tone|Rain"},
        {clusterMusic, 1, "", "Crowd,Office||Rain"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "clicked entry " << step.index << " of cluster " << step.cluster);
        ClickEntry(step.cluster, step.index);
        EXPECT_EQ(Selected(step.cluster), step.selected);
        // Checking all three clusters after every click shows that a click in one list leaves the
        // tracks of the other two alone.
        EXPECT_EQ(PlayingEverywhere(), step.playing);
        // This holds for the Broken row too, because earlier clicks have already customised the
        // mix. The refused click on an untouched preset has a test of its own below.
        EXPECT_TRUE(window->IsCustomised());
        EXPECT_EQ(dynamic_cast<wxComboBox*>(Control(Ids::ID_PRESET_CHOOSER))->GetValue(), "(Custom Preset)");
        EXPECT_TRUE(Control(Ids::ID_SAVE_PRESET_BUTTON)->IsEnabled());
    }
    ASSERT_EQ(reports.size(), 1u) << "the unplayable file is reported once";
    // Eight clicks in a customised state must still leave a single custom entry in the chooser,
    // not one for each click.
    EXPECT_EQ(dynamic_cast<wxComboBox*>(Control(Ids::ID_PRESET_CHOOSER))->GetCount(), 2u)
        << "Quiet and one \"(Custom Preset)\"";
    EXPECT_GT(Level(), 0.05);
}

TEST_F(AdvancedWindowTest, ClearAllStopsEveryClusterAndCustomisesEvenWhenEmpty)
{
    ClickControl(Ids::ID_MODE_BUTTON);
    // Nothing is selected yet, so this first click can only show its effect through the customised
    // flag.
    ClickControl(Ids::ID_CLEAR_ALL_BUTTON);
    EXPECT_TRUE(window->IsCustomised()) << "Clear All customises even with nothing selected";

    // One entry from each cluster, so that clearing has something to stop in all three: index 2 is
    // Office, 0 is Hum and 1 is Rain in the sorted lists.
    ClickEntry(clusterVoices, 2);
    ClickEntry(clusterMusic, 0);
    ClickEntry(clusterSoundEffects, 1);
    ASSERT_EQ(PlayingEverywhere(), "Office|Hum|Rain");
    // The mix has to be heard before the clearing, or the silence measured afterwards would prove
    // nothing.
    ASSERT_GT(Level(), 0.05);

    ClickControl(Ids::ID_CLEAR_ALL_BUTTON);
    EXPECT_EQ(PlayingEverywhere(), "||");
    // The three strings joined are empty only if each of them is, so one comparison covers all the
    // lists.
    EXPECT_EQ(Selected(clusterVoices) + Selected(clusterMusic) + Selected(clusterSoundEffects), "");
    EXPECT_LT(Level(), 1e-4);
}

TEST_F(AdvancedWindowTest, ClusterSlidersCustomiseAndTheMasterSliderDoesNot)
{
    ClickControl(Ids::ID_MODE_BUTTON);
    ClickEntry(clusterMusic, 1); // Tone: level 0.4, cluster 10, master 5
    const double start = Level();
    ASSERT_GT(start, 0.1);
    // The click above has customised the mix. The flag is reset so that the checks below can tell
    // which slider sets it again.
    window->SetCustomised(false); // as if a preset had just been chosen

    FocusControl(Ids::ID_MASTER_VOLUME_SLIDER);
    Keys(WXK_LEFT);
    auto* master = dynamic_cast<wxSlider*>(Control(Ids::ID_MASTER_VOLUME_SLIDER));
    EXPECT_TRUE(PumpUntil([master] { return master->GetValue() == 4; }));
    // One key press takes the master from 5 to 4, and the level follows in proportion: 4/5 is 0.8
    // of the start. The tolerance is 3% of the starting level.
    EXPECT_NEAR(Level(), start * 0.8, start * 0.03);
    EXPECT_FALSE(window->IsCustomised());
    // The custom entry that the click brought in has gone with the flag, and moving the master
    // must not bring it back.
    EXPECT_EQ(dynamic_cast<wxComboBox*>(Control(Ids::ID_PRESET_CHOOSER))->GetCount(), 1u) << "Quiet alone";

    FocusControl(Ids::ID_MUSIC_VOLUME);
    Keys(WXK_LEFT, 5);
    EXPECT_TRUE(PumpUntil([this] { return Slider(clusterMusic)->GetValue() == 5; }));
    // The two volumes multiply: the master at 4 of 5 gives 0.8, the cluster at 5 of 10 gives 0.5,
    // together 0.4 of the starting level.
    EXPECT_NEAR(Level(), start * 0.4, start * 0.03);
    EXPECT_TRUE(window->IsCustomised());
    EXPECT_EQ(Playing(clusterMusic), "Tone") << "a volume change never restarts or stops a track";

    // A slider at 0 silences its cluster without stopping it.
    Keys(WXK_HOME);
    // Home sends the slider to its minimum. The key reaches the music slider because the focus has
    // stayed there since the five presses.
    EXPECT_TRUE(PumpUntil([this] { return Slider(clusterMusic)->GetValue() == 0; }));
    EXPECT_LT(Level(), 1e-4);
    // The entry still has its track at volume 0, so silence must not be taken as a sign that a
    // cluster has stopped.
    EXPECT_EQ(Playing(clusterMusic), "Tone");
}

// Holds the button down across two moves and measures the mix after each, so a volume applied only
// on release would fail.
TEST_F(AdvancedWindowTest, SlidersActAtEveryStepOfADrag)
{
    ClickControl(Ids::ID_MODE_BUTTON);
    ClickEntry(clusterMusic, 1);
    const double full = Level();
    wxSlider* slider = Slider(clusterMusic);
    // The simulator works in screen coordinates, hence the screen rectangle rather than one
    // relative to the panel.
    const wxRect track = slider->GetScreenRect();
    const int y = track.GetTop() + track.height / 2;

    // At the full value of 10 the thumb sits at the right end, so the press has to land just
    // inside that edge to take hold of it.
    sim.MouseMove(track.GetRight() - 8, y);
    PumpFor(50);
    sim.MouseDown();
    PumpFor(100);
    sim.MouseMove(track.GetLeft() + track.width / 2, y);
    // The result is not checked here, because a failure must not end the test while the button is
    // down. The ASSERTs after the release catch a slider that did not move.
    PumpUntil([slider] { return slider->GetValue() < 10; });
    PumpFor(50);
    // The value is read back rather than assumed, as the step that a pixel position falls on
    // depends on how the slider is drawn.
    const int midway = slider->GetValue();
    const double midwayLevel = Level();
    sim.MouseMove(track.GetLeft() + track.width / 5, y);
    PumpUntil([slider, midway] { return slider->GetValue() < midway; });
    PumpFor(50);
    const int further = slider->GetValue();
    const double furtherLevel = Level();
    // The release comes before any ASSERT. An early return with the button still held would carry
    // the drag over into later input.
    sim.MouseUp();
    PumpFor(100);

    ASSERT_LT(midway, 10);
    ASSERT_LT(further, midway);
    // The expected level comes from the value read during the drag: at 5 it is half of the full
    // level, at 2 a fifth.
    EXPECT_NEAR(midwayLevel, full * midway / 10.0, full * 0.03) << "the volume follows the thumb before release";
    EXPECT_NEAR(furtherLevel, full * further / 10.0, full * 0.03);
}

TEST_F(AdvancedWindowTest, PauseSilencesTheMixAndNewSelectionsWaitForPlay)
{
    ClickControl(Ids::ID_MODE_BUTTON);
    ClickEntry(clusterMusic, 1);
    // Tone alone is the reference for the level after resuming.
    const double tone = Level();
    ASSERT_GT(tone, 0.1);
    auto* button = dynamic_cast<wxBitmapButton*>(Control(Ids::ID_PLAY_PAUSE_BUTTON));
    auto* label = dynamic_cast<wxStaticText*>(Control(Ids::ID_PLAY_PAUSE_LABEL));

    struct Face {
        const char* label;
        const char* normal;
        const char* focused;
        const char* tooltip;
    };
    // The texts are compared as stored, so the ampersand that marks the shortcut letter and the
    // two trailing spaces after "Play" are part of the expected label.
    const Face pausedFace{"&Play  ", "play.bmp", "play_focused.bmp", "Resume playback of selected Preset."};
    const Face playingFace{"&Pause", "pause.bmp", "pause_focused.bmp", "Pause playback of selected Preset."};
    // Checks label, images and tooltip together, so that no part of the button can lag behind the
    // state. The focused image must also serve as the current one, shown under the pointer.
    const auto expectFace = [&](const Face& face) {
        EXPECT_EQ(label->GetLabel(), face.label);
        EXPECT_TRUE(SameBitmap(button->GetBitmapLabel(), window->GetBitmapResource(face.normal)));
        EXPECT_TRUE(SameBitmap(button->GetBitmapFocus(), window->GetBitmapResource(face.focused)));
        EXPECT_TRUE(SameBitmap(button->GetBitmapCurrent(), window->GetBitmapResource(face.focused)));
        EXPECT_EQ(button->GetToolTipText(), face.tooltip);
    };

    ClickControl(Ids::ID_PLAY_PAUSE_BUTTON);
    EXPECT_TRUE(window->IsPaused());
    expectFace(pausedFace);
    EXPECT_LT(Level(), 1e-4);

    ClickEntry(clusterMusic, 0); // Hum starts, paused
    // The new entry has its track at once although the window is paused: Playing goes by the
    // track, not by whether anything is heard.
    EXPECT_EQ(Playing(clusterMusic), "Hum,Tone");
    EXPECT_LT(Level(), 1e-4) << "a file selected while paused stays silent";

    // The focus is put on another control first, to show that Alt+P works without the button
    // having it. P is the marked letter in both labels.
    FocusControl(Ids::ID_PRESET_CHOOSER);
    Keys('p', 1, wxMOD_ALT);
    EXPECT_TRUE(PumpUntil([this] { return !window->IsPaused(); }));
    expectFace(playingFace);
    // The constant levels simply add: Tone at 0.4 and Hum at 0.1 make 0.5, which is 1.25 times
    // Tone alone. A lower result would mean that Hum did not start with the resume.
    EXPECT_NEAR(Level(), tone * 1.25, tone * 0.03) << "both files sound after play";
}

// Goes from Easy to Advanced, back to Easy and to Advanced again, with a selection and a pause
// made in between to see that the switch disturbs neither.
TEST_F(AdvancedWindowTest, ModesShowEnableAndFitTheirBands)
{
    wxBitmapButton* mode = dynamic_cast<wxBitmapButton*>(Control(Ids::ID_MODE_BUTTON));
    const wxSize easySize = window->GetSize();
    // Counts over nine controls, so the expected numbers below read as nine less those that must
    // be off.
    const auto advancedControlsEnabled = [this] {
        int enabled = 0;
        for (int id : {Ids::ID_VOICES_LIST, Ids::ID_MUSIC_LIST, Ids::ID_SOUND_EFFECTS_LIST, Ids::ID_VOICES_VOLUME,
                       Ids::ID_MUSIC_VOLUME, Ids::ID_SOUND_EFFECTS_VOLUME, Ids::ID_CLEAR_ALL_BUTTON,
                       Ids::ID_SAVE_PRESET_BUTTON, Ids::ID_DELETE_PRESET_BUTTON})
            enabled += Control(id)->IsEnabled() ? 1 : 0;
        return enabled;
    };
    // True only when both outer panels and the Clear All button are shown. IsShown reports a
    // control's own flag, whatever its parent's state.
    const auto bandsShown = [this] {
        return Control(Ids::ID_VOICES_PANEL)->IsShown() && Control(Ids::ID_SOUND_EFFECTS_PANEL)->IsShown() &&
               Control(Ids::ID_CLEAR_ALL_BUTTON)->IsShown();
    };

    // Start-up: Easy, small, everything of Advanced mode hidden and disabled.
    EXPECT_TRUE(window->IsEasyMode());
    EXPECT_FALSE(bandsShown());
    EXPECT_EQ(advancedControlsEnabled(), 0);
    // The start-up size is kept as the reference for the rest of the test, both as the minimum and
    // as the size to return to.
    EXPECT_EQ(window->GetMinSize(), easySize);
    EXPECT_TRUE(SameBitmap(mode->GetBitmapLabel(), window->GetBitmapResource("advanced.bmp")));
    EXPECT_TRUE(SameBitmap(mode->GetBitmapCurrent(), window->GetBitmapResource("advanced_focused.bmp")));

    ClickControl(Ids::ID_MODE_BUTTON);
    EXPECT_FALSE(window->IsEasyMode());
    EXPECT_TRUE(bandsShown());
    const wxSize advancedSize = window->GetSize();
    EXPECT_GT(advancedSize.y, easySize.y + 200);
    EXPECT_GE(advancedSize.x, easySize.x);
    EXPECT_EQ(window->GetMinSize(), easySize) << "the Easy size stays the minimum";
    EXPECT_EQ(mode->GetToolTipText(), "Shrink to Easy mode.");
    EXPECT_TRUE(SameBitmap(mode->GetBitmapLabel(), window->GetBitmapResource("easy.bmp")));
    // Not customised and no preset: Save and Delete stay off, everything else is on.
    EXPECT_EQ(advancedControlsEnabled(), 7);
    EXPECT_FALSE(Control(Ids::ID_SAVE_PRESET_BUTTON)->IsEnabled());
    EXPECT_FALSE(Control(Ids::ID_DELETE_PRESET_BUTTON)->IsEnabled());

    // Leaves a playing track, a customised mix and a pause behind before the window shrinks. These
    // are the states that the checks after the switch look for.
    ClickEntry(clusterMusic, 1);
    ClickControl(Ids::ID_PLAY_PAUSE_BUTTON);
    ClickControl(Ids::ID_MODE_BUTTON);
    EXPECT_TRUE(window->IsEasyMode());
    EXPECT_FALSE(bandsShown());
    EXPECT_EQ(window->GetSize(), easySize);
    // Zero includes Save, which the customised mix had turned on: Easy mode overrides the reasons
    // a control has for being enabled.
    EXPECT_EQ(advancedControlsEnabled(), 0);
    EXPECT_EQ(mode->GetToolTipText(),
              "Expand to Advanced mode, for custom settings and to save/delete custom Presets.");
    // The mode never touches the mix.
    EXPECT_EQ(Playing(clusterMusic), "Tone");
    EXPECT_TRUE(window->IsPaused());

    // Back in Advanced mode with "(Custom Preset)" showing: Save is on; Delete stays
    // off, as a custom mix is no stored preset.
    ClickControl(Ids::ID_MODE_BUTTON);
    // Eight is the nine controls less Delete; it was seven before the mix was customised.
    EXPECT_EQ(advancedControlsEnabled(), 8);
    EXPECT_FALSE(Control(Ids::ID_DELETE_PRESET_BUTTON)->IsEnabled());
    EXPECT_EQ(window->GetSize(), advancedSize);
}

TEST_F(AdvancedWindowTest, AFileFailingWhilePlayingIsToldOnceAndItsEntryDeselected)
{
    // Selected as a preset would select them: the clicks themselves are tested above.
    List(clusterMusic)->SetSelection(0);
    List(clusterMusic)->SetSelection(1);
    // Setting a selection from code sends no list event, so the playback has to be brought in line
    // with the list by hand.
    window->UpdateClusterPlayback(clusterMusic);
    ASSERT_EQ(Playing(clusterMusic), "Hum,Tone");
    ASSERT_TRUE(reports.empty());
    // Cut to nothing while it plays, as a file on a drive that went away reads.
    std::filesystem::resize_file((home.DataHome() + wxS("/Hushwell/Hushwell_Content/Music/Tone.wav")).utf8_string(), 0);
    // The offline output moves on only when it is pulled. Each round renders 0.4 s and then lets
    // the window handle events, so eight rounds cover 3.2 s, more than the two seconds the file
    // held.
    for (int i = 0; i < 8 && Selected(clusterMusic) != "Hum"; ++i) {
        Level();
        PumpFor(50);
    }
    EXPECT_EQ(Selected(clusterMusic), "Hum");
    EXPECT_EQ(Playing(clusterMusic), "Hum") << "the other track plays on";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Tone.wav\" has stopped"), std::string::npos) << reports[0];
    // One more stretch of mix and events gives a repeated report the chance to appear before the
    // count is checked again.
    Level();
    PumpFor(100);
    EXPECT_EQ(reports.size(), 1u) << "told once";
    EXPECT_GT(Level(), 0.01);
}

namespace {

// ---- Nothing lost by mistake, and the selected sounds in view.

TEST_F(AdvancedWindowTest, AFileThatFailsToPlayLeavesThePresetAsItWas)
{
    // The mode change leaves the preset "Quiet" in the chooser, which is the untouched state that
    // the refused click must preserve.
    ClickControl(Ids::ID_MODE_BUTTON);
    auto* chooser = dynamic_cast<wxComboBox*>(Control(Ids::ID_PRESET_CHOOSER));
    ASSERT_EQ(chooser->GetValue(), "Quiet");
    ClickEntry(clusterSoundEffects, 0);  // Broken.wav: refused and deselected again
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(Selected(clusterSoundEffects), "");
    EXPECT_FALSE(window->IsCustomised()) << "the mix did not change";
    EXPECT_EQ(chooser->GetValue(), "Quiet");
    // The custom entry must not be in the list at all, not merely unselected.
    EXPECT_EQ(chooser->FindString("(Custom Preset)"), wxNOT_FOUND);
    EXPECT_FALSE(Control(Ids::ID_SAVE_PRESET_BUTTON)->IsEnabled());
}

TEST_F(AdvancedWindowTest, APresetEntryThatCannotPlayIsNamedWithItsPreset)
{
    auto* chooser = dynamic_cast<wxComboBox*>(Control(Ids::ID_PRESET_CHOOSER));
    // The preset passes from the unique_ptr to its client data object, and Append hands that
    // object to the combo box, which deletes it. Nothing here may free it again.
    auto preset = std::make_unique<CPreset>();
    preset->voices.volume = preset->music.volume = preset->soundEffects.volume = 10;
    // The entries are given by name without extension. The one that cannot play comes first, so
    // Rain playing shows that the failure did not end the selection early.
    preset->soundEffects.fileNames = {"Broken", "Rain"};
    chooser->Append("Evening Rain", new CPresetClientData(std::move(preset)));
    std::vector<std::string> told;
    // Replaces the fixture's reporter, so failures arrive in told and not in reports. The context
    // is read inside the callback because it is set only while the failure is being reported.
    window->GetAudioEngine().SetReporter([&](AudioReportKind, const std::string&, const std::string& text) {
        told.push_back(window->GetFailureContext().utf8_string() + "|" + text);
    });
    chooser->SetStringSelection("Evening Rain");
    // Choosing an entry from code sends no event, so the one a user's choice would send is built
    // and processed here. ProcessEvent returns after the handlers have run, so no waiting is
    // needed.
    wxCommandEvent chosen(wxEVT_COMBOBOX, Ids::ID_PRESET_CHOOSER);
    window->GetEventHandler()->ProcessEvent(chosen);
    ASSERT_EQ(told.size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(told[0].rfind("The sound \"Broken\" of the preset \"Evening Rain\" cannot play.|", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("Broken.wav"), std::string::npos) << "and the engine's own words name the file";
    EXPECT_EQ(Playing(clusterSoundEffects), "Rain") << "the rest of the preset plays";
    EXPECT_TRUE(window->GetFailureContext().empty()) << "the words go with the failure only";
}

TEST_F(AdvancedWindowTest, EachListScrollsToItsFirstSelectedEntry)
{
    // Enough effects that the list scrolls; the preset selects one near the top.
    CloseWindow();
    // The files and the changed preset are written while no window exists, so that the start-up of
    // the new one finds them.
    for (int i = 0; i < 40; ++i)
        WriteLevel((appFolder / wxString::Format("Hushwell_Content/Sound_Effects/Effect %02d.wav", i)).utf8_string(), 1,
                   8000, 800, 0.1f);
    WriteTextFile(AppPresets() + wxS("Quiet.hwp"), "<HushwellPreset isFactoryPreset=\"true\">"
                                                   "<Voices><volume>10</volume></Voices>"
                                                   "<Music><volume>10</volume></Music>"
                                                   "<SoundEffects><fileName>Effect 02</fileName><volume>10</volume>"
                                                   "</SoundEffects></HushwellPreset>");
    StartWindow();
    ClickControl(Ids::ID_MODE_BUTTON);
    wxListBox* effects = List(clusterSoundEffects);
    // The index is looked up, not assumed. Sorted, the list holds Broken, Effect 00 to Effect 39
    // and Rain, which puts Effect 02 at index 3.
    const int selected = effects->FindString("Effect 02", true);
    ASSERT_NE(selected, wxNOT_FOUND);
    ASSERT_TRUE(effects->IsSelected(selected));
    // An entry is in view from the top row up to one page further: with top 3 and ten rows a page,
    // indexes 3 to 12. A list that cannot name its top row counts as not showing it.
    const auto inView = [effects](int index) {
        const int top = effects->GetTopItem();
        return top != wxNOT_FOUND && index >= top && index < top + effects->GetCountPerPage();
    };
    EXPECT_TRUE(PumpUntil([&] { return inView(selected); })) << "top " << effects->GetTopItem();

    // Scrolled to the bottom by hand, then Easy and Advanced mode again: in view again.
    effects->EnsureVisible(static_cast<int>(effects->GetCount()) - 1);
    PumpFor(200);
    // The first click goes to Easy mode and the second comes back. The selection is unchanged, so
    // only the return itself can scroll the list.
    ClickControl(Ids::ID_MODE_BUTTON);
    ClickControl(Ids::ID_MODE_BUTTON);
    EXPECT_TRUE(PumpUntil([&] { return inView(selected); })) << "shown again on every entry to Advanced mode";
}

} // namespace
