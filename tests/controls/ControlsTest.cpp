/*
 * Tests the custom wxWidgets controls in real windows: two image-skinned panels, a caption that
 * lets the panel show through, and a list whose entries toggle on a click. Images are written to a
 * scratch folder before a panel is made, because the panel takes its size from them at creation. A
 * frame is then shown and the event loop pumped, since painting and simulated input take effect
 * only while events are processed. Results are read from the controls' getters, from captured
 * pixels, or from the events that the list fixture records.
 */
#include "GuiTestSupport.h"
#include "ListPanel.h"
#include "SkinTestSupport.h"
#include "MasterVolumePanel.h"
#include "ToggleListBox.h"
#include "TransparentStaticText.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Collects what would otherwise reach the user as log messages.
class CapturedLog : public wxLog {
public:
    // Becomes the active log target and keeps the earlier one, which the destructor puts back.
    // Objects of this kind must therefore end in the reverse order of their creation.
    CapturedLog() : previous(wxLog::SetActiveTarget(this)) {}
    ~CapturedLog() override { wxLog::SetActiveTarget(previous); }
    std::vector<wxString> messages;

protected:
    // Keeps every message whatever its level, so even a low-level note breaks the expectation of
    // silence.
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { messages.push_back(text); }

private:
    wxLog* previous;
};

// A shown top-level frame for a test's controls, destroyed with the test.
class TestFrame {
public:
    TestFrame() : frame(new wxFrame(nullptr, wxID_ANY, "controls test", wxPoint(40, 40), wxSize(420, 360))) {}
    // Destroy only schedules the deletion of a top-level window. Pumping afterwards lets it happen
    // before the next test starts.
    ~TestFrame() { frame->Destroy(); PumpFor(20); }
    void Show()
    {
        frame->Show();
        frame->Raise();
        // The results of both waits are ignored: a test that only looks at pixels can go on
        // without an active window.
        PumpUntil([this] { return frame->IsShownOnScreen(); });
        // Keys go to the active window only; the window manager activates it shortly.
        PumpUntil([this] { return frame->IsActive(); }, 2000);
        PumpFor(150);
    }
    wxFrame* frame;
};

// The two skinned panels behave alike with different images.
struct PanelKind {
    // The image file that the panel loads and the function that creates the panel. hasSizeHints is
    // used only to name the test instances.
    const char* file;
    std::function<wxPanel*(wxWindow*)> make;
    bool hasSizeHints;
};

class SkinnedPanel : public testing::TestWithParam<PanelKind> {};

TEST_P(SkinnedPanel, TakesItsSizeFromTheImage)
{
    ScratchResources folder;
    // The image has to be in place before make runs, because the size is read from the panel right
    // after it is created.
    folder.WriteBitmap(GetParam().file, 190, 252, *wxRED);
    TestFrame test;
    wxPanel* panel = GetParam().make(test.frame);
    EXPECT_EQ(panel->GetSize(), wxSize(190, 252));
    EXPECT_EQ(panel->GetMinSize(), wxSize(190, 252));
    EXPECT_EQ(panel->GetMaxSize(), wxDefaultSize);
    EXPECT_EQ(panel->GetName(), "panel");
}

TEST_P(SkinnedPanel, WithoutItsImageIsEmptyAndSilent)
{
    ScratchResources folder;
    // Set up before the frame, so that messages from creating and painting the panel are both
    // caught.
    CapturedLog log;
    TestFrame test;
    wxPanel* panel = GetParam().make(test.frame);
    test.Show();
    EXPECT_EQ(panel->GetMinSize(), wxSize(0, 0));
    // Log messages may be held back until they are flushed, so this comes before the check.
    wxLog::FlushActive();
    // front() is evaluated only if the expectation fails, and then the list is not empty.
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
}

TEST_P(SkinnedPanel, PaintsTheImageAsItIsOnDiskAtEachPaintAndNeverErases)
{
    ScratchResources folder;
    const wxColour first(200, 40, 40), second(30, 90, 200);
    folder.WriteBitmap(GetParam().file, 120, 60, first);
    TestFrame test;
    // Frame, panel background and both images have different colours, so a place that the image
    // does not cover cannot pass for painted.
    test.frame->SetBackgroundColour(*wxGREEN);
    wxPanel* panel = GetParam().make(test.frame);
    panel->SetBackgroundColour(wxColour(218, 218, 218));
    test.Show();

    wxImage shown = CaptureClientArea(panel);
    ASSERT_TRUE(shown.IsOk());
    EXPECT_TRUE(SameColour(shown, 0, 0, first));
    // The last pixel of a 120 x 60 image, which together with the first shows that it is drawn at
    // the origin and in full size.
    EXPECT_TRUE(SameColour(shown, 119, 59, first));

    // The file changes under a living panel. The next capture must show the new colour, so a
    // bitmap kept from the first paint would fail.
    folder.WriteBitmap(GetParam().file, 120, 60, second);
    shown = CaptureClientArea(panel);
    EXPECT_TRUE(SameColour(shown, 60, 30, second));

    wxEraseEvent erase(panel->GetId());
    erase.SetEventObject(panel);
    // ProcessEvent returns true only when a handler takes the event without calling Skip.
    EXPECT_TRUE(panel->GetEventHandler()->ProcessEvent(erase)) << "erasing must be consumed, not skipped";
}

INSTANTIATE_TEST_SUITE_P(
    Controls, SkinnedPanel,
    testing::Values(PanelKind{"gray_panel.bmp", [](wxWindow* p) { return new CListPanel(p, 10029); }, false},
                    PanelKind{"master_volume.bmp", [](wxWindow* p) { return new CMasterVolumePanel(p, 10028); }, true}),
    [](const testing::TestParamInfo<PanelKind>& info) {
        // The names become part of the test names, where only letters, digits and underscores are
        // allowed, so the file names with their dots would not do.
        return info.param.hasSizeHints ? std::string("MasterVolumePanel") : std::string("ListPanel");
    });

TEST(TransparentStaticText, TakesTheParentsColoursAtCreationOnly)
{
    TestFrame test;
    wxPanel* plain = new wxPanel(test.frame);
    wxPanel* coloured = new wxPanel(test.frame);
    coloured->SetBackgroundColour(wxColour(12, 34, 56));
    coloured->SetForegroundColour(wxColour(200, 10, 10));

    auto* onPlain = new CTransparentStaticText(plain, wxID_STATIC, "Volume");
    auto* onColoured = new CTransparentStaticText(coloured, wxID_STATIC, "Volume");
    EXPECT_EQ(onPlain->GetBackgroundColour(), plain->GetBackgroundColour());
    EXPECT_EQ(onColoured->GetBackgroundColour(), wxColour(12, 34, 56));
    EXPECT_EQ(onColoured->GetForegroundColour(), wxColour(200, 10, 10));
    EXPECT_EQ(onColoured->GetBackgroundStyle(), wxBG_STYLE_COLOUR);
    EXPECT_TRUE(onColoured->HasFlag(wxTRANSPARENT_WINDOW));
    EXPECT_EQ(onColoured->GetName(), "staticText");

    // The colours were copied at creation, so a later change of the parent must not reach the
    // caption.
    coloured->SetBackgroundColour(*wxWHITE);
    EXPECT_EQ(onColoured->GetBackgroundColour(), wxColour(12, 34, 56));
}

TEST(TransparentStaticText, ShowsThePanelImageAroundItsGlyphs)
{
    ScratchResources folder;
    const wxColour skin(180, 200, 120);
    folder.WriteBitmap("gray_panel.bmp", 190, 120, skin);
    TestFrame test;
    auto* panel = new CListPanel(test.frame, 10029);
    auto* caption = new CTransparentStaticText(panel, wxID_STATIC, "Sound Effects", wxPoint(20, 20));
    wxFont bold = caption->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    caption->SetFont(bold);
    // The bold font makes the text wider than the size computed at creation. Without this step the
    // glyphs could be cut off.
    caption->SetSize(caption->GetBestSize());
    test.Show();

    const wxImage shown = CaptureClientArea(panel);
    ASSERT_TRUE(shown.IsOk());
    const wxRect box = caption->GetRect();
    ASSERT_GT(box.width, 10);
    int skinPixels = 0, darkPixels = 0, otherPixels = 0;
    // GetBottom and GetRight are the last row and column inside the box, so these loops leave that
    // outer edge out.
    for (int y = box.y; y < box.GetBottom(); ++y) {
        for (int x = box.x; x < box.GetRight(); ++x) {
            // Sorts the pixels into skin, within a tolerance of 3, dark glyph with a channel sum
            // below 200, and the rest. The skin's sum is 180 + 200 + 120 = 500, far from dark.
            if (SameColour(shown, x, y, skin, 3))
                ++skinPixels;
            else if (shown.GetRed(x, y) + shown.GetGreen(x, y) + shown.GetBlue(x, y) < 200)
                ++darkPixels;
            else
                ++otherPixels; // anti-aliased glyph edges
        }
    }
    const int area = box.width * box.height;
    // A caption that filled its own background would leave almost no skin pixels, and one that
    // drew nothing would fail the next check instead.
    EXPECT_GT(skinPixels, area / 2) << "the caption must not paint a background of its own";
    EXPECT_GT(darkPixels, 20) << "the caption's glyphs must show";
    EXPECT_LT(otherPixels, area / 3);
}

// Clicks and keys reach a cluster list as they do in the running application.
class ToggleListBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The list sorts itself, so the entries appended out of order end up as Alpha, Bravo,
        // Charlie, Delta and Echo, with indices 0 to 4. The frame owns the list and destroys it.
        list = new CToggleListBox(test.frame, 10013, wxDefaultPosition, wxSize(200, 200), wxLB_MULTIPLE | wxLB_SORT);
        for (const char* name : {"Echo", "Alpha", "Delta", "Bravo", "Charlie"})
            list->Append(name);
        // Records each event as a sign and a name: "+Bravo" for selected, "-Bravo" for deselected.
        list->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
            events.push_back((event.IsSelection() ? "+" : "-") + event.GetString());
        });
        list->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
            ++keysSeen;
            // Passes the key on. Without Skip the counter would swallow it and the list would
            // never react.
            event.Skip();
        });
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND | wxALL, 10);
        test.frame->SetSizer(sizer);
        test.Show();
        test.frame->Layout();
        PumpFor(100);
    }

    wxString Selection() const
    {
        wxString text;
        // Names are joined in list order, not in the order of clicking, so the expected texts are
        // alphabetical.
        for (unsigned i = 0; i < list->GetCount(); ++i)
            if (list->IsSelected(static_cast<int>(i)))
                text += (text.empty() ? "" : ",") + list->GetString(i);
        return text;
    }

    // The screen point of an entry, found through the list's own hit test.
    wxPoint PointOf(const wxString& entry) const
    {
        const int wanted = list->FindString(entry, true);
        const wxSize size = list->GetClientSize();
        // Scans the middle column downwards for the first pixel row that hits the entry, then
        // moves 4 pixels further to be inside the row and not on its edge.
        for (int y = 0; y < size.y; ++y)
            if (list->HitTest(wxPoint(size.x / 2, y)) == wanted)
                return list->ClientToScreen(wxPoint(size.x / 2, y + 4));
        ADD_FAILURE() << "entry not on screen: " << entry;
        return wxPoint();
    }

    void Click(const wxString& entry)
    {
        const std::size_t before = events.size();
        sim.MouseMove(PointOf(entry));
        PumpFor(30);
        sim.MouseClick();
        // Waits for at least one new event. A timeout is not reported here; the calling test
        // notices it from the recorded events.
        PumpUntil([&] { return events.size() > before; }, 2000);
        PumpFor(30);
    }

    void Key(int keyCode)
    {
        const int before = keysSeen;
        sim.Char(keyCode);
        // Unlike in Click, a timeout is a failure here, because keys go to whichever window has
        // the focus and might miss the list.
        EXPECT_TRUE(PumpUntil([&] { return keysSeen > before; })) << "the key did not reach the list";
        PumpFor(20);
    }

    TestFrame test;
    CToggleListBox* list = nullptr;
    std::vector<wxString> events;
    int keysSeen = 0;
    wxUIActionSimulator sim;
};

TEST_F(ToggleListBoxTest, EachClickTogglesOnlyTheClickedEntry)
{
    struct Step {
        const char* click;
        const char* selection;
        const char* event;
    };
    const Step steps[] = {
        {"Bravo", "Bravo", "+Bravo"},
        {"Delta", "Bravo,Delta", "+Delta"},
        {"Alpha", "Alpha,Bravo,Delta", "+Alpha"},
        {"Bravo", "Alpha,Delta", "-Bravo"},
        {"Alpha", "Delta", "-Alpha"},
        {"Delta", "", "-Delta"},
    };
    for (const Step& step : steps) {
        // Cleared for each step, so that exactly one event per click can be demanded.
        events.clear();
        Click(step.click);
        EXPECT_EQ(Selection(), step.selection) << "after clicking " << step.click;
        ASSERT_EQ(events.size(), 1u) << "after clicking " << step.click;
        EXPECT_EQ(events[0], step.event);
    }
}

TEST_F(ToggleListBoxTest, DoubleClickTogglesTwice)
{
    sim.MouseMove(PointOf("Charlie"));
    PumpFor(30);
    sim.MouseDblClick();
    PumpUntil([this] { return events.size() >= 2; }, 2000);
    PumpFor(100);
    // The second click of a double click counts as a click of its own, so the entry is selected
    // and then deselected.
    const std::vector<wxString> expected{"+Charlie", "-Charlie"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(Selection(), "");
}

TEST_F(ToggleListBoxTest, ArrowsMoveTheCaretAndSpaceTogglesIt)
{
    Click("Alpha"); // focuses the list, caret on Alpha, Alpha selected
    ASSERT_TRUE(PumpUntil([this] { return list->HasFocus(); }));
    events.clear();
    Key(WXK_DOWN);
    Key(WXK_DOWN);
    // Two steps down from Alpha pass Bravo and reach Charlie.
    EXPECT_EQ(list->GetString(list->GetCaret()), "Charlie");
    EXPECT_EQ(Selection(), "Alpha") << "moving the caret must not change the selection";
    EXPECT_TRUE(events.empty());

    Key(WXK_SPACE);
    EXPECT_EQ(Selection(), "Alpha,Charlie");
    Key(WXK_END);
    EXPECT_EQ(list->GetString(list->GetCaret()), "Echo");
    Key(WXK_SPACE);
    Key(WXK_HOME);
    Key(WXK_SPACE);
    EXPECT_EQ(Selection(), "Charlie,Echo");
    // Typing a letter jumps to the entry that starts with it and, like the arrows, leaves the
    // selection alone.
    Key('d');
    EXPECT_EQ(list->GetString(list->GetCaret()), "Delta");
    EXPECT_EQ(Selection(), "Charlie,Echo");
    // Space acted on Charlie, Echo and Alpha in that order. Alpha was already selected by the
    // first click, hence its minus sign.
    const std::vector<wxString> expected{"+Charlie", "+Echo", "-Alpha"};
    EXPECT_EQ(events, expected);
}

TEST_F(ToggleListBoxTest, AClickInAScrolledListTogglesTheEntryUnderThePointer)
{
    // These names sort after Echo, so the list grows to 45 entries with the new ones at its end.
    for (int i = 0; i < 40; ++i)
        list->Append(wxString::Format("Zulu %02d", i));
    list->EnsureVisible(static_cast<int>(list->GetCount()) - 1);
    PumpFor(150);
    const wxSize size = list->GetClientSize();
    // A point 12 pixels above the lower edge, inside one of the last visible rows.
    sim.MouseMove(list->ClientToScreen(wxPoint(size.x / 2, size.y - 12)));
    PumpFor(30);
    sim.MouseClick();
    ASSERT_TRUE(PumpUntil([this] { return !events.empty(); }));
    // The list shows about eight rows: the clicked one is among the last of 45, not
    // the row that sits there before scrolling.
    wxArrayInt selected;
    ASSERT_EQ(list->GetSelections(selected), 1);
    // With 45 entries the index must be 33 or more. A control that ignored scrolling would pick
    // one of the first rows.
    EXPECT_GE(selected[0], static_cast<int>(list->GetCount()) - 12) << list->GetString(selected[0]);
    EXPECT_EQ(events[0], "+" + list->GetString(selected[0]));
}

TEST_F(ToggleListBoxTest, ChangesFromCodeSendNoEvents)
{
    // Indices 1 and 3 are Bravo and Delta. Bravo is deselected again, so only Delta remains, and
    // moving the caret to Echo selects nothing.
    list->SetSelection(1, true);
    list->SetSelection(3, true);
    list->Deselect(1);
    list->SetCaret(4);
    PumpFor(50);
    EXPECT_EQ(Selection(), "Delta");
    EXPECT_TRUE(events.empty());
}

} // namespace
