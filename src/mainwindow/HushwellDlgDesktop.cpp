// What the main window shows the desktop beyond itself: the sleep timer that fades the
// mix out and pauses it, the state the tray icon's tooltip and the media controls
// follow, and the media-control requests. UI thread only.

#include "HushwellDlg.h"

#include "Autostart.h"
#include "MprisPlayer.h"
#include "PreferencesDialog.h"
#include "TrayIcon.h"

#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/stdpaths.h>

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
    // Through the event loop as well: choosing a preset may ask the save question.
    actions.next = [this] { CallAfter([this] { StepPreset(+1); }); };
    actions.previous = [this] { CallAfter([this] { StepPreset(-1); }); };
    actions.setVolume = [this](int volume) { SetMasterVolumeFromOutside(volume); };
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

bool CHushwellDlg::IsStartingHidden() const
{
    return ReadPreference(wxS("StartHidden"), 0, preferenceFiles) != 0;
}

void CHushwellDlg::OnPreferences(wxCommandEvent&)
{
    PreferenceChoices choices;
    choices.askToSaveCustomPreset = askToSaveCustomPreset;
    choices.startWithDesktop = IsAutostartEnabled();
    choices.startHidden = IsStartingHidden();
    CPreferencesDialog dialog(this, choices);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const PreferenceChoices chosen = dialog.GetChoices();
    askToSaveCustomPreset = chosen.askToSaveCustomPreset;
    WritePreferences({{wxS("AskToSaveCustomPreset"), chosen.askToSaveCustomPreset ? 1 : 0},
                      {wxS("StartHidden"), chosen.startHidden ? 1 : 0}},
                     preferenceFiles);
    if (chosen.startWithDesktop != choices.startWithDesktop) {
        std::string reason;
        if (!SetAutostart(chosen.startWithDesktop, wxStandardPaths::Get().GetExecutablePath().utf8_string(),
                          &reason))
            wxMessageBox(wxString::Format(_("Unable to change the autostart entry %s:\n%s"),
                                          wxString::FromUTF8(AutostartEntryPath()), wxString::FromUTF8(reason)),
                         _("Hushwell"), wxOK | wxICON_ERROR, this);
    }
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
    if (mprisPlayer && masterVolumeSlider)
        mprisPlayer->PublishVolume(masterVolumeSlider->GetValue());
    if (statePublished && paused == publishedPaused && preset == publishedPreset
        && sleepLeft == publishedSleepLeft && outputGone == publishedOutputGone)
        return;
    // The desktop's sound settings name what plays.
    if (!statePublished || preset != publishedPreset)
        audioEngine.SetMediaName(preset.empty() ? std::string("Hushwell") : preset.utf8_string());
    statePublished = true;
    publishedOutputGone = outputGone;
    publishedPaused = paused;
    publishedPreset = preset;
    publishedSleepLeft = sleepLeft;
    if (trayIcon)
        trayIcon->ShowState(paused, preset, sleepLeft, outputGone);
    if (mprisPlayer)
        mprisPlayer->Publish(!paused, preset.utf8_string());
}
