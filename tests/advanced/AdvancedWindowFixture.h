#pragma once
// The main window as the application makes it, on the offline audio output so that a
// test can pull the mix it plays, started from a scratch application folder with a
// small content library in both content trees and a throwaway user. Engine reports
// are captured instead of shown.

#include "AudioEngine.h"
#include "ClusterId.h"
#include "GuiTestSupport.h"
#include "HushwellDlg.h"

#include <gtest/gtest.h>

#include <wx/uiaction.h>
#include <wx/weakref.h>

#include <string>
#include <vector>

class wxListBox;
class wxSlider;

class AdvancedWindowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The presets the window starts with: one factory preset, "Quiet", that selects
    // nothing at full cluster volumes.
    virtual void WritePresets();
    // Creates and shows the window; its start-up runs on the way.
    void StartWindow();
    // Closes the window as the user does (the closing sequence runs) and waits for it.
    void CloseWindow();
    // Where the application's and the user's presets live.
    wxString AppPresets() const { return appFolder / wxS("Hushwell_Content/Presets/"); }
    wxString UserPresets() const { return home.DataHome() + wxS("/Hushwell/Hushwell_Content/Presets/"); }

    wxListBox* List(ClusterId cluster) const;
    wxSlider* Slider(ClusterId cluster) const;
    wxWindow* Control(int id) const { return window->FindWindow(id); }

    // "Name,Name": the selected entries of a list, and the entries that have a track.
    std::string Selected(ClusterId cluster) const;
    std::string Playing(ClusterId cluster) const;
    std::string PlayingEverywhere() const;

    // User input through the display, as a user gives it.
    void ClickEntry(ClusterId cluster, int index);
    void ClickControl(int id);
    void Keys(int keyCode, int count = 1, int modifiers = wxMOD_NONE);
    void FocusControl(int id);

    // Mean absolute level of the mix over its last tenth of a second, after letting
    // volume ramps settle.
    double Level();

    bool startInSetUp = true; // false: the test writes its files and starts the window itself
    int listEvents = 0;   // selection events the lists have sent
    int buttonEvents = 0; // clicks the window's buttons have sent

    TempHome home;
    ScratchFolder appFolder;
    ScopedWorkingDir inAppFolder{appFolder.Path()};
    wxWeakRef<CHushwellDlg> window;
    std::vector<std::string> reports;
    wxUIActionSimulator sim;
};
