// The keyboard focus shows on every control a person reaches with Tab, in both modes,
// in whatever theme the test runs under (CTest runs it under the default theme and
// Adwaita:dark). Focus is moved with real Tab presses, so GTK shows its focus rings as
// it does for a keyboard user, and the screen is read by another X client, as a person
// would see it. A control's area with the focus is compared with the same area after
// the focus moved on: the indicator is the pixels that changed by 3:1 or more (a
// non-text contrast), of which enough must also stand 3:1 apart from what lies next to
// them. HUSHWELL_FOCUS_SHOT_DIR, when set, receives each control's pair of pictures.

#include "AdvancedWindowFixture.h"

#include <gtk/gtk.h>

#include <wx/bmpbuttn.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

double Luminance(unsigned char r, unsigned char g, unsigned char b)
{
    const auto linear = [](unsigned char v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// WCAG contrast ratio between two pixels of images a and b.
double Contrast(const wxImage& a, int ax, int ay, const wxImage& b, int bx, int by)
{
    const double la = Luminance(a.GetRed(ax, ay), a.GetGreen(ax, ay), a.GetBlue(ax, ay));
    const double lb = Luminance(b.GetRed(bx, by), b.GetGreen(bx, by), b.GetBlue(bx, by));
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What the focus did to a control's area.
struct Indicator {
    int changed = 0;   // pixels whose colour changed by 3:1 or more
    int visible = 0;   // of those, the ones 3:1 apart from an unchanged pixel next to them
    double strongest = 1.0;
};

Indicator Measure(const wxImage& focused, const wxImage& unfocused)
{
    const int w = focused.GetWidth(), h = focused.GetHeight();
    std::vector<char> changed(static_cast<size_t>(w) * h, 0);
    Indicator result;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double c = Contrast(focused, x, y, unfocused, x, y);
            result.strongest = std::max(result.strongest, c);
            if (c >= 3.0) {
                changed[static_cast<size_t>(y) * w + x] = 1;
                ++result.changed;
            }
        }
    // "Next to": within two pixels, so that a ring's anti-aliased edge does not hide it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!changed[static_cast<size_t>(y) * w + x])
                continue;
            bool stands = false;
            for (int dy = -2; dy <= 2 && !stands; ++dy)
                for (int dx = -2; dx <= 2 && !stands; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || changed[static_cast<size_t>(ny) * w + nx])
                        continue;
                    stands = Contrast(focused, x, y, focused, nx, ny) >= 3.0;
                }
            if (stands)
                ++result.visible;
        }
    return result;
}

struct Reachable {
    int id;
    const char* name;
};

// Every control Tab reaches, by mode. The chooser counts once however many tab stops
// GTK gives it (its field and its drop-down button).
const Reachable easyControls[] = {
    {CHushwellDlg::ID_PRESET_CHOOSER, "preset chooser"},
    {CHushwellDlg::ID_PLAY_PAUSE_BUTTON, "play/pause"},
    {CHushwellDlg::ID_MASTER_VOLUME_SLIDER, "master volume"},
    {CHushwellDlg::ID_MODE_BUTTON, "mode (expand)"},
    {CHushwellDlg::ID_HELP_BUTTON, "help"},
    {CHushwellDlg::ID_CLOSE_BUTTON, "close"},
    {CHushwellDlg::ID_LOGO_BUTTON, "logo (about)"},
};
const Reachable advancedControls[] = {
    {CHushwellDlg::ID_PRESET_CHOOSER, "preset chooser"},
    {CHushwellDlg::ID_PLAY_PAUSE_BUTTON, "play/pause"},
    {CHushwellDlg::ID_MASTER_VOLUME_SLIDER, "master volume"},
    {CHushwellDlg::ID_MODE_BUTTON, "mode (collapse)"},
    {CHushwellDlg::ID_HELP_BUTTON, "help"},
    {CHushwellDlg::ID_CLOSE_BUTTON, "close"},
    {CHushwellDlg::ID_VOICES_LIST, "Voices list"},
    {CHushwellDlg::ID_VOICES_VOLUME, "Voices volume"},
    {CHushwellDlg::ID_MUSIC_LIST, "Music list"},
    {CHushwellDlg::ID_MUSIC_VOLUME, "Music volume"},
    {CHushwellDlg::ID_SOUND_EFFECTS_LIST, "Sound Effects list"},
    {CHushwellDlg::ID_SOUND_EFFECTS_VOLUME, "Sound Effects volume"},
    {CHushwellDlg::ID_CLEAR_ALL_BUTTON, "Clear All"},
    {CHushwellDlg::ID_DELETE_PRESET_BUTTON, "Delete Preset"},
    {CHushwellDlg::ID_SAVE_PRESET_BUTTON, "Save Preset"},
    {CHushwellDlg::ID_LOGO_BUTTON, "logo (about)"},
};

class FocusVisibleTest : public AdvancedWindowTest {
protected:
    // The window's area of the screen as another X client reads it.
    wxImage GrabWindow()
    {
        const char* grabber = std::getenv("HUSHWELL_GRAB_SCREEN");
        if (!grabber)
            return wxImage();
        const double scale = window->GetDPIScaleFactor();
        const wxRect rect = window->GetScreenRect();
        const wxString out = shots / wxS("screen.ppm");
        // A failed grab shows as an image that is not OK; wx must not pop a log box.
        wxLogNull quiet;
        if (wxFileExists(out))
            wxRemoveFile(out);
        const wxString command = wxString::Format("/usr/bin/python3 '%s' %d %d %d %d '%s'", grabber,
                                                  static_cast<int>(rect.x * scale), static_cast<int>(rect.y * scale),
                                                  static_cast<int>(rect.width * scale),
                                                  static_cast<int>(rect.height * scale), out);
        if (std::system(command.utf8_str()) != 0)
            return wxImage();
        return wxImage(out, wxBITMAP_TYPE_PNM);
    }

    // The control's area within a window grab, with a small margin for rings drawn at
    // its edge.
    wxRect Area(wxWindow* control, const wxImage& grab, int margin = 3) const
    {
        const double scale = window->GetDPIScaleFactor();
        const wxRect outer = window->GetScreenRect();
        wxRect rect = control->GetScreenRect();
        rect.Offset(-outer.x, -outer.y);
        rect.Inflate(margin);
        rect = wxRect(static_cast<int>(rect.x * scale), static_cast<int>(rect.y * scale),
                      static_cast<int>(rect.width * scale), static_cast<int>(rect.height * scale));
        return rect.Intersect(wxRect(grab.GetSize()));
    }

    // Which listed control holds the focus. A GTK widget inside a control (the
    // chooser's drop-down button) has no wx window of its own; it counts as its control.
    int FocusedId(const std::vector<Reachable>& table) const
    {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window->GetHandle()));
        if (!focus)
            return -1;  // nothing
        for (const Reachable& control : table) {
            wxWindow* child = window->FindWindow(control.id);
            auto* handle = child ? static_cast<GtkWidget*>(child->GetHandle()) : nullptr;
            if (handle && (focus == handle || gtk_widget_is_ancestor(focus, handle)))
                return control.id;
        }
        return 0;  // something not in the table
    }

    // Tabs round the window once; for every listed control, its area with the focus and
    // just after the focus left it must differ by a visible indicator.
    void ExpectFocusVisibleOnEachControl(const std::vector<Reachable>& table, const wxString& mode)
    {
        struct Stop {
            int id;
            wxImage grab;
        };
        // The pointer waits in a corner: no hover face or tooltip is mistaken for focus.
        sim.MouseMove(1, 1);
        FocusControl(table.front().id);
        // One key press, so that GTK shows focus as it does for a keyboard user.
        Keys(WXK_TAB);
        Keys(WXK_TAB, 1, wxMOD_SHIFT);
        std::vector<Stop> stops;
        for (int step = 0; step < 40; ++step) {
            PumpFor(250);
            stops.push_back({FocusedId(table), GrabWindow()});
            ASSERT_TRUE(stops.back().grab.IsOk()) << "no screen grab (HUSHWELL_GRAB_SCREEN)";
            if (step > 0 && stops.back().id == stops.front().id && stops[step - 1].id != stops.front().id)
                break;
            Keys(WXK_TAB);
        }

        std::set<int> reached;
        for (const Stop& stop : stops)
            reached.insert(stop.id);
        for (const Stop& stop : stops)
            if (stop.id <= 0)
                ADD_FAILURE() << (stop.id == 0 ? "Tab reaches a control not in the table" : "Tab leaves nothing focused")
                              << " in " << mode << " mode";
        for (const Reachable& control : table)
            if (!reached.count(control.id))
                ADD_FAILURE() << control.name << " is never reached by Tab in " << mode << " mode";

        // Every stop (the chooser has two) against the first later grab where the focus
        // is on another control. The last stop is the first one again.
        for (size_t at = 0; at + 1 < stops.size(); ++at) {
            const Reachable* control = nullptr;
            for (const Reachable& listed : table)
                if (listed.id == stops[at].id)
                    control = &listed;
            if (!control)
                continue;
            size_t away = at + 1;
            while (away < stops.size() && stops[away].id == control->id)
                ++away;
            ASSERT_LT(away, stops.size()) << "the focus never left " << control->name;
            const wxRect area = Area(window->FindWindow(control->id), stops[at].grab);
            const wxImage focused = stops[at].grab.GetSubImage(area);
            const wxImage unfocused = stops[away].grab.GetSubImage(area);
            const Indicator indicator = Measure(focused, unfocused);
            const wxString name = wxString::Format("%s (tab stop %zu)", control->name, at + 1);
            SaveShots(mode, name, focused, unfocused);

            // As many pixels as a one-pixel line round a square of the control's
            // shorter side.
            const wxRect bounds = Area(window->FindWindow(control->id), stops[at].grab, 0);
            const int needed = 4 * std::min(bounds.width, bounds.height);
            EXPECT_GE(indicator.visible, needed)
                << name << ", " << mode << " mode, " << Theme() << ": " << indicator.changed
                << " pixels changed by 3:1, " << indicator.visible << " of them 3:1 against their neighbours, "
                << needed << " needed; strongest change " << indicator.strongest << ":1";
        }
    }

    void SaveShots(const wxString& mode, const wxString& name, const wxImage& focused, const wxImage& unfocused)
    {
        wxString folder;
        if (!wxGetEnv(wxS("HUSHWELL_FOCUS_SHOT_DIR"), &folder) || folder.empty())
            return;
        wxString file = Theme() + wxS("-") + mode + wxS("-") + name;
        for (const char* odd : {":", " ", "/", "(", ")"})
            file.Replace(odd, wxS("_"));
        const wxString base = folder + wxS("/") + file;
        wxLogNull quiet;  // a folder that cannot take them loses the pictures, not the run
        focused.SaveFile(base + wxS("-focused.png"), wxBITMAP_TYPE_PNG);
        unfocused.SaveFile(base + wxS("-unfocused.png"), wxBITMAP_TYPE_PNG);
    }

    static wxString Theme()
    {
        wxString theme;
        return wxGetEnv(wxS("GTK_THEME"), &theme) && !theme.empty() ? theme : wxString(wxS("default"));
    }

    ScratchFolder shots;
};

} // namespace

TEST_F(FocusVisibleTest, EveryControlShowsTheFocusInEasyMode)
{
    ASSERT_TRUE(window->IsEasyMode());
    ExpectFocusVisibleOnEachControl({std::begin(easyControls), std::end(easyControls)}, wxS("easy"));
}

TEST_F(FocusVisibleTest, EveryControlShowsTheFocusInAdvancedMode)
{
    ClickControl(CHushwellDlg::ID_MODE_BUTTON);
    ASSERT_FALSE(window->IsEasyMode());
    // A list draws the focus round its caret entry: in Voices that entry is selected
    // (filled with the accent), in the others it is not.
    ClickEntry(clusterVoices, 0);
    ASSERT_EQ(Selected(clusterVoices), "Crowd");
    // The changed mix makes Save reachable; Delete is reachable only while a custom
    // preset is shown, so it is simply enabled here to be measured like the rest.
    ASSERT_TRUE(Control(CHushwellDlg::ID_SAVE_PRESET_BUTTON)->IsEnabled());
    Control(CHushwellDlg::ID_DELETE_PRESET_BUTTON)->Enable();
    PumpFor(300);
    ExpectFocusVisibleOnEachControl({std::begin(advancedControls), std::end(advancedControls)}, wxS("advanced"));
}
