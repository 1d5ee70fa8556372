// The custom preset name dialog and the save question, shown modally with their real
// controls: which names are refused with which message, when Replace is asked, and
// when the "Do not ask again" box counts.

#include "CustomPresetNameDialog.h"
#include "GuiTestSupport.h"
#include "ModalTesting.h"
#include "Preset.h"
#include "SaveCustomPresetDialog.h"

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>

namespace {

// Drives the two preset dialogs through their own controls and checks the modal result and the
// values read back afterwards. The fixture supplies a parent frame and a filled chooser, and the
// name dialog judges a typed name against that chooser's entries. A test creates its dialog, hands
// RunModal a callback that types and clicks while the dialog is open, and looks at the outcome
// once it has closed. Where a click should raise a message box, the click is wrapped with the
// expected box and the answer to give; where none should appear, that is asserted instead.
const long dialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;
// Compared as a whole, with its line break and two tabs. The nine characters it lists are the ones
// the refusal test tries one by one.
const wxString forbiddenMessage = wxS("Custom Preset name cannot contain any of these characters: \n\t\t\\/:*?\"<>|");

// A window with a preset chooser like the main window's: a factory preset, a custom
// preset and the unsaved mix's placeholder.
class PresetDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Raw new is right here: wxWidgets owns its windows, and the frame deletes the chooser as
        // its child.
        owner = new wxFrame(nullptr, wxID_ANY, wxS("owner"));
        // With wxCB_SORT the entries stand in sorted order, not in the order appended, so an
        // entry's position must not be taken from the calls below.
        chooser = new wxComboBox(owner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                 wxCB_DROPDOWN | wxCB_READONLY | wxCB_SORT);
        auto factory = std::make_unique<CPreset>();
        // This flag alone sets "Rain" apart from "Mine", whose preset keeps its default value.
        factory->isFactoryPreset = true;
        chooser->Append(wxS("Rain"), new CPresetClientData(std::move(factory)));
        chooser->Append(wxS("Mine"), new CPresetClientData(std::make_unique<CPreset>()));
        // Appended without client data, unlike the other two, so code that walks the chooser meets
        // an entry with no preset behind it.
        chooser->Append(wxS("(Custom Preset)"));
        owner->Show();
    }
    // Destroy leaves the deletion of a top-level window to the event loop, so events still pending
    // for it do not reach a deleted object.
    void TearDown() override { owner->Destroy(); }

    void MakeNameDialog(CCustomPresetNameDialog& dialog)
    {
        // Second half of a two-step construction: the controls can be looked up only after this
        // call. The 400 by 300 is just a request, as the dialog fits itself to its contents.
        dialog.Create(owner, 10004, wxS("Save Hushwell Custom Preset"), wxDefaultPosition, wxSize(400, 300),
                      dialogStyle);
    }
    static wxTextCtrl* NameBox(wxDialog& dialog)
    {
        // Gives null if the id is absent or belongs to another kind of control.
        return dynamic_cast<wxTextCtrl*>(dialog.FindWindow(CCustomPresetNameDialog::ID_NAME_TEXT));
    }

    // Member initialisers run before SetUp, so the directory is already in place when a test
    // creates a dialog.
    ScopedWorkingDir inBinDir{HushwellBinDir()}; // for Resources/Hushwell.svg
    wxFrame* owner = nullptr;
    wxComboBox* chooser = nullptr;
};

TEST_F(PresetDialogTest, RefusedNamesGetTheirMessageAndKeepTheDialogAndTheText)
{
    // One name to type and the box it must raise; `why` only labels a failure.
    struct Refusal {
        std::string why;
        wxString name;
        wxString message;
        wxString caption;
        long style;
    };
    // The limit is 255 bytes for a file name less the 4 of ".hwp", which leaves 251.
    const wxString tooLong = wxS("Custom Preset name is too long to be a file name (at most 251 bytes in UTF-8). "
                                 "\nPlease try a shorter name.");
    // "RAIN" and "(custom PRESET)" differ from the chooser's entries only in letter case, so both
    // show that names are matched without regard to it. U+00E9 takes two bytes in UTF-8: 126 of
    // them are 252 bytes, too long although far fewer than 251 characters.
    std::vector<Refusal> refusals = {
        {"empty", wxS(""), wxS("Please enter a name or Cancel."), wxS("Hushwell"), wxOK | wxICON_WARNING},
        {"factory name in capitals", wxS("RAIN"),
         wxS("A factory preset with that name already exists and cannot be replaced. \nPlease try another name."),
         wxS("Hushwell"), wxOK | wxICON_ERROR},
        {"hidden file", wxS(".Night"), wxS("Custom Preset name cannot begin with a dot (\".\"). \nPlease try another name."),
         wxS("Hushwell"), wxOK | wxICON_WARNING},
        {"the unsaved mix", wxS("(custom PRESET)"),
         wxS("\"(Custom Preset)\" stands for the unsaved mix and cannot be a preset name. \nPlease try another name."),
         wxS("Hushwell"), wxOK | wxICON_WARNING},
        // 252 bytes and ".hwp" make 256, one more than a file name may hold.
        {"too long", wxString('x', 252), tooLong, wxS("Hushwell"), wxOK | wxICON_WARNING},
        {"too long in UTF-8 only", wxString(wxUniChar(0xE9), 126), tooLong, wxS("Hushwell"), wxOK | wxICON_WARNING},
    };
    // Puts each forbidden character in the middle of an otherwise usable name, such as "My : Mix",
    // so nothing else can be the cause of the refusal.
    for (const wxUniChar c : wxString(wxS("\\/:*?\"<>|")))
        refusals.push_back({"contains " + wxString(c).utf8_string(), wxS("My ") + wxString(c) + wxS(" Mix"),
                            forbiddenMessage, wxS("Hushwell"), wxOK | wxICON_WARNING});

    CCustomPresetNameDialog dialog(chooser);
    MakeNameDialog(dialog);
    // One dialog goes through all the refusals, so each also proves that the one before left it
    // usable.
    const int result = RunModal(dialog, [&] {
        EXPECT_EQ(NameBox(dialog)->GetValue(), wxS("")) << "the box opens empty";
        for (const Refusal& refusal : refusals) {
            SCOPED_TRACE(refusal.why);
            NameBox(dialog)->SetValue(refusal.name);
            // The click does not return until the message box has been answered, so the two checks
            // below see the dialog after the refusal.
            wxTEST_DIALOG(ClickButton(&dialog, wxID_OK),
                          ExpectMessageBox(refusal.message, refusal.caption, refusal.style, wxID_OK));
            EXPECT_TRUE(dialog.IsModal()) << "the dialog stays open";
            EXPECT_EQ(NameBox(dialog)->GetValue(), refusal.name) << "the text is kept";
        }
        ClickButton(&dialog, wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

TEST_F(PresetDialogTest, UsableNamesCloseAtOnceWithTheNameAsTyped)
{
    // Values next to the refused ones: 251 letters against 252, a dot inside the name against one
    // in front, and "Rain 2", which merely starts with a factory name.
    const wxString names[] = {
        wxS("Quiet Night"),
        wxS("   "),           // blanks only: not empty, not trimmed
        wxS("My.Mix"),
        wxString('x', 251),   // 255 bytes with ".hwp"
        wxS("Caf\u00e9 & Friends; [1]"),
        wxS("Rain 2"),
    };
    for (const wxString& name : names) {
        SCOPED_TRACE(name.utf8_string());
        // A fresh dialog for each name, since an accepted OK ends it.
        CCustomPresetNameDialog dialog(chooser);
        MakeNameDialog(dialog);
        // No box is expected: any message box fails the test.
        const int result = RunModal(dialog, [&] {
            NameBox(dialog)->SetValue(name);
            ExpectNoModalDialog([&] { ClickButton(&dialog, wxID_OK); });
        });
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(dialog.GetPresetName(), name);
    }
}

TEST_F(PresetDialogTest, EnterInTheNameBoxIsOkAndTheTitleFitsTheTitleBar)
{
    CCustomPresetNameDialog dialog(chooser);
    MakeNameDialog(dialog);
    wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // The title is measured in bold, so the width is not underestimated if the title bar draws it
    // that way.
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    int titleWidth = 0;
    dialog.GetTextExtent(dialog.GetTitle(), &titleWidth, nullptr, nullptr, nullptr, &bold);
    // A title 200 pixels wide, for example, needs a dialog of more than 300.
    EXPECT_GT(dialog.GetSize().x, titleWidth + 100) << "room for the title beside the frame's buttons";

    const int result = RunModal(dialog, [&] {
        wxTextCtrl* box = NameBox(dialog);
        box->SetFocus();
        box->SetValue(wxS("Evening"));
        // The simulated key goes to whichever window has the focus, and focus arrives through the
        // event loop. Sending Enter before that could miss the box.
        PumpUntil([box] { return box->HasFocus(); }, 2000);
        wxUIActionSimulator().Char(WXK_RETURN);
        // The key press is also delivered by the event loop, so events are pumped until the dialog
        // has ended, for 3 seconds at most.
        PumpUntil([&dialog] { return !dialog.IsModal(); }, 3000);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.GetPresetName(), wxS("Evening"));
}

TEST_F(PresetDialogTest, ACustomPresetsNameAsksToReplaceAndOnlyYesAccepts)
{
    const wxString replace = wxS("A custom preset with that name already exists. \nReplace it?");
    CCustomPresetNameDialog dialog(chooser);
    MakeNameDialog(dialog);
    // Answers No and then Yes in the same dialog: after No the name is still there, and a second
    // OK must ask again instead of remembering the answer.
    int result = RunModal(dialog, [&] {
        NameBox(dialog)->SetValue(wxS("MINE"));
        wxTEST_DIALOG(ClickButton(&dialog, wxID_OK),
                      ExpectMessageBox(replace, wxS("Hushwell"), wxYES_NO | wxICON_QUESTION, wxID_NO));
        EXPECT_TRUE(dialog.IsModal()) << "No keeps the dialog open for another name";
        EXPECT_EQ(NameBox(dialog)->GetValue(), wxS("MINE"));
        wxTEST_DIALOG(ClickButton(&dialog, wxID_OK),
                      ExpectMessageBox(replace, wxS("Hushwell"), wxYES_NO | wxICON_QUESTION, wxID_YES));
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(dialog.GetPresetName(), wxS("MINE")) << "the caller gets the name in the letter case typed";

    // The other way out after No: giving up altogether must report Cancel, not the earlier OK
    // attempt.
    CCustomPresetNameDialog cancelled(chooser);
    MakeNameDialog(cancelled);
    result = RunModal(cancelled, [&] {
        NameBox(cancelled)->SetValue(wxS("mine"));
        wxTEST_DIALOG(ClickButton(&cancelled, wxID_OK), ExpectMessageBox(replace, wxS("Hushwell"), wxYES_NO, wxID_NO));
        ClickButton(&cancelled, wxID_CANCEL);
    });
    EXPECT_EQ(result, wxID_CANCEL);
}

TEST_F(PresetDialogTest, TheDoNotAskAgainBoxCountsOnlyWithYesOrNo)
{
    struct Case {
        const char* what;
        bool tick;
        int press; // a button id, or 0 for the close box
        int result;
        bool doNotAskAgain;
    };
    // In the last row the tick is set but the question goes unanswered, so it must be dropped; a
    // tick kept there would silence later questions without a choice having been made.
    const Case cases[] = {
        {"ticked, Yes", true, wxID_YES, wxID_YES, true},
        {"ticked, No", true, wxID_NO, wxID_NO, true},
        {"unticked, No", false, wxID_NO, wxID_NO, false},
        {"unticked, Yes", false, wxID_YES, wxID_YES, false},
        {"ticked, close box", true, 0, wxID_CANCEL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so a tick from the case before cannot carry over.
        CSaveCustomPresetDialog dialog(owner, 10001, wxS("Hushwell"), wxDefaultPosition, wxSize(400, 300),
                                       dialogStyle);
        const int result = RunModal(dialog, [&] {
            auto* check = dynamic_cast<wxCheckBox*>(dialog.FindWindow(CSaveCustomPresetDialog::ID_DO_NOT_ASK_AGAIN));
            ASSERT_NE(check, nullptr);
            EXPECT_FALSE(check->GetValue()) << "the box opens unticked";
            // Setting the value from code sends no checkbox event, so the dialog has to read the
            // box's state and cannot depend on having seen a click.
            check->SetValue(c.tick);
            if (c.press)
                ClickButton(&dialog, c.press);
            else
                dialog.Close();
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dialog.GetDoNotAskAgain(), c.doNotAskAgain);
    }
}

// The controls by id, window name and label, as the callers and assistive tools find
// them, and the application icon in its 32 by 32 picture.
TEST_F(PresetDialogTest, ControlsCarryTheirIdsNamesLabelsAndTheIcon)
{
    // An empty label means that the label is not compared, as for the name box, where only the id
    // and window name matter.
    struct Control {
        int id;
        const char* name;
        wxString label;
    };
    // A failed ASSERT in this lambda leaves the lambda only, so the second dialog is still checked
    // when the first one fails.
    const auto check = [](wxDialog& dialog, const std::vector<Control>& controls) {
        EXPECT_EQ(dialog.GetName(), wxS("dialog"));
        EXPECT_EQ(dialog.GetBackgroundColour(), wxColour(255, 255, 255));
        // Its texts read on that white under any desktop theme (CTest runs this under a
        // dark one too, whose text colour is near-white).
        for (wxWindow* child : dialog.GetChildren())
            if (auto* text = wxDynamicCast(child, wxStaticText))
                EXPECT_GE(ContrastRatio(text->GetForegroundColour(), dialog.GetBackgroundColour()), 4.5)
                    << '"' << text->GetLabel() << "\" is " << text->GetForegroundColour().GetAsString(wxC2S_HTML_SYNTAX);
        for (const Control& control : controls) {
            SCOPED_TRACE(control.name);
            wxWindow* window = dialog.FindWindow(control.id);
            // The lookup by id above could return the icon, which has the same id as the text, so
            // static items are searched again by id and name together.
            if (control.id == wxID_STATIC) {
                // Several static items share the id: find the one with this name.
                window = nullptr;
                for (wxWindow* child : dialog.GetChildren())
                    if (child->GetId() == wxID_STATIC && child->GetName() == control.name)
                        window = child;
            }
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(window->GetName(), control.name);
            if (!control.label.empty()) {
                EXPECT_EQ(window->GetLabel(), control.label);
            }
        }
        wxStaticBitmap* icon = nullptr;
        for (wxWindow* child : dialog.GetChildren())
            if (child->GetName() == wxS("staticBitmap"))
                icon = dynamic_cast<wxStaticBitmap*>(child);
        ASSERT_NE(icon, nullptr);
        // Must come before the size checks, because an invalid bitmap has no size to ask for.
        ASSERT_TRUE(icon->GetBitmap().IsOk()) << "the icon drawn from the resource folder";
        EXPECT_EQ(icon->GetSize(), wxSize(32, 32));
        // Drawn at the box's size: a larger picture would show only its clipped corner.
        EXPECT_EQ(icon->GetBitmap().GetSize(), wxSize(32, 32));
        // Equal sizes mean that the dialog opens at its smallest allowed size and cannot be shrunk
        // until controls are cut off.
        EXPECT_EQ(dialog.GetSize(), dialog.GetMinSize()) << "fitted, not 400 by 300";
    };

    CCustomPresetNameDialog name(chooser);
    MakeNameDialog(name);
    check(name, {{wxID_STATIC, "staticText", wxS("Custom Preset:")},
                 {CCustomPresetNameDialog::ID_NAME_TEXT, "text", wxEmptyString},
                 {wxID_CANCEL, "button", wxS("&Cancel")},
                 {wxID_OK, "button", wxS("&OK")}});
    // Assistive tools read the name from the GTK widget's accessible object, which is separate
    // from the wxWidgets window name "text" checked above.
    AtkObject* accessible = gtk_widget_get_accessible(NameBox(name)->GetHandle());
    ASSERT_NE(accessible, nullptr);
    EXPECT_STREQ(atk_object_get_name(accessible), "Custom Preset name");

    CSaveCustomPresetDialog question(owner, 10001, wxS("Hushwell"), wxDefaultPosition, wxSize(400, 300), dialogStyle);
    check(question, {{wxID_STATIC, "staticText", wxS("Save Custom Preset ?")},
                     {wxID_YES, "button", wxS("&Yes")},
                     {wxID_NO, "button", wxS("&No")},
                     {CSaveCustomPresetDialog::ID_DO_NOT_ASK_AGAIN, "check",
                      wxS("Do not ask again for unsaved custom presets.")}});

    // A file name other than the icon's must give an invalid bitmap, which callers can test with
    // IsOk.
    EXPECT_FALSE(name.GetBitmapResource(wxS("HushwellLogo.bmp")).IsOk()) << "only the icon is looked up";
}

TEST_F(PresetDialogTest, WithoutTheIconFileTheDialogStillWorks)
{
    ScratchFolder empty;
    // Overrides the fixture's directory for this test. As a local it is destroyed before the
    // fixture's members, so the two guards unwind in reverse order.
    ScopedWorkingDir elsewhere(empty.Path());
    CCustomPresetNameDialog dialog(chooser);
    MakeNameDialog(dialog);
    // Confirms that the icon really is missing here; otherwise the run below would prove nothing
    // about working without it.
    EXPECT_FALSE(dialog.GetBitmapResource(wxS("Hushwell.ico")).IsOk());
    const int result = RunModal(dialog, [&] {
        NameBox(dialog)->SetValue(wxS("Evening"));
        ClickButton(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
}

} // namespace
