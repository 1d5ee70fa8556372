// GoogleTest inside an initialised wx application, so tests can create real windows.

#include "GuiTestSupport.h"

#include "AppServices.h"
#include "TestSupport.h"
#include "Translations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/stdpaths.h>

namespace {

// Like Hushwell's application object, it receives the Help command (F1, Alt+H) that
// the main window passes on, and counts it as a help request.
class CTestApp : public wxApp, public CAppServices {
    wxDECLARE_EVENT_TABLE();

public:
    bool OnInit() override
    {
        // No command-line parsing: GoogleTest has taken its own options already.
        SetAppName(wxS("Hushwell"));
        SetVendorName(wxS("Pellmark Audio"));
        wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
        // The built tree's catalogs, in the language the environment names (test.sh
        // runs every test in English unless a test asks for another language).
        UseTranslations(HushwellBinDir());
        wxInitAllImageHandlers();
        return true;
    }
    void ShowHelp() override { ++helpRequests; }
    void OnHelpCommand(wxCommandEvent&) { ShowHelp(); }
    int helpRequests = 0;
};

wxBEGIN_EVENT_TABLE(CTestApp, wxApp)
    EVT_MENU(wxID_HELP, CTestApp::OnHelpCommand)
wxEND_EVENT_TABLE()

CTestApp& TestApp()
{
    return *static_cast<CTestApp*>(wxTheApp);
}

} // namespace

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PumpFor(int milliseconds)
{
    PumpUntil([] { return false; }, milliseconds);
}

double ContrastRatio(const wxColour& a, const wxColour& b)
{
    const auto luminance = [](const wxColour& c) {
        const auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.Red()) + 0.7152 * linear(c.Green()) + 0.0722 * linear(c.Blue());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int HelpRequests()
{
    return TestApp().helpRequests;
}

void ResetHelpRequests()
{
    TestApp().helpRequests = 0;
}

// A failed wx assertion (also an unexpected or missing box under wxTEST_DIALOG) fails
// the running test instead of opening the toolkit's assertion dialog, which would wait
// for a user who is not there.
static void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str(), line) << func << ": " << cond << " " << msg;
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxSetAssertHandler(FailOnAssert);
    wxApp::SetInstance(new CTestApp);
    if (!wxEntryStart(argc, argv))
        return 2;
    if (!wxTheApp->CallOnInit())
        return 2;
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
