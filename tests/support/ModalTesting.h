#pragma once
// Modal boxes in window tests: wx's wxTEST_DIALOG answers them without showing them.
// ExpectMessageBox also checks the box's text, caption, buttons and icon.
// RunModal shows a dialog modally for real and runs a script inside its modal loop.

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <functional>
#include <utility>

class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
public:
    // style: the buttons and, where it matters, the icon (wxOK, wxYES_NO | wxICON_QUESTION).
    // An empty message or caption is not checked.
    ExpectMessageBox(wxString message_, wxString caption_, long style_, int answer_)
        : message(std::move(message_)), caption(std::move(caption_)), style(style_), answer(answer_)
    {
    }

protected:
    int OnInvoked(wxMessageDialog* box) const override
    {
        if (!message.empty()) {
            EXPECT_EQ(box->GetMessage(), message);
        }
        if (!caption.empty()) {
            EXPECT_EQ(box->GetCaption(), caption);
        }
        const long buttons = wxOK | wxYES_NO | wxCANCEL;
        EXPECT_EQ(box->GetMessageDialogStyle() & buttons, style & buttons) << box->GetMessage();
        if (style & wxICON_MASK) {
            EXPECT_EQ(box->GetMessageDialogStyle() & wxICON_MASK, style & wxICON_MASK) << box->GetMessage();
        }
        return answer;
    }
    wxString GetDefaultDescription() const override { return wxS("message box \"") + message + wxS("\""); }

private:
    wxString message;
    wxString caption;
    long style;
    int answer;
};

// A dialog of type T, handed to `act` (which may look at it or fill it in) and answered
// with `answer`, without being shown.
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
public:
    ExpectDialog(int answer_, std::function<void(T&)> act_ = {}) : answer(answer_), act(std::move(act_)) {}

protected:
    int OnInvoked(T* dialog) const override
    {
        if (act)
            act(*dialog);
        return answer;
    }

private:
    int answer;
    std::function<void(T&)> act;
};

// Runs code during which no modal dialog may open: one that does fails the test and
// is answered with wxID_CANCEL instead of waiting for a user.
class NoModalDialog : public wxModalDialogHook {
public:
    NoModalDialog() { Register(); }
    ~NoModalDialog() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        wxString what = dialog->GetTitle();
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            what = box->GetMessage();
        ADD_FAILURE() << "unexpected modal dialog: " << what;
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

template <typename Code>
void ExpectNoModalDialog(Code code)
{
    NoModalDialog hook;
    code();
}

// Shows the dialog modally and runs the script inside its modal loop; returns what
// ShowModal returned. A script that leaves the dialog open fails the test and the
// dialog is ended with wxID_ABORT.
inline int RunModal(wxDialog& dialog, const std::function<void()>& script)
{
    dialog.CallAfter([&dialog, script] {
        script();
        if (dialog.IsModal()) {
            ADD_FAILURE() << "the dialog is still open after the script";
            dialog.EndModal(wxID_ABORT);
        }
    });
    return dialog.ShowModal();
}

// A click on the dialog's real button (or check box) with this id, delivered at once.
inline void ClickButton(wxWindow* parent, int id)
{
    wxWindow* button = parent->FindWindow(id);
    ASSERT_NE(button, nullptr) << "no control with id " << id;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}
