/*
 * Handles mouse and keys itself on a GTK multiple-selection list, so that one user action changes
 * at most one entry. Clicks and keys share the tree view's cursor as the caret: SetCaret moves it
 * and restores the selection, ToggleByUser flips an entry and sends the event. Separately, pointer
 * motion swaps the list's single tooltip for the text of the entry beneath. SetEntryToolTips has
 * to come after the list's own tooltip is set, since it saves that text as the fallback.
 */
#include "ToggleListBox.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <utility>
#include <vector>

wxIMPLEMENT_DYNAMIC_CLASS(CToggleListBox, wxListBox);

wxBEGIN_EVENT_TABLE(CToggleListBox, wxListBox)
    EVT_LEFT_DOWN(CToggleListBox::OnLeftDown)
    EVT_LEFT_DCLICK(CToggleListBox::OnOtherButton)
    EVT_MIDDLE_DOWN(CToggleListBox::OnOtherButton)
    EVT_RIGHT_DOWN(CToggleListBox::OnOtherButton)
    EVT_KEY_DOWN(CToggleListBox::OnKeyDown)
    EVT_MOTION(CToggleListBox::OnMotion)
wxEND_EVENT_TABLE()

CToggleListBox::CToggleListBox(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                               long style, const wxString& name)
{
    Create(parent, id, pos, size, style, name);
}

bool CToggleListBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                            long style, const wxString& name)
{
    // The list starts empty, and wxLB_MULTIPLE is added whatever style the caller passes.
    if (!wxListBox::Create(parent, id, pos, size, 0, nullptr, style | wxLB_MULTIPLE, wxDefaultValidator, name))
        return false;
    // Typing goes to the first-letter jump below, not to GTK's search box, which
    // would select what it finds.
    gtk_tree_view_set_enable_search(m_treeview, FALSE);
    return true;
}

int CToggleListBox::GetCaret() const
{
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(m_treeview, &path, nullptr);
    if (!path)
        return wxNOT_FOUND;
    const int depth = gtk_tree_path_get_depth(path);
    const int item = depth > 0 ? gtk_tree_path_get_indices(path)[0] : wxNOT_FOUND;
    // GTK hands out a copy of the path, which has to be freed here once the index is read.
    gtk_tree_path_free(path);
    return item < static_cast<int>(GetCount()) ? item : wxNOT_FOUND;
}

void CToggleListBox::SetCaret(int item)
{
    if (item < 0 || item >= static_cast<int>(GetCount()))
        return;
    // GTK has no call that moves the cursor of a multiple-selection view without
    // selecting the row, so the selection is put back as it was, with the list's
    // events held so that nobody sees the intermediate state.
    GtkTreeSelection* selection = gtk_tree_view_get_selection(m_treeview);
    std::vector<bool> wasSelected(GetCount());
    for (unsigned i = 0; i < GetCount(); ++i)
        wasSelected[i] = IsSelected(static_cast<int>(i));

    // Must be paired with GTKEnableEvents below: a return in between would leave the list silent.
    GTKDisableEvents();
    GtkTreePath* path = gtk_tree_path_new_from_indices(item, -1);
    gtk_tree_view_set_cursor(m_treeview, path, nullptr, FALSE);
    gtk_tree_path_free(path);
    // Only rows that GTK changed are touched. With 1 and 3 selected, moving to 2 leaves just 2
    // selected; the loop then selects 1 and 3 again and unselects 2.
    for (unsigned i = 0; i < GetCount(); ++i) {
        if (IsSelected(static_cast<int>(i)) == wasSelected[i])
            continue;
        GtkTreePath* row = gtk_tree_path_new_from_indices(static_cast<int>(i), -1);
        if (wasSelected[i])
            gtk_tree_selection_select_path(selection, row);
        else
            gtk_tree_selection_unselect_path(selection, row);
        gtk_tree_path_free(row);
    }
    GTKEnableEvents();
}

void CToggleListBox::ToggleByUser(int item)
{
    if (item < 0 || item >= static_cast<int>(GetCount()))
        return;
    const bool select = !IsSelected(item);
    SetSelection(item, select);
    // SetSelection sends no event, so one is sent by hand. First the selections wx remembers for
    // spotting changes are refreshed, so that this toggle is not taken for a new change later.
    UpdateOldSelections();
    SendEvent(wxEVT_LISTBOX, item, select);
}

void CToggleListBox::OnLeftDown(wxMouseEvent& event)
{
    // Not skipped: GTK's own handling would replace the selection.
    SetFocus();
    const int item = HitTest(event.GetPosition());
    if (item == wxNOT_FOUND)
        return;
    // The caret follows the click, so the arrow keys and Space carry on from this entry. The
    // selection survives the move, so the toggle flips the state the user saw.
    SetCaret(item);
    ToggleByUser(item);
}

void CToggleListBox::OnOtherButton(wxMouseEvent&)
{
    // A double click already came as two clicks; other buttons only focus the list.
    SetFocus();
}

void CToggleListBox::OnKeyDown(wxKeyEvent& event)
{
    // Alt combinations are the window's accelerators; Tab, Enter and Escape belong to
    // dialog navigation.
    const int modifiers = event.GetModifiers();
    // Control is not tested here, so Control with an arrow key moves the caret just as the plain
    // key does.
    if (modifiers & (wxMOD_ALT | wxMOD_META)) {
        event.Skip();
        return;
    }
    const int count = static_cast<int>(GetCount());
    const int caret = GetCaret();
    // One row less than fits, so a row of the old page stays in view: 10 visible rows give steps
    // of 9. At least 1, so the keys still move in a very low list.
    const int page = std::max(1, GetCountPerPage() - 1);
    int target = wxNOT_FOUND;
    switch (event.GetKeyCode()) {
    case WXK_TAB:
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_ESCAPE:
        event.Skip();
        return;
    case WXK_SPACE:
    case WXK_NUMPAD_SPACE:
        if (caret != wxNOT_FOUND) {
            ToggleByUser(caret);
        } else if (count > 0) {
            SetCaret(0);
            ToggleByUser(0);
        }
        return;
    case WXK_UP:
    case WXK_NUMPAD_UP:
        target = caret == wxNOT_FOUND ? 0 : caret - 1;
        break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        target = caret == wxNOT_FOUND ? 0 : caret + 1;
        break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        target = caret == wxNOT_FOUND ? 0 : caret - page;
        break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        target = caret == wxNOT_FOUND ? 0 : caret + page;
        break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        target = 0;
        break;
    case WXK_END:
    case WXK_NUMPAD_END:
        target = count - 1;
        break;
    default:
        if (modifiers == wxMOD_NONE || modifiers == wxMOD_SHIFT) {
            const wxChar key = static_cast<wxChar>(event.GetUnicodeKey());
            // Keys without a printable character, such as function keys, are passed on; a letter
            // that matches no entry is swallowed.
            if (key != WXK_NONE && key > ' ')
                target = FindByFirstLetter(key);
            else
                event.Skip();
        }
        // Control combinations (select all, range keys) would replace the selection.
        if (target == wxNOT_FOUND)
            return;
        break;
    }
    // Targets may lie beyond either end: Up from entry 0 gives -1, clamped to 0; in a list of 5, a
    // step of 4 from entry 3 gives 7, clamped to 4. An empty list is kept out, as the upper bound
    // would fall below the lower.
    if (count > 0)
        SetCaret(std::clamp(target, 0, count - 1));
}

int CToggleListBox::FindByFirstLetter(wxChar key) const
{
    const int count = static_cast<int>(GetCount());
    // Key-down events report letters in upper case, so key and entry are both compared in lower
    // case.
    const wxString wanted = wxString(key).Lower();
    const int start = GetCaret();
    // Begins after the caret and tries the caret's own entry last, so pressing a letter repeatedly
    // walks through its matches. With 5 entries and the caret at 3 the order is 4, 0, 1, 2, 3;
    // without a caret it begins at 0.
    for (int step = 1; step <= count; ++step) {
        const int item = (std::max(start, -1) + step) % count;
        if (GetString(item).Lower().StartsWith(wanted))
            return item;
    }
    return wxNOT_FOUND;
}

void CToggleListBox::SetEntryToolTips(std::function<wxString(unsigned)> text)
{
    entryToolTip = std::move(text);
    // Saved now because OnMotion overwrites the window's tooltip with entry texts.
    listToolTip = GetToolTipText();
}

wxString CToggleListBox::ToolTipAt(const wxPoint& point) const
{
    const int item = HitTest(point);
    if (entryToolTip && item != wxNOT_FOUND)
        return entryToolTip(static_cast<unsigned>(item));
    return listToolTip;
}

void CToggleListBox::OnMotion(wxMouseEvent& event)
{
    // Passed on before the early return, so native handling sees the motion with or without entry
    // tooltips.
    event.Skip();
    if (!entryToolTip)
        return;
    // Set only when it changes: GTK keeps a shown tooltip up while its text stays.
    const wxString text = ToolTipAt(event.GetPosition());
    if (text != GetToolTipText())
        SetToolTip(text);
}
