// What the main window shows the desktop beyond itself: the sleep timer that fades the
// mix out and pauses it, the state the tray icon's tooltip and the media controls
// follow, and the media-control requests. UI thread only.

#include "HushwellDlg.h"

#include "MprisPlayer.h"
#include "TrayIcon.h"

#include <wx/combobox.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

// Steps of the fade: the sound layer smooths each over a few milliseconds, so steps
// this close make one even slope.
constexpr int fadeStepMs = 20;
// How often the countdown looks at the clock before the fade (the tooltip shows minutes).
constexpr int countdownStepMs = 1000;

std::int64_t SleepMinuteMs()
{
    // Tests shorten the timer's minutes through this variable; nothing else sets it.
    if (const char* text = std::getenv("HUSHWELL_TEST_MINUTE_MS")) {
        const long long value = std::atoll(text);
        if (value > 0)
            return value;
    }
    return CSleepTimer::realMinuteMs;
}

} // namespace

std::int64_t CHushwellDlg::SleepClockNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CHushwellDlg::InitDesktopServices()
{
    sleepTimer = CSleepTimer(SleepMinuteMs());
    sleepClock.SetOwner(this, ID_SLEEP_CLOCK);

    CMprisPlayer::Actions actions;
    actions.playPause = [this] { TogglePlayback(); };
    actions.play = [this] { if (paused) TogglePlayback(); };
    actions.pause = [this] { if (!paused) TogglePlayback(); };
    actions.raise = [this] { ShowFromOutside(); };
    // Through the event loop: the closing sequence may ask a question, and the request
    // that started it has long been answered by then.
    actions.quit = [this] { CallAfter([this] { Close(true); }); };
    mprisPlayer = std::make_unique<CMprisPlayer>(std::move(actions));
    // The desktop may ask before the first idle time: it gets the true state from the start.
    mprisPlayer->Publish(!paused, std::string());
    // Without a session bus there are simply no media controls.
    if (!mprisPlayer->Start())
        mprisPlayer.reset();
}

void CHushwellDlg::TogglePlayback()
{
    wxCommandEvent event;
    OnPlayPause(event);
}

void CHushwellDlg::ShowFromOutside()
{
    Show(true);
    if (IsIconized())
        Iconize(false);
    Raise();
}

wxString CHushwellDlg::GetShownPresetName() const
{
    return presetChooser ? presetChooser->GetValue() : wxString();
}

void CHushwellDlg::SetSleepTimer(int minutes)
{
    const std::int64_t now = SleepClockNow();
    sleepTimer.Set(minutes, now);
    // A fade under way ends with the new choice; while paused the level comes back
    // with Play.
    if (!paused)
        audioEngine.SetMasterFade(1.0);
    ScheduleSleepClock(now);
    PublishPlaybackState();
}

void CHushwellDlg::ScheduleSleepClock(std::int64_t now)
{
    const std::int64_t wait = sleepTimer.MsUntilFade(now);
    if (wait < 0) {
        sleepClock.Stop();
        return;
    }
    const std::int64_t step = wait == 0 ? fadeStepMs : std::min<std::int64_t>(wait, countdownStepMs);
    sleepClock.StartOnce(static_cast<int>(step));
}

void CHushwellDlg::OnSleepClock(wxTimerEvent&)
{
    const std::int64_t now = SleepClockNow();
    if (!sleepTimer.IsOn())
        return;
    if (sleepTimer.IsDue(now) || (paused && sleepTimer.MsUntilFade(now) == 0)) {
        // Faded out (or already paused by hand): pause and end the timer. The fade
        // stays at silence until Play, which restores it before the sound resumes, so
        // the master volume setting is never touched.
        sleepTimer.Set(0, now);
        if (!paused)
            TogglePlayback();
        PublishPlaybackState();
        return;
    }
    audioEngine.SetMasterFade(sleepTimer.Gain(now));
    ScheduleSleepClock(now);
    PublishPlaybackState();
}

void CHushwellDlg::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    PublishPlaybackState();
}

void CHushwellDlg::PublishPlaybackState()
{
    // Every road to a change (buttons, keys, presets, a second start, the media
    // controls, the timer) ends in an event, and every event in idle time: checking
    // here keeps the tray and the media controls in step with all of them.
    const wxString preset = GetShownPresetName();
    const int sleepLeft = sleepTimer.MinutesLeft(SleepClockNow());
    if (statePublished && paused == publishedPaused && preset == publishedPreset
        && sleepLeft == publishedSleepLeft)
        return;
    statePublished = true;
    publishedPaused = paused;
    publishedPreset = preset;
    publishedSleepLeft = sleepLeft;
    if (trayIcon)
        trayIcon->ShowState(paused, preset, sleepLeft);
    if (mprisPlayer)
        mprisPlayer->Publish(!paused, preset.utf8_string());
}
