// What makes every control findable and operable without the pictures: names a screen
// reader reads (following the state where the face changes), plain-words tooltips,
// tooltips that tell same-named entries apart, no caret in the read-only chooser, and
// lists that stay where the user scrolled them.

#include "AccessibleName.h"
#include "AdvancedWindowFixture.h"
#include "ClusterFileDropTarget.h"
#include "SoundFixtures.h"
#include "ToggleListBox.h"

#include <wx/combobox.h>
#include <wx/filename.h>
#include <wx/listbox.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <set>

namespace {

using Ids = CHushwellDlg;

void Click(wxWindow* window, int id)
{
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(window->FindWindow(id));
    window->FindWindow(id)->GetEventHandler()->ProcessEvent(click);
}

// Short sound files in a folder outside both content trees, as a user keeps them.
wxArrayString MakeSounds(const ScratchFolder& folder, const std::vector<wxString>& names)
{
    wxArrayString paths;
    for (const wxString& name : names) {
        const wxString path = folder / name;
        WriteLevel(path.utf8_string(), 1, 8000, 800, 0.1f);
        paths.push_back(path);
    }
    return paths;
}

} // namespace

TEST_F(AdvancedWindowTest, EveryControlHasANameAndATooltipAndTheNamesFollowTheState)
{
    const std::pair<int, const char*> named[] = {
        {Ids::ID_LOGO_BUTTON, "About Hushwell"},
        {Ids::ID_PRESET_CHOOSER, "Presets"},
        {Ids::ID_PLAY_PAUSE_BUTTON, "Pause"},
        {Ids::ID_MASTER_VOLUME_SLIDER, "Master Volume"},
        {Ids::ID_MODE_BUTTON, "Advanced Mode"},
        {Ids::ID_HELP_BUTTON, "Help"},
        {Ids::ID_CLOSE_BUTTON, "Close"},
        {Ids::ID_VOICES_LIST, "Voices"},
        {Ids::ID_VOICES_VOLUME, "Voices Volume"},
        {Ids::ID_MUSIC_LIST, "Music"},
        {Ids::ID_MUSIC_VOLUME, "Music Volume"},
        {Ids::ID_SOUND_EFFECTS_LIST, "Sound Effects"},
        {Ids::ID_SOUND_EFFECTS_VOLUME, "Sound Effects Volume"},
        {Ids::ID_CLEAR_ALL_BUTTON, "Clear All"},
        {Ids::ID_DELETE_PRESET_BUTTON, "Delete Custom Preset"},
        {Ids::ID_SAVE_PRESET_BUTTON, "Save Custom Preset"},
    };
    for (const auto& [id, name] : named) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetAccessibleName(Control(id)), name);
        EXPECT_FALSE(Control(id)->GetToolTipText().empty());
    }

    Click(window, Ids::ID_PLAY_PAUSE_BUTTON);
    EXPECT_EQ(GetAccessibleName(Control(Ids::ID_PLAY_PAUSE_BUTTON)), "Play");
    Click(window, Ids::ID_PLAY_PAUSE_BUTTON);
    EXPECT_EQ(GetAccessibleName(Control(Ids::ID_PLAY_PAUSE_BUTTON)), "Pause");
    Click(window, Ids::ID_MODE_BUTTON);
    EXPECT_EQ(GetAccessibleName(Control(Ids::ID_MODE_BUTTON)), "Easy Mode");
    Click(window, Ids::ID_MODE_BUTTON);
    EXPECT_EQ(GetAccessibleName(Control(Ids::ID_MODE_BUTTON)), "Advanced Mode");

    // The read-only chooser's entry draws no caret (a fully transparent one).
    auto* combo = static_cast<GtkWidget*>(Control(Ids::ID_PRESET_CHOOSER)->GetHandle());
    GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo));
    ASSERT_NE(entry, nullptr);
    GtkStyleContext* style = gtk_widget_get_style_context(entry);
    GdkRGBA* caret = nullptr;
    gtk_style_context_get(style, GTK_STATE_FLAG_FOCUSED, "caret-color", &caret, nullptr);
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->alpha, 0.0);
    gdk_rgba_free(caret);
}

TEST_F(AdvancedWindowTest, EntryTooltipsGiveTheFullNameAndWhereEachEntryComesFrom)
{
    ClickControl(Ids::ID_MODE_BUTTON);
    ScratchFolder elsewhere;
    const wxString longName = wxString('L', 150);
    auto* list = dynamic_cast<CToggleListBox*>(List(clusterVoices));
    ASSERT_NE(list, nullptr);
    auto* target = dynamic_cast<CClusterFileDropTarget*>(list->GetDropTarget());
    ASSERT_NE(target, nullptr);
    target->OnDropFiles(0, 0, MakeSounds(elsewhere, {wxS("Crowd.wav"), longName + wxS(".wav")}));

    std::set<wxString> crowds;
    wxString longTip;
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        wxRect row;
        // The middle of the entry's row, found by hit testing down the list.
        for (int y = 0; y < list->GetClientSize().y && row.IsEmpty(); ++y)
            if (list->HitTest(wxPoint(5, y)) == static_cast<int>(i))
                row = wxRect(5, y, 1, 1);
        if (row.IsEmpty()) {
            list->SetFirstItem(static_cast<int>(i));
            PumpFor(50);
            for (int y = 0; y < list->GetClientSize().y && row.IsEmpty(); ++y)
                if (list->HitTest(wxPoint(5, y)) == static_cast<int>(i))
                    row = wxRect(5, y, 1, 1);
        }
        ASSERT_FALSE(row.IsEmpty()) << "entry " << i << " never shows";
        const wxString tip = list->ToolTipAt(row.GetPosition() + wxPoint(0, 3));
        if (list->GetString(i).StartsWith(wxS("Crowd")))
            crowds.insert(tip);
        else if (list->GetString(i) == longName)
            longTip = tip;
    }
    const wxString cwd = wxGetCwd();
    const std::set<wxString> expected{
        wxS("Crowd\nFactory sound: ") + cwd + wxS("/Hushwell_Content/Voices/Crowd.wav"),
        wxS("Crowd\nYour sound: ") + home.DataHome() + wxS("/Hushwell/Hushwell_Content/Voices/Crowd.wav"),
        // A dropped file whose name the list has already gets a name of its own.
        wxS("Crowd (2)\nLinked from: ") + elsewhere / wxS("Crowd.wav"),
    };
    EXPECT_EQ(crowds, expected);
    EXPECT_EQ(longTip, longName + wxS("\nLinked from: ") + elsewhere / (longName + wxS(".wav")));

    // Away from the entries the list explains itself as before; over one, the pointer
    // brings up that entry's tooltip.
    EXPECT_EQ(list->ToolTipAt(wxPoint(5, list->GetClientSize().y - 2)),
              "Select zero, one, or multiple files for playback.");
    list->SetFirstItem(0);
    PumpFor(50);
    int y = 0;
    while (y < list->GetClientSize().y && list->HitTest(wxPoint(5, y)) != 0)
        ++y;
    sim.MouseMove(list->ClientToScreen(wxPoint(10, y + 4)));
    EXPECT_TRUE(PumpUntil([&] { return list->GetToolTipText().StartsWith(list->GetString(0) + wxS("\n")); }))
        << list->GetToolTipText();
}

TEST_F(AdvancedWindowTest, ClearAllLeavesEachListScrolledWhereItWas)
{
    ClickControl(Ids::ID_MODE_BUTTON);
    ScratchFolder elsewhere;
    std::vector<wxString> names;
    for (int i = 0; i < 30; ++i)
        names.push_back(wxString::Format("Sound %02d.wav", i));
    wxListBox* list = List(clusterMusic);
    dynamic_cast<CClusterFileDropTarget*>(list->GetDropTarget())->OnDropFiles(0, 0, MakeSounds(elsewhere, names));
    ASSERT_EQ(list->GetCount(), 32u);

    // Scrolled to the middle, with entries above, in and below the view selected.
    list->SetFirstItem(12);
    PumpFor(100);
    const int top = list->GetTopItem();
    ASSERT_GT(top, 5);
    ASSERT_EQ(Selected(clusterMusic).empty(), false);

    ClickControl(Ids::ID_CLEAR_ALL_BUTTON);
    PumpFor(100);
    EXPECT_EQ(Selected(clusterMusic), "");
    EXPECT_EQ(list->GetTopItem(), top);
}
