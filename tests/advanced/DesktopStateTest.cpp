// What the window shows outside itself: the tray menu and tooltip in both playing
// states and with the sleep timer, and the sleep timer's fade measured on the mix
// (its minutes shortened to a tenth of a second).

#include "AdvancedWindowFixture.h"
#include "Preset.h"
#include "TrayIcon.h"

#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/slider.h>

#include <cmath>
#include <memory>

namespace {

class DesktopStateTest : public AdvancedWindowTest {
protected:
    // Before the window is made: the sleep timer reads its minute length then.
    ScopedEnv shortMinutes{wxS("HUSHWELL_TEST_MINUTE_MS"), wxString("100")};

    void PlayTone()
    {
        CPreset preset;
        preset.music = {{wxS("Tone")}, 10};
        ASSERT_TRUE(window->ApplyPreset(&preset));
    }
    void ShowPresetName(const wxString& name)
    {
        auto* chooser = static_cast<wxComboBox*>(Control(CHushwellDlg::ID_PRESET_CHOOSER));
        chooser->SetSelection(chooser->Append(name));
    }
    CTrayIcon& Tray() { return *window->GetTrayIcon(); }
};

// "label|label|-|..." for a menu, "-" for a separator, "*" before the checked item.
std::string Labels(const wxMenu& menu)
{
    std::string text;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (!text.empty())
            text += "|";
        if (item->IsSeparator())
            text += "-";
        else
            text += (item->IsCheckable() && item->IsChecked() ? "*" : "") + item->GetItemLabel().utf8_string();
    }
    return text;
}

TEST_F(DesktopStateTest, TrayMenuOffersPlayPauseAndTheSleepTimerAboveShowAndExit)
{
    struct Case {
        bool paused;
        int sleepMinutes;
        const char* menu;
        const char* sleepMenu;
    };
    const Case cases[] = {
        {false, 0, "Pause|Sleep Timer|-|&Show Hushwell|&Preferences...|-|E&xit",
         "*Off|15 minutes|30 minutes|45 minutes|60 minutes|90 minutes"},
        {true, 30, "Play|Sleep Timer|-|&Show Hushwell|&Preferences...|-|E&xit",
         "Off|15 minutes|*30 minutes|45 minutes|60 minutes|90 minutes"},
        {false, 90, "Pause|Sleep Timer|-|&Show Hushwell|&Preferences...|-|E&xit",
         "Off|15 minutes|30 minutes|45 minutes|60 minutes|*90 minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        if (window->IsPaused() != c.paused) {
            wxCommandEvent item(wxEVT_MENU, CTrayIcon::ID_MENU_PLAY_PAUSE);
            Tray().ProcessEvent(item);
        }
        wxCommandEvent choice(wxEVT_MENU, CTrayIcon::ID_MENU_SLEEP_OFF
                                              + static_cast<int>(std::find(std::begin(CTrayIcon::sleepChoices),
                                                                           std::end(CTrayIcon::sleepChoices),
                                                                           c.sleepMinutes)
                                                                 - std::begin(CTrayIcon::sleepChoices)));
        Tray().ProcessEvent(choice);
        EXPECT_EQ(window->IsPaused(), c.paused);
        EXPECT_EQ(window->GetSleepTimerMinutes(), c.sleepMinutes);

        std::unique_ptr<wxMenu> menu(Tray().CreatePopupMenu());
        EXPECT_EQ(Labels(*menu), c.menu);
        const wxMenuItem* sleep = menu->FindItemByPosition(1);
        ASSERT_TRUE(sleep->IsSubMenu());
        EXPECT_EQ(Labels(*sleep->GetSubMenu()), c.sleepMenu);
    }
}

TEST_F(DesktopStateTest, TrayToolTipSaysWhatPlaysAndWhenItSleeps)
{
    ShowPresetName(wxString::FromUTF8("Rainy Café"));
    PumpFor(50);
    EXPECT_EQ(Tray().GetToolTip(), wxString::FromUTF8("Hushwell\nPlaying: Rainy Café"));

    wxCommandEvent toggle;
    window->OnPlayPause(toggle);
    PumpFor(50);
    EXPECT_EQ(Tray().GetToolTip(), wxString::FromUTF8("Hushwell\nPaused: Rainy Café"));

    ShowPresetName(wxS("Storm"));
    window->SetSleepTimer(45);  // shown at once: a minute here is gone before an idle pass
    EXPECT_EQ(Tray().GetToolTip(), "Hushwell\nPaused: Storm\nSleep timer: 45 minutes left");
    // The countdown shows in the tooltip as it runs (a minute is 0.1 s here).
    // The clock looks once a second, so with these short minutes it skips some.
    const wxString at45 = Tray().GetToolTip();
    ASSERT_TRUE(PumpUntil([&] { return Tray().GetToolTip() != at45; }, 5000));
    EXPECT_TRUE(Tray().GetToolTip().StartsWith(wxS("Hushwell\nPaused: Storm\nSleep timer: "))) << Tray().GetToolTip();

    window->SetSleepTimer(0);
    PumpFor(50);
    EXPECT_EQ(Tray().GetToolTip(), "Hushwell\nPaused: Storm");
}

TEST_F(DesktopStateTest, SleepTimerFadesTheMixOutWithoutAStepAndPausesAtTheSameVolume)
{
    PlayTone();
    CAudioEngine& engine = window->GetAudioEngine();
    const double full = Level();
    ASSERT_GT(full, 0.1);
    const int masterVolume = static_cast<wxSlider*>(Control(CHushwellDlg::ID_MASTER_VOLUME_SLIDER))->GetValue();

    window->SetSleepTimer(15);  // 1.5 s, then the 10 s fade
    // The mix in blocks of 10 ms as the events run, as a device would pull it.
    const long block = engine.MixRate() / 100;
    std::vector<float> mix(static_cast<std::size_t>(block) * 2);
    std::vector<double> levels;
    const bool paused = PumpUntil([&] {
        EXPECT_TRUE(engine.Render(mix.data(), block));
        double sum = 0.0;
        for (float s : mix)
            sum += std::abs(s);
        levels.push_back(sum / static_cast<double>(mix.size()));
        return window->IsPaused();
    }, 20000);
    ASSERT_TRUE(paused) << "the timer pauses when the fade is over";

    double largestDrop = 0.0, largestRise = 0.0;
    std::size_t fadeStart = 0;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        largestDrop = std::max(largestDrop, levels[i - 1] - levels[i]);
        largestRise = std::max(largestRise, levels[i] - levels[i - 1]);
        if (!fadeStart && levels[i] < full * 0.99)
            fadeStart = i;
    }
    EXPECT_NEAR(levels.front(), full, full * 0.01) << "full level until the countdown ends";
    EXPECT_LT(levels.back(), full * 0.01) << "silent when it pauses";
    // Without a fade the level falls by three quarters in one block; a busy machine may
    // space the fade's steps a little, never like that.
    EXPECT_LT(largestDrop, full * 0.1) << "no step down anywhere in the fade";
    EXPECT_LT(largestRise, full * 0.01) << "the fade only goes down";
    EXPECT_GT(levels.size() - fadeStart, 300u) << "the fade lasts seconds, not a moment";

    EXPECT_EQ(window->GetSleepTimerMinutes(), 0) << "the timer is off once it has fired";
    EXPECT_EQ(static_cast<wxSlider*>(Control(CHushwellDlg::ID_MASTER_VOLUME_SLIDER))->GetValue(), masterVolume);
    wxCommandEvent toggle;
    window->OnPlayPause(toggle);
    EXPECT_NEAR(Level(), full, full * 0.01) << "Play resumes at the level it had";
}

} // namespace
