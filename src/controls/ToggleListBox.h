#pragma once
// A multiple-selection list box in which a click toggles the clicked entry and leaves
// the others alone, and the keyboard moves a caret that Space toggles. GTK's own
// multiple-selection list replaces the whole selection on a plain click and on every
// arrow key, which would stop every other playing file of a cluster.
//
// Each toggle by the user sends one wxEVT_LISTBOX event for the entry, as the native
// list does; changes made from code (Select, Deselect, SetSelection) send none.
// UI thread only.

#include <wx/listbox.h>

#include <functional>

class CToggleListBox : public wxListBox {
public:
    CToggleListBox() = default;
    CToggleListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxLB_MULTIPLE,
                   const wxString& name = "listBox");

    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLB_MULTIPLE,
                const wxString& name = "listBox");

    // The entry the keyboard acts on, or wxNOT_FOUND while there is none.
    int GetCaret() const;
    // Moves the caret (and scrolls it into view) without changing the selection.
    void SetCaret(int item);

    // Flips the entry's selection and sends its selection event, as a click does.
    void ToggleByUser(int item);

    // Entries with a tooltip of their own: while the pointer is over an entry the list's
    // tooltip is `text(entry)`; elsewhere in the list it is the list's own tooltip.
    void SetEntryToolTips(std::function<wxString(unsigned)> text);
    // What the tooltip would be with the pointer at `point` (client coordinates).
    wxString ToolTipAt(const wxPoint& point) const;

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnOtherButton(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnMotion(wxMouseEvent& event);

    // The first entry after the caret, wrapping round, whose text starts with `key`.
    int FindByFirstLetter(wxChar key) const;

    std::function<wxString(unsigned)> entryToolTip;
    wxString listToolTip;  // the list's own tooltip, shown away from the entries

    wxDECLARE_DYNAMIC_CLASS(CToggleListBox);
    wxDECLARE_EVENT_TABLE();
};
