// How the main window looks on screen in whatever desktop theme and scale the test runs
// under (CTest runs this binary under the default theme, under Adwaita:dark and with
// GDK_SCALE=2): every caption and list stays readable on the skin (contrast measured on
// a screenshot), the skin is drawn from the images made for the screen's density, and
// the window is centred. HUSHWELL_SCREENSHOT_DIR, when set, receives the screenshots.

#include "GuiTestSupport.h"
#include "HushwellDlg.h"
#include "SkinBitmap.h"
#include "SkinColours.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cmath>
#include <map>
#include <vector>

#include <wx/bmpbuttn.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

namespace {

const long kMainWindowStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMINIMIZE_BOX
                              | wxTAB_TRAVERSAL | wxDIALOG_NO_PARENT;

// A screenshot of a window's client area at the screen's own resolution, and how many
// screen pixels one window unit covers.
struct Shot {
    wxImage image;
    double scale = 1.0;
};

Shot CaptureClient(wxWindow* window)
{
    window->Refresh();
    window->Update();
    PumpFor(300);
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    const wxSize size = window->GetClientSize();
    Shot shot;
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), origin.x, origin.y, size.x,
                                                   size.y);
    if (!pixbuf)
        return shot;
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    shot.scale = static_cast<double>(width) / size.x;
    shot.image.Create(width, height);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const guchar* p = pixels + y * stride + x * channels;
            shot.image.SetRGB(x, y, p[0], p[1], p[2]);
        }
    g_object_unref(pixbuf);
    return shot;
}

double Luminance(const wxColour& c)
{
    const auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.Red()) + 0.7152 * linear(c.Green()) + 0.0722 * linear(c.Blue());
}

double Contrast(const wxColour& a, const wxColour& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a text area shows: its most frequent colour (the background) and the pixel that
// stands out most from it (the text at full strength).
struct Reading {
    wxColour background;
    wxColour text;
    double contrast = 1.0;
};

Reading Read(const Shot& shot, wxRect area)
{
    area = wxRect(static_cast<int>(area.x * shot.scale), static_cast<int>(area.y * shot.scale),
                  static_cast<int>(area.width * shot.scale), static_cast<int>(area.height * shot.scale));
    area.Intersect(wxRect(0, 0, shot.image.GetWidth(), shot.image.GetHeight()));
    std::map<unsigned long, int> counts;
    for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
        for (int x = area.GetLeft(); x <= area.GetRight(); ++x)
            ++counts[wxColour(shot.image.GetRed(x, y), shot.image.GetGreen(x, y), shot.image.GetBlue(x, y)).GetRGB()];
    Reading reading;
    int most = 0;
    for (const auto& [rgb, count] : counts)
        if (count > most) {
            most = count;
            reading.background.SetRGB(rgb);
        }
    for (const auto& [rgb, count] : counts) {
        wxColour colour;
        colour.SetRGB(rgb);
        const double contrast = Contrast(colour, reading.background);
        if (contrast > reading.contrast) {
            reading.contrast = contrast;
            reading.text = colour;
        }
    }
    return reading;
}

void CollectCaptions(wxWindow* window, std::vector<wxStaticText*>& captions)
{
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = wxDynamicCast(child, wxStaticText); text && !text->GetLabelText().empty())
            captions.push_back(text);
        CollectCaptions(child, captions);
    }
}

wxString ThemeName()
{
    wxString theme;
    return wxGetEnv(wxS("GTK_THEME"), &theme) && !theme.empty() ? theme : wxString(wxS("default"));
}

void SaveShot(const Shot& shot, const wxString& mode)
{
    wxString folder, scale;
    if (!wxGetEnv(wxS("HUSHWELL_SCREENSHOT_DIR"), &folder) || folder.empty())
        return;
    if (!wxGetEnv(wxS("GDK_SCALE"), &scale) || scale.empty())
        scale = wxS("1");
    wxString name = mode + wxS("-") + ThemeName() + wxS("-x") + scale + wxS(".png");
    name.Replace(wxS(":"), wxS("-"));
    shot.image.SaveFile(folder + wxS("/") + name, wxBITMAP_TYPE_PNG);
}

class AppearanceTest : public testing::Test {
protected:
    void SetUp() override
    {
        // No tooltip may cover what is measured: the pointer waits in a corner.
        wxUIActionSimulator().MouseMove(1, 1);
        window = new CHushwellDlg(PreferenceFiles::Default());
        window->Create(nullptr, CHushwellDlg::ID_CHUSHWELLDLG, wxS("Hushwell"), wxDefaultPosition,
                       wxSize(400, 300), kMainWindowStyle);
        window->Show(true);
        ASSERT_TRUE(PumpUntil([this] { return window->IsShownOnScreen(); }));
        window->Raise();
        PumpFor(300);
    }
    void TearDown() override
    {
        if (window)
            window->Destroy();
        PumpUntil([this] { return !window; }, 2000);
    }

    void ToggleMode()
    {
        wxCommandEvent click(wxEVT_BUTTON, CHushwellDlg::ID_MODE_BUTTON);
        window->FindWindow(CHushwellDlg::ID_MODE_BUTTON)->GetEventHandler()->ProcessEvent(click);
        // The taller layout grows down from where the Easy one was; at scale 2 that runs
        // off the screen, where a screenshot sees nothing.
        window->Centre(wxBOTH);
        window->Raise();
        PumpFor(400);
    }

    wxRect ClientRect(wxWindow* control) const
    {
        const wxRect screen = control->GetScreenRect();
        return wxRect(window->ScreenToClient(screen.GetPosition()), screen.GetSize());
    }

    // Every shown caption reads at 4.5:1 or better against what is behind it.
    void ExpectReadableCaptions(const Shot& shot, size_t expected)
    {
        std::vector<wxStaticText*> captions;
        CollectCaptions(window, captions);
        size_t measured = 0;
        for (wxStaticText* caption : captions) {
            if (!caption->IsShownOnScreen())
                continue;
            ++measured;
            const Reading reading = Read(shot, ClientRect(caption));
            EXPECT_GE(reading.contrast, 4.5)
                << '"' << caption->GetLabel() << "\" under " << ThemeName() << ": text "
                << reading.text.GetAsString(wxC2S_HTML_SYNTAX) << " on "
                << reading.background.GetAsString(wxC2S_HTML_SYNTAX);
        }
        EXPECT_EQ(measured, expected) << "captions on screen";
    }

    TempHome home;
    ScopedWorkingDir inBinDir{HushwellBinDir()};
    wxWeakRef<CHushwellDlg> window;
};

TEST_F(AppearanceTest, EasyModeCaptionsAndChooserReadOnTheSkin)
{
    const Shot shot = CaptureClient(window);
    ASSERT_TRUE(shot.image.IsOk());
    SaveShot(shot, wxS("easy"));
    // "Presets:", the play/pause label and "Master Volume".
    ExpectReadableCaptions(shot, 3);

    // The chooser is a field of the skin's paper, not a block of the theme's colour.
    const Reading chooser = Read(shot, ClientRect(window->FindWindow(CHushwellDlg::ID_PRESET_CHOOSER)));
    EXPECT_LT(Contrast(chooser.background, Skin().paper), 1.5)
        << "chooser shows " << chooser.background.GetAsString(wxC2S_HTML_SYNTAX) << " under " << ThemeName();
}

TEST_F(AppearanceTest, AdvancedModeCaptionsAndListsReadOnTheSkin)
{
    ToggleMode();
    ASSERT_FALSE(window->IsEasyMode());
    const Shot shot = CaptureClient(window);
    ASSERT_TRUE(shot.image.IsOk());
    SaveShot(shot, wxS("advanced"));
    // The top band's three, and per cluster its caption and "Volume".
    ExpectReadableCaptions(shot, 9);

    const int lists[] = {CHushwellDlg::ID_VOICES_LIST, CHushwellDlg::ID_MUSIC_LIST,
                         CHushwellDlg::ID_SOUND_EFFECTS_LIST};
    for (int id : lists) {
        auto* list = wxDynamicCast(window->FindWindow(id), wxListBox);
        ASSERT_NE(list, nullptr);
        const Reading reading = Read(shot, ClientRect(list));
        EXPECT_LT(Contrast(reading.background, Skin().paper), 1.5)
            << "list " << id << " is a block of the theme's colour under " << ThemeName();
        if (list->GetCount() > 0) {
            EXPECT_GE(reading.contrast, 4.5) << "entries of list " << id << " under " << ThemeName();
        }
    }
}

// How far a screenshot area differs from an image: the share of pixels off by more than
// `tolerance` in some channel, at the best of a few small offsets (a button may place its
// image a pixel or two inside its area).
double Mismatch(const Shot& shot, const wxPoint& origin, const wxImage& expected, int rows, int tolerance = 12)
{
    double best = 1.0;
    rows = std::min(rows, expected.GetHeight());
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            int off = 0, total = 0;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < expected.GetWidth(); ++x) {
                    const int sx = origin.x + x + dx, sy = origin.y + y + dy;
                    if (sx < 0 || sy < 0 || sx >= shot.image.GetWidth() || sy >= shot.image.GetHeight())
                        continue;
                    ++total;
                    if (std::abs(shot.image.GetRed(sx, sy) - expected.GetRed(x, y)) > tolerance
                        || std::abs(shot.image.GetGreen(sx, sy) - expected.GetGreen(x, y)) > tolerance
                        || std::abs(shot.image.GetBlue(sx, sy) - expected.GetBlue(x, y)) > tolerance)
                        ++off;
                }
            if (total > 0)
                best = std::min(best, static_cast<double>(off) / total);
        }
    return best;
}

int ExpectedScale()
{
    wxString scale;
    long value = 1;
    if (wxGetEnv(wxS("GDK_SCALE"), &scale))
        scale.ToLong(&value);
    return static_cast<int>(value);
}

} // namespace

TEST_F(AppearanceTest, SkinIsDrawnFromTheImagesForTheScreensDensity)
{
    const int scale = ExpectedScale();
    ASSERT_EQ(window->GetDPIScaleFactor(), scale) << "the test display does not run at GDK_SCALE";
    ToggleMode();
    const Shot shot = CaptureClient(window);
    ASSERT_TRUE(shot.image.IsOk());
    ASSERT_NEAR(shot.scale, scale, 0.01);

    // The file for this density: at 2x the companion, which must exist and be sharp,
    // not the 1x image enlarged.
    const auto expectedImage = [scale](const wxString& name) {
        const wxString path = ChosenSkinFile(wxS("./Resources/") + name);
        return LoadSkinBitmap(scale == 2 ? SkinFileAt2x(path) : path).ConvertToImage();
    };
    const auto origin = [&](wxWindow* control) {
        const wxPoint at = window->ScreenToClient(control->GetScreenPosition());
        return wxPoint(static_cast<int>(at.x * shot.scale), static_cast<int>(at.y * shot.scale));
    };
    struct Item {
        int id;
        const char* image;
        bool centred;  // a button centres its image in its area; a panel paints it at its corner
        int rows;      // how many rows of the image show uncovered (a panel carries controls)
    };
    const Item items[] = {
        {CHushwellDlg::ID_LOGO_BUTTON, "HushwellLogo.bmp", true, 10000},
        {CHushwellDlg::ID_PLAY_PAUSE_BUTTON, "pause.bmp", true, 10000},
        {CHushwellDlg::ID_HELP_BUTTON, "help.bmp", true, 10000},
        {CHushwellDlg::ID_CLEAR_ALL_BUTTON, "clear_all.bmp", true, 10000},
        {CHushwellDlg::ID_VOICES_PANEL, "gray_panel.bmp", false, 8 * scale},
        {CHushwellDlg::ID_MASTER_VOLUME_PANEL, "master_volume.bmp", false, 3 * scale},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.image);
        const wxImage expected = expectedImage(wxString::FromUTF8(item.image));
        ASSERT_TRUE(expected.IsOk()) << "no image for density " << scale;
        wxWindow* control = window->FindWindow(item.id);
        ASSERT_NE(control, nullptr);
        wxPoint at = origin(control);
        if (item.centred)
            at += (control->GetSize() * scale - expected.GetSize()) / 2;
        EXPECT_LT(Mismatch(shot, at, expected, item.rows), 0.02)
            << "what the screen shows is not the " << scale << "x image";
    }
}

TEST_F(AppearanceTest, WindowWearsTheSkinTheDesktopPrefers)
{
    // Under a dark theme the dark skin, else the light one: the window's paper is what
    // a screenshot shows most of, and the skin images come from the matching folder.
    const bool dark = ThemeName().Lower().Contains(wxS(":dark"));
    EXPECT_EQ(DesktopPrefersDark(), dark) << ThemeName();
    const Shot shot = CaptureClient(window);
    ASSERT_TRUE(shot.image.IsOk());
    const Reading whole = Read(shot, wxRect(wxPoint(0, 0), window->GetClientSize()));
    const double luminance = (Contrast(whole.background, *wxBLACK) - 1.0) / 20.0;  // 0 black .. 1 white
    if (dark) {
        EXPECT_LT(luminance, 0.1) << "paper " << whole.background.GetAsString(wxC2S_HTML_SYNTAX);
        EXPECT_TRUE(ChosenSkinFile(wxS("./Resources/play.bmp")).Contains(wxS("/dark/")));
    } else {
        EXPECT_GT(luminance, 0.8) << "paper " << whole.background.GetAsString(wxC2S_HTML_SYNTAX);
        EXPECT_EQ(ChosenSkinFile(wxS("./Resources/play.bmp")), wxS("./Resources/play.bmp"));
    }
}

TEST_F(AppearanceTest, WindowStartsCentred)
{
    const wxRect area = wxDisplay(window.get()).GetClientArea();
    const wxPoint wanted(area.x + area.width / 2, area.y + area.height / 2);
    const auto centre = [this] {
        const wxRect rect = window->GetScreenRect();
        return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
    };
    // The window manager may take a moment to carry out the move on a busy machine.
    PumpUntil([&] {
        const wxPoint at = centre();
        return std::abs(at.x - wanted.x) <= 16 && std::abs(at.y - wanted.y) <= 24;
    });
    const wxRect rect = window->GetScreenRect();
    EXPECT_NEAR(centre().x, wanted.x, 16) << "window " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    EXPECT_NEAR(centre().y, wanted.y, 24) << "window " << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}

TEST_F(AppearanceTest, SlidersGetTheRoomTheyNeedAndShowTheirFilledTrack)
{
    ToggleMode();
    const Shot shot = CaptureClient(window);
    ASSERT_TRUE(shot.image.IsOk());
    const wxColour accent = Skin().accent;
    const int sliders[] = {CHushwellDlg::ID_MASTER_VOLUME_SLIDER, CHushwellDlg::ID_VOICES_VOLUME,
                           CHushwellDlg::ID_MUSIC_VOLUME, CHushwellDlg::ID_SOUND_EFFECTS_VOLUME};
    for (int id : sliders) {
        SCOPED_TRACE(id);
        auto* slider = wxDynamicCast(window->FindWindow(id), wxSlider);
        ASSERT_NE(slider, nullptr);
        ASSERT_GT(slider->GetValue(), slider->GetMin()) << "nothing to fill";
        // Squeezed below its height, GTK shrinks the track to a hairline (and warns).
        EXPECT_GE(slider->GetSize().y, slider->GetBestSize().y);

        // The filled part of the track shows in the skin's accent.
        wxRect area = ClientRect(slider);
        area = wxRect(static_cast<int>(area.x * shot.scale), static_cast<int>(area.y * shot.scale),
                      static_cast<int>(area.width * shot.scale), static_cast<int>(area.height * shot.scale));
        int filled = 0;
        for (int y = area.GetTop(); y <= area.GetBottom(); ++y)
            for (int x = area.GetLeft(); x <= area.GetRight(); ++x)
                if (x < shot.image.GetWidth() && y < shot.image.GetHeight()
                    && std::abs(shot.image.GetRed(x, y) - accent.Red()) <= 24
                    && std::abs(shot.image.GetGreen(x, y) - accent.Green()) <= 24
                    && std::abs(shot.image.GetBlue(x, y) - accent.Blue()) <= 24)
                    ++filled;
        // At least a track two pixels thick along a tenth of the slider.
        EXPECT_GE(filled, area.width / 10 * 2) << "no filled track";
    }
}
