// Presets end to end: the real executable, a fresh user and the shipped content, its
// sound recorded by SDL's disk output. A first start plays the first factory preset;
// each close leaves the settings file for the next start; a custom mix closed with No
// comes back as the preset it started from, and one saved through the real question
// and name dialog is on disk and comes back playing.

#include "RunningApp.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

// The shipped presets in alphabetical order begin with Busy Hall: Crowded Hall at 8, no
// Music at 4, Fan at 2.
const char firstFactoryPreset[] = "Busy Hall";

bool CarriesSound(const std::vector<float>& tail)
{
    return Peak(tail) > 1e-3;
}

std::string Settings(const std::string& preset, int masterVolume)
{
    return "<?xml version=\"1.0\"?>\n<HushwellEasyModeSettings version=\"1.0\">\n\t<preset>" + preset
           + "</preset>\n\t<masterVolume>" + std::to_string(masterVolume)
           + "</masterVolume>\n</HushwellEasyModeSettings>";
}

void Keys(std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        XDoTool(std::string("key ") + key);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

class PresetsEndToEnd : public testing::Test {
protected:
    // Starts Hushwell for the scratch user, recording into a file of its own, and waits
    // for its window and for its sound.
    std::string Start(const char* recordingName)
    {
        recording = (scratch / wxString::FromUTF8(recordingName)).utf8_string();
        app.reset();
        app.emplace(scratch.Path(), recording);
        const std::string window = app->AwaitWindow();
        EXPECT_FALSE(window.empty()) << "the main window appears";
        EXPECT_TRUE(CarriesSound(AwaitRecording(recording, CarriesSound))) << "the shown preset is heard";
        return window;
    }

    // Closes the window as the user does; `answers` are the keys for the boxes that
    // the closing shows. True once the process has ended with status 0.
    bool Close(const std::string& window, std::initializer_list<const char*> answers = {})
    {
        XDoTool("windowactivate --sync " + window + " key alt+F4");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        for (const char* answer : answers) {
            XDoTool(answer);
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        }
        return app->Exited(10000) && app->ExitStatus() == 0;
    }

    // Advanced mode (unless the window starts in it, as the last run left it), then
    // Space on the Voices list's current entry (the preset's Crowded Hall), which
    // deselects it: the mix becomes a custom one.
    void Customise(const std::string& window, bool startsAdvanced = false)
    {
        XDoTool("windowactivate --sync " + window);
        Keys({"Tab", "Tab", "Tab", "Tab"});
        if (!startsAdvanced)
            Keys({"space"});
        Keys({"Tab", "Tab", "Tab", "space"});
    }

    wxString UserPresets() const { return scratch / wxS("data/Hushwell/Hushwell_Content/Presets/"); }

    ScratchFolder scratch;
    std::string recording;
    std::optional<RunningHushwell> app;
};

TEST_F(PresetsEndToEnd, FirstStartPlaysAndEveryCloseIsRememberedAndSaved)
{
    // A first start: the first factory preset plays at master volume 5; closing it
    // remembers exactly that.
    std::string window = Start("first.raw");
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Close(window));
    EXPECT_EQ(ReadTextFile(UserPresets() + "Hushwell_EasyModeSettings.xml"), Settings(firstFactoryPreset, 5));

    // A custom mix closed with No comes back as the preset it started from.
    window = Start("second.raw");
    Customise(window);
    ASSERT_TRUE(Close(window, {"key alt+n"})) << "No lets the window close";
    EXPECT_EQ(ReadTextFile(UserPresets() + "Hushwell_EasyModeSettings.xml"), Settings(firstFactoryPreset, 5));

    // Yes and a name typed into the real name dialog: the preset is on disk, byte for
    // byte, and is what the next start shows and plays.
    // The second run ended in Advanced mode: the third starts in it.
    window = Start("third.raw");
    Customise(window, true);
    ASSERT_TRUE(Close(window, {"key alt+y", "type Evening", "key alt+o"}));
    EXPECT_EQ(ReadTextFile(UserPresets() + "Evening.hwp"),
              "<?xml version=\"1.0\"?>\n"
              "<HushwellPreset isFactoryPreset=\"false\" version=\"1.0\">\n"
              "\t<Voices>\n"
              "\t\t<volume>8</volume>\n"
              "\t\t<reverbLevel>10</reverbLevel>\n"
              "\t</Voices>\n"
              "\t<Music>\n"
              "\t\t<volume>4</volume>\n"
              "\t</Music>\n"
              "\t<SoundEffects>\n"
              "\t\t<fileName>Fan</fileName>\n"
              "\t\t<volume>2</volume>\n"
              "\t</SoundEffects>\n"
              "</HushwellPreset>\n");
    EXPECT_EQ(ReadTextFile(UserPresets() + "Hushwell_EasyModeSettings.xml"), Settings("Evening", 5));

    window = Start("fourth.raw");
    ASSERT_TRUE(Close(window)) << "not customised: no question";
    EXPECT_EQ(ReadTextFile(UserPresets() + "Hushwell_EasyModeSettings.xml"), Settings("Evening", 5))
        << "the saved preset was the one shown";
}

} // namespace
