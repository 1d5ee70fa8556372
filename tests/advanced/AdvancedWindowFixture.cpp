/*
 * Builds a small sound library and one preset on disk, starts the main window on it and gives the
 * tests ways to act on that window and measure it. SetUp writes the files before the window
 * starts, because start-up reads them. Simulated clicks are confirmed through two event counters
 * that StartWindow hooks up, while the list helpers read selections and tracks straight from the
 * entries. Level pulls sound from the offline engine, so playback advances only as far as a test
 * renders it. The window is held by a weak reference, which turns null on destruction and so tells
 * the closing code when to stop waiting.
 */
#include "AdvancedWindowFixture.h"

#include "ClusterListEntry.h"
#include "SoundFixtures.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/slider.h>

#include <cmath>
#include <unistd.h>

namespace {

const long mainWindowStyle =
    wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX | wxTAB_TRAVERSAL | wxDIALOG_NO_PARENT;

// Indexed by ClusterId, so the order must stay voices, music, sound effects, here and in the
// slider ids below.
const int listIds[clusterCount] = {CHushwellDlg::ID_VOICES_LIST, CHushwellDlg::ID_MUSIC_LIST,
                                   CHushwellDlg::ID_SOUND_EFFECTS_LIST};
const int sliderIds[clusterCount] = {CHushwellDlg::ID_VOICES_VOLUME, CHushwellDlg::ID_MUSIC_VOLUME,
                                     CHushwellDlg::ID_SOUND_EFFECTS_VOLUME};

// Creates the missing folders on the way, so callers can name files in a tree that does not exist
// yet.
void WriteConstant(const wxString& path, float level)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // Two seconds of one level: the mix's loudness tells which tracks play at which gain.
    WriteLevel(path.utf8_string(), 1, 48000, 96000, level);
}

} // namespace

void AdvancedWindowTest::SetUp()
{
    // The application folder: the built skin, and a content tree of its own.
    ASSERT_EQ(symlink((HushwellBinDir() + wxS("/Resources")).utf8_str(), (appFolder / wxS("Resources")).utf8_str()),
              0);
    // Constant levels add up in the mix, so a measured level can be predicted: Tone at 0.4 with
    // Hum at 0.1 gives 0.5 before the volumes. Crowd is written to both trees on purpose, to give
    // two entries of one name.
    WriteConstant(appFolder / wxS("Hushwell_Content/Voices/Crowd.wav"), 0.2f);
    WriteConstant(appFolder / wxS("Hushwell_Content/Voices/Office.wav"), 0.2f);
    WriteConstant(appFolder / wxS("Hushwell_Content/Sound_Effects/Rain.wav"), 0.2f);
    WriteTextFile(appFolder / wxS("Hushwell_Content/Sound_Effects/Broken.wav"), "not a sound");
    const wxString user = home.DataHome() + wxS("/Hushwell/Hushwell_Content/");
    WriteConstant(user + wxS("Voices/Crowd.wav"), 0.2f);
    WriteConstant(user + wxS("Music/Tone.wav"), 0.4f);
    WriteConstant(user + wxS("Music/Hum.wav"), 0.1f);

    WritePresets();
    // A derived fixture or a test that needs other files first turns this off and calls
    // StartWindow itself.
    if (startInSetUp)
        StartWindow();
}

void AdvancedWindowTest::WritePresets()
{
    wxFileName::Mkdir(AppPresets(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    WriteTextFile(AppPresets() + wxS("Quiet.hwp"), "<HushwellPreset isFactoryPreset=\"true\">"
                                                  "<Voices><volume>10</volume></Voices>"
                                                  "<Music><volume>10</volume></Music>"
                                                  "<SoundEffects><volume>10</volume></SoundEffects>"
                                                  "</HushwellPreset>");
}

void AdvancedWindowTest::StartWindow()
{
    window = new CHushwellDlg(PreferenceFiles::Default(), AudioOutput::Offline);
    // Set before Create, so that failures during start-up are captured as well.
    window->GetAudioEngine().SetReporter(
        [this](AudioReportKind, const std::string&, const std::string& text) { reports.push_back(text); });
    window->Create(nullptr, CHushwellDlg::ID_CHUSHWELLDLG, wxS("Hushwell"), wxDefaultPosition, wxSize(400, 300),
                   mainWindowStyle);
    // Counted on the way through, so that input can be waited for rather than slept on.
    window->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
        // Skip passes the event on. Without it the window's own handlers would not run, and a
        // click would be counted but have no effect.
        ++listEvents;
        event.Skip();
    });
    window->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        ++buttonEvents;
        event.Skip();
    });
    window->Show(true);
    window->Raise();
    // Being on screen is required, but becoming active is only waited for, up to two seconds, and
    // its result is ignored.
    ASSERT_TRUE(PumpUntil([this] { return window->IsShownOnScreen(); }));
    PumpUntil([this] { return window->IsActive(); }, 2000);
    PumpFor(150);
}

void AdvancedWindowTest::CloseWindow()
{
    window->Close(true);
    // Destruction of a top-level window is deferred to the event loop, so events must run until
    // the weak reference is null.
    PumpUntil([this] { return !window; }, 3000);
}

void AdvancedWindowTest::TearDown()
{
    // A test may have closed the window itself, in which case there is nothing left to destroy and
    // the wait below ends at once.
    if (window)
        window->Destroy();
    PumpUntil([this] { return !window; }, 2000);
}

wxListBox* AdvancedWindowTest::List(ClusterId cluster) const
{
    return dynamic_cast<wxListBox*>(window->FindWindow(listIds[cluster]));
}

wxSlider* AdvancedWindowTest::Slider(ClusterId cluster) const
{
    return dynamic_cast<wxSlider*>(window->FindWindow(sliderIds[cluster]));
}

std::string AdvancedWindowTest::Selected(ClusterId cluster) const
{
    std::string names;
    wxListBox* list = List(cluster);
    for (unsigned i = 0; i < list->GetCount(); ++i)
        if (list->IsSelected(static_cast<int>(i)))
            names += (names.empty() ? "" : ",") + list->GetString(i).utf8_string();
    return names;
}

// Goes by the track an entry holds, not by its selection, so comparing it with Selected shows
// whether list and engine agree.
std::string AdvancedWindowTest::Playing(ClusterId cluster) const
{
    std::string names;
    wxListBox* list = List(cluster);
    for (unsigned i = 0; i < list->GetCount(); ++i) {
        const auto* entry = static_cast<ClusterListEntry*>(list->GetClientObject(i));
        if (entry && entry->track)
            names += (names.empty() ? "" : ",") + list->GetString(i).utf8_string();
    }
    return names;
}

std::string AdvancedWindowTest::PlayingEverywhere() const
{
    return Playing(clusterVoices) + "|" + Playing(clusterMusic) + "|" + Playing(clusterSoundEffects);
}

void AdvancedWindowTest::ClickEntry(ClusterId cluster, int index)
{
    wxListBox* list = List(cluster);
    const wxSize size = list->GetClientSize();
    // Scans down the middle of the list for the first pixel that belongs to the entry, which is
    // the top of its row when the row is fully visible. The click lands four pixels lower, clear
    // of the border with the row above. An entry scrolled out of view is never hit and ends in the
    // failure below.
    for (int y = 0; y < size.y; ++y) {
        if (list->HitTest(wxPoint(size.x / 2, y)) == index) {
            // The counter is noted before the click, so that only an event after it ends the wait.
            const int before = listEvents;
            sim.MouseMove(list->ClientToScreen(wxPoint(size.x / 2, y + 4)));
            PumpFor(30);
            sim.MouseClick();
            EXPECT_TRUE(PumpUntil([&] { return listEvents > before; })) << "the click reached no entry";
            PumpFor(30);
            return;
        }
    }
    ADD_FAILURE() << "entry " << index << " is not on screen";
}

// Meant for buttons only: it waits for a button event, so a click on any other kind of control
// would be reported as a failure.
void AdvancedWindowTest::ClickControl(int id)
{
    wxWindow* control = Control(id);
    const wxRect rect = control->GetScreenRect();
    const int before = buttonEvents;
    sim.MouseMove(rect.GetLeft() + rect.width / 2, rect.GetTop() + rect.height / 2);
    PumpFor(30);
    sim.MouseClick();
    EXPECT_TRUE(PumpUntil([&] { return buttonEvents > before; })) << "the click reached no button";
    PumpFor(50);
}

void AdvancedWindowTest::FocusControl(int id)
{
    window->Raise();
    Control(id)->SetFocus();
    PumpUntil([this, id] { return window->IsActive() && Control(id)->HasFocus(); }, 2000);
}

void AdvancedWindowTest::Keys(int keyCode, int count, int modifiers)
{
    // Events run after each key, so the control handles one press before the next arrives and a
    // count of five gives five steps.
    for (int i = 0; i < count; ++i) {
        sim.Char(keyCode, modifiers);
        PumpFor(40);
    }
    PumpFor(80);
}

double AdvancedWindowTest::Level()
{
    // 0.4 s, measured over its last 50 ms: a pause or resume (0.3 s fades) has settled.
    CAudioEngine& engine = window->GetAudioEngine();
    // At 48000 Hz this is 19200 frames, or 38400 samples in two channels. The last eighth, 4800
    // samples, is the 50 ms that is measured. Each call also moves the playback on by 0.4 s.
    const long frames = engine.MixRate() * 2 / 5;
    std::vector<float> mix(static_cast<std::size_t>(frames) * 2);
    EXPECT_TRUE(engine.Render(mix.data(), frames));
    const std::size_t tail = mix.size() - mix.size() / 8;
    double sum = 0.0;
    for (std::size_t i = tail; i < mix.size(); ++i)
        sum += std::abs(mix[i]);
    return sum / static_cast<double>(mix.size() - tail);
}
