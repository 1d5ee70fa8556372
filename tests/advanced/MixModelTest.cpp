// Applying presets to the window's mix: which entries a preset selects, what its
// volumes become, what keeps playing, and what counts as a factory preset. Presets are
// built here; reading them from files is not part of this.

#include "AdvancedWindowFixture.h"
#include "ClusterListEntry.h"
#include "Preset.h"

#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/slider.h>

#include <memory>

namespace {

// The volumes go into the preset as given, with no range check, so a test can hand ApplyPreset
// values such as 25 or -3. Effects default to none at volume 10, and isFactoryPreset is left at
// its default.
CPreset MakePreset(std::vector<wxString> voices, int voicesVolume, std::vector<wxString> music, int musicVolume,
                   std::vector<wxString> effects = {}, int effectsVolume = 10)
{
    CPreset preset;
    preset.voices = {std::move(voices), voicesVolume};
    preset.music = {std::move(music), musicVolume};
    preset.soundEffects = {std::move(effects), effectsVolume};
    return preset;
}

const CAudioTrack* TrackOf(wxListBox* list, unsigned index)
{
    // The cast is unchecked, so index must be a valid row whose client object is a
    // ClusterListEntry. The pointer returned does not own the track.
    return static_cast<ClusterListEntry*>(list->GetClientObject(index))->track.get();
}

} // namespace

TEST_F(AdvancedWindowTest, APresetSelectsEveryEntryOfItsNamesExactly)
{
    // "office" differs from Office only in case and "Nowhere" matches no entry, yet ApplyPreset
    // still returns true.
    const CPreset preset = MakePreset({"Crowd", "office", "Nowhere"}, 10, {"Tone"}, 10, {"Rain", "Broken"});
    ASSERT_TRUE(window->ApplyPreset(&preset));

    EXPECT_EQ(Selected(clusterVoices), "Crowd,Crowd") << "both trees' Crowd; names match with case";
    EXPECT_EQ(PlayingEverywhere(), "Crowd,Crowd|Tone|Rain") << "the unplayable Broken stays deselected";
    EXPECT_EQ(Selected(clusterSoundEffects), "Rain");
    EXPECT_FALSE(window->IsCustomised()) << "applying a preset never customises, even when a file fails";
    // Names that match nothing add no report; the single one goes with Broken, which was selected
    // but could not be played.
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(AdvancedWindowTest, PresetVolumesAreClampedByTheSlidersAndReachTheEngine)
{
    struct VolumeCase {
        int preset;
        int slider;
    };
    // Worked through: 25 is cut to 10, so the level is 0.4 * 0.5 * 1.0 = 0.2; -3 becomes 0 and is
    // silent; 4 stays 4 and gives 0.08.
    const VolumeCase cases[] = {{25, 10}, {-3, 0}, {4, 4}, {10, 10}};
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.preset);
        const CPreset preset = MakePreset({}, 10, {"Tone"}, c.preset);
        ASSERT_TRUE(window->ApplyPreset(&preset));
        EXPECT_EQ(Slider(clusterMusic)->GetValue(), c.slider);
        // Tone is 0.4, the master volume 5.
        EXPECT_NEAR(Level(), 0.4 * 0.5 * c.slider / 10.0, 0.01);
    }
}

TEST_F(AdvancedWindowTest, ApplyingKeepsPlayingWhatStaysAndStartsNewTracksPausedWhilePaused)
{
    const CPreset first = MakePreset({"Office"}, 10, {"Tone"}, 10);
    ASSERT_TRUE(window->ApplyPreset(&first));
    // Row 1 is Tone, after Hum. The address is kept only to be compared after the second preset.
    const CAudioTrack* tone = TrackOf(List(clusterMusic), 1);
    ASSERT_NE(tone, nullptr);

    ClickControl(CHushwellDlg::ID_PLAY_PAUSE_BUTTON);
    ASSERT_TRUE(window->IsPaused());
    // One preset covers three cases at once: Office is dropped, Hum is new and Tone stays.
    const CPreset second = MakePreset({}, 10, {"Hum", "Tone"}, 10);
    ASSERT_TRUE(window->ApplyPreset(&second));
    // Both tracks are listed although the window is paused, so this string cannot show silence;
    // the level check does.
    EXPECT_EQ(PlayingEverywhere(), "|Hum,Tone|");
    EXPECT_EQ(TrackOf(List(clusterMusic), 1), tone) << "a track that stays selected is not restarted";
    EXPECT_LT(Level(), 1e-4) << "new tracks start paused";

    // No preset: everything stops, the volumes stay as they are.
    Slider(clusterVoices)->SetValue(3);
    // The voices slider was moved to 3 because the preset had left it at 10; a reset to the
    // preset's value would show.
    ASSERT_TRUE(window->ApplyPreset(nullptr));
    EXPECT_EQ(PlayingEverywhere(), "||");
    EXPECT_EQ(Slider(clusterVoices)->GetValue(), 3);
    EXPECT_EQ(Slider(clusterMusic)->GetValue(), 10);

    EXPECT_FALSE(window->ApplyPresetCluster(second, 3)) << "no fourth cluster";
}

TEST_F(AdvancedWindowTest, WhatCountsAsAFactoryPresetSelection)
{
    auto* chooser = dynamic_cast<wxComboBox*>(Control(CHushwellDlg::ID_PRESET_CHOOSER));
    auto factory = std::make_unique<CPreset>();
    factory->isFactoryPreset = true;
    // The chooser owns the client data and deletes it with the entry.
    chooser->Append("Factory", new CPresetClientData(std::move(factory)));
    chooser->Append("Mine", new CPresetClientData(std::make_unique<CPreset>()));

    chooser->SetSelection(wxNOT_FOUND);
    EXPECT_TRUE(window->IsFactoryPresetSelected()) << "no selection";
    // Setting the selection from code sends no event, so just the chooser's state changes and no
    // preset is applied.
    chooser->SetStringSelection("Factory");
    EXPECT_TRUE(window->IsFactoryPresetSelected());
    chooser->SetStringSelection("Mine");
    EXPECT_FALSE(window->IsFactoryPresetSelected());

    // Customised: "(Custom Preset)" joins, is selected, and counts as no factory preset.
    window->SetCustomised(true);
    EXPECT_EQ(chooser->GetStringSelection(), "(Custom Preset)");
    EXPECT_FALSE(window->IsFactoryPresetSelected());
    // The repeated call must leave the chooser's count unchanged.
    window->SetCustomised(true);
    EXPECT_EQ(chooser->GetCount(), 4u) << "one custom entry at most, beside Quiet, Factory and Mine";
    window->SetCustomised(false);
    EXPECT_EQ(chooser->FindString("(Custom Preset)"), wxNOT_FOUND);
    EXPECT_EQ(chooser->GetCount(), 3u);
}
